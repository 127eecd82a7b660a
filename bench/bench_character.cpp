// The character's fixed step (controller, collider sweep and its three probes, moving
// point solver) on the shipped first level, against Bullet's own kinematic character
// controller walking the same boxes with the same input, each with its world step
// (ours: Physics3D's step and trigger calls; Bullet's: stepSimulation, where its
// controller runs). Three courses: hopping to and fro on the level's flat floor with the
// crate put away (the main figure), walking into the crate and the wall without jumping,
// where the wall and ledge probes find something every step, and the hop course while
// the goal's two trigger spheres bob and a platform above the course moves every step,
// as in play. On the walk course the crate is a static box on both sides (Bullet's
// controller pushes nothing, so both meet the same wall of it). Bullet's controller is
// told how far ours walked each step and hangs at the top of a held jump as ours does,
// so on the hop courses both take one path; the bench prints how far apart they came.
// Then the step with the ability modules unlocked beside the step without them.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "abilities/ability_module.h"
#include "abilities/ability_module_manager.h"
#include "character/capsule_moving_collider_solver.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "input/button_input.h"
#include "input/direction_input.h"
#include "input/player_input.h"
#include "bench_support.h"
#include "platform/base/log.h"
#include "platform/io/audio.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/scene_io.h"

namespace {
using namespace bw;

// The same input for both, one step at a time.
struct Script {
  int turnEvery = 90;  // steps between changes of direction (0: turn at `left` and `right`)
  int hopEvery = 45;   // 0: never jump
  float left = 0, right = 0;  // with turnEvery 0: walk right past `right`, then left past `left`
  float x = 1;
  bool jump = false;  // pressed this step
  bool held = false;  // held through the rise, so our jump is not cut short (Bullet's never is)
  // `at`: where our character is (the other side is told how far to walk, see BulletKcc).
  void At(int step, float at) {
    if (turnEvery > 0) x = (step / turnEvery) % 2 == 0 ? 1.0f : -1.0f;
    else if (x > 0 && at > right) x = -1;
    else if (x < 0 && at < left) x = 1;
    jump = hopEvery > 0 && step % hopEvery == 0;
    held = hopEvery > 0 && step % hopEvery < 25;
  }
};
// Hopping to and fro on the flat floor between the start and the first step up, clear of
// both (a wall in reach would start the wall moves on every hop, and the two controllers
// would climb the step differently).
const Script kHop{0, 45, 4, 10};
// Into the crate and back to the wall, every step on the ground.
const Script kWalk{60, 0};

// The moving course: what moves, and where, at a step.
Vec3 TriggerOffset(int step, int which) {
  const float t = static_cast<float>(step) * 0.02f;
  return {0.3f * std::sin(2.1f * t + static_cast<float>(which)), 0.25f * std::cos(1.7f * t), 0};
}
// Above the hops' reach, so both pass under it alike; it still moves on the layer the
// character queries, so nothing kept about that layer lasts from one step to the next.
const Vec3 kPlatformAt{7, 9, 0}, kPlatformSize{3, 0.5f, 2};
Vec3 PlatformAt(int step) { return kPlatformAt + Vec3(0, 0.4f * std::sin(static_cast<float>(step) * 0.05f), 0); }

struct Ours {
  Scene scene;
  GameObject* core = nullptr;
  GroundedCharacterController* controller = nullptr;
  CapsuleMovingColliderSolver* solver = nullptr;
  std::shared_ptr<DirectionInput> move = std::make_shared<DirectionInput>("Horizontal", "Vertical", 0.5f);
  std::shared_ptr<ButtonInput> jump = std::make_shared<ButtonInput>(
      ButtonInput::OstrelInputType::Button, ButtonInput::OstrelAxisRecognition::PositiveOrNegative, "Jump");
  std::vector<Bounds> boxes;
  BoxCollider* levelBox = nullptr;  // one of the level's solid boxes
  Vec3 start;
  Physics3D* physics = nullptr;
  Audio* audio = nullptr;
  InSceneLevelManager* levelManager = nullptr;
  // The moving course: the goal's trigger spheres and a platform of our own.
  std::vector<SphereCollider*> triggers;
  std::vector<Vec3> triggerHome;
  std::vector<float> triggerRadius;
  Transform* platform = nullptr;

  // `withCrate` false: the level's crate is put away, on this side and so on the other;
  // true: it stands where it is as a static box, as on the other side.
  explicit Ours(bool withCrate = true) {
    log::SetConsoleEnabled(false);
    const SceneLoadResult r = LoadSceneFile(std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json", scene);
    if (!r.ok()) std::fprintf(stderr, "%s\n", r.Report().c_str());
    scene.RunFrame(0.02f);
    // This scene's own manager: the game's lookup finds the first one alive, which is
    // another bench character's when several are built side by side.
    levelManager = scene.FindObjectOfType<InSceneLevelManager>();
    if (levelManager) levelManager->StartLevel(0, false);
    scene.RunFrame(0.02f);
    core = scene.FindWithTag("Core");
    controller = core->GetComponent<GroundedCharacterController>();
    solver = core->GetComponent<CapsuleMovingColliderSolver>();
    if (auto* input = core->GetComponent<PlayerInput>()) input->SetEnabled(false);
    controller->m_MovementInput = move;
    controller->m_JumpInput = jump;
    start = core->transform().position();
    // The level's solid boxes, for the other controller.
    std::vector<BoxCollider*> crates;
    if (InSceneLevelManager* m = levelManager; m && m->GetCurrentLevel())
      for (BoxCollider* b : m->GetCurrentLevel()->gameObject().GetComponentsInChildren<BoxCollider>())
        if (!b->isTrigger) {
          if (b->attachedRigidbody()) {
            crates.push_back(b);
            continue;
          }
          boxes.push_back(b->bounds());
          levelBox = b;
        }
    for (BoxCollider* b : crates) {
      if (withCrate) {
        const Bounds at = b->bounds();
        GameObject* o = scene.CreateObject("Bench crate");
        o->SetLayer(b->gameObject().layer());
        o->transform().SetPosition(at.center);
        o->AddComponent<BoxCollider>()->size = at.extents * 2.0f;
        boxes.push_back(at);
      }
      b->attachedRigidbody()->gameObject().SetActive(false);
    }
    if (InSceneLevelManager* m = levelManager; m && m->GetCurrentLevel())
      for (SphereCollider* c : m->GetCurrentLevel()->gameObject().GetComponentsInChildren<SphereCollider>())
        if (c->isTrigger) {
          triggers.push_back(c);
          triggerHome.push_back(c->transform().position());
          triggerRadius.push_back(c->radius * c->transform().lossyScale().x);
        }
    physics = &Physics3D::Of(scene);
    audio = &Audio::Of(scene);
  }
  void AddPlatform() {
    GameObject* o = scene.CreateObject("Bench platform");
    o->transform().SetPosition(kPlatformAt);
    o->AddComponent<BoxCollider>()->size = kPlatformSize;
    platform = &o->transform();
  }
  void MoveWorld(int step) {
    for (size_t i = 0; i < triggers.size(); ++i)
      triggers[i]->transform().SetPosition(triggerHome[i] + TriggerOffset(step, static_cast<int>(i)));
    if (platform) platform->SetPosition(PlatformAt(step));
  }
  // Which ability modules the character keeps: none (the controller's own movement), only
  // the wall and ground moves, or every module the shipped character carries.
  enum class Modules { None, WallGround, Shipped };
  // The kept modules are unlocked, as a level that grants them does: a locked module is
  // passed over before its conditions are asked, which would time nothing.
  void KeepModules(Modules a_Which) {
    if (a_Which == Modules::None) {
      controller->m_AbilityManager.Reset();
      return;
    }
    static const char* const kWallGround[] = {"Dash", "WallRun", "WallClimb", "WallStick",
                                              "WallSlide", "Slide", "Crouch", "Sprint"};
    AbilityModuleManager* manager = controller->GetAbilityModuleManager();
    if (!manager) return;
    std::vector<Ref<AbilityModule>> kept;
    for (const Ref<AbilityModule>& m : manager->m_AbilityModules) {
      if (!m) continue;
      bool keep = a_Which == Modules::Shipped;
      for (const char* name : kWallGround) keep = keep || m->GetName() == name;
      if (!keep) continue;
      m->SetLocked(false);
      kept.push_back(m);
    }
    manager->m_AbilityModules = kept;
  }
  // One fixed step of the character only: the work it adds to every physics step.
  void Step(const Script& s) {
    // The clock the controller's jump timing reads, as a fixed step would set it.
    Time& t = scene.time();
    t.fixedTime += t.fixedDeltaTime;
    t.time = t.fixedTime;
    ++t.fixedStepCount;
    move->m_ClampedInput = {s.x, 0};
    jump->m_WasJustPressed = s.jump;
    jump->m_IsPressed = s.held;
    controller->FixedUpdate();
    solver->FixedUpdate();
    physics->AfterFixedStep(scene);
    ++unheard;
    if (hearEachStep) Hear();
  }
  // The end of a frame moves the silent device's voices on and frees finished sounds; without
  // it each jump's sound would be kept, and every new sound would look through all the old
  // ones. It is the frame's audio, no part of the character's step or the world's (Bullet's
  // side has nothing like it), so timed runs leave it to their pauses, for the steps since.
  bool hearEachStep = true;
  int unheard = 0;
  void Hear() {
    if (unheard == 0) return;
    Time& t = scene.time();
    const float frame = t.unscaledDeltaTime;
    t.unscaledDeltaTime = t.fixedDeltaTime * static_cast<float>(unheard);
    audio->EndOfFrame(scene);
    t.unscaledDeltaTime = frame;
    unheard = 0;
  }
  // In a loop timed as a whole: the audio of the last 64 steps, once every 64 steps.
  void HearNow(int i) {
    hearEachStep = false;
    if ((i & 63) == 0) Hear();
  }
  Vec3 Position() const { return core->transform().position(); }
};

struct BulletKcc {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver cs;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &cs, &config};
  btGhostPairCallback ghostCallback;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<btCollisionObject*> triggers;  // the moving course's
  std::vector<Vec3> triggerHome;
  btCollisionObject* platform = nullptr;
  btCapsuleShape capsule{0.25f, 1.5f};
  btPairCachingGhostObject ghost;
  // Its fall speed, for the hang at the top of a held jump.
  struct Controller : btKinematicCharacterController {
    using btKinematicCharacterController::btKinematicCharacterController;
    float VerticalSpeed() const { return m_verticalVelocity; }
  };
  std::unique_ptr<Controller> kcc;
  float gravity = 0, apexSpeed = 0, apexGravityScale = 1;
  bool hanging = false;  // its gravity is the hang's (set only when that changes)

  // Bullet's controller walks as far as it is told each step; ours turns the stick into
  // a speed through its walking feel (a force up to a limit, braking on turns, friction,
  // less control in the air). So this one is told, step by step, how far ours walked
  // sideways on the same course in a run beforehand (see WalkOf), and both take one path.
  const std::vector<float>* walk = nullptr;
  size_t walked = 0;
  float dt = 0.02f;

  BulletKcc(const std::vector<Bounds>& boxes, Vec3 start, const GroundedCharacterController& ours,
            const std::vector<float>& a_Walk)
      : walk(&a_Walk) {
    dt = ours.time().fixedDeltaTime;
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
    // Only the ghost moves: the boxes' bounds need no refresh each step (ours skip it too).
    world.setForceUpdateAllAabbs(false);
    for (const Bounds& b : boxes) {
      auto shape = std::make_unique<btBoxShape>(btVector3(b.extents.x, b.extents.y, b.extents.z));
      auto obj = std::make_unique<btCollisionObject>();
      btTransform t;
      t.setIdentity();
      t.setOrigin(btVector3(b.center.x, b.center.y, b.center.z));
      obj->setWorldTransform(t);
      obj->setCollisionShape(shape.get());
      world.addCollisionObject(obj.get(), btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
      shapes.push_back(std::move(shape));
      objects.push_back(std::move(obj));
    }
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(start.x, start.y, start.z));
    ghost.setWorldTransform(t);
    ghost.setCollisionShape(&capsule);
    ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    kcc = std::make_unique<Controller>(&ghost, &capsule, 0.35f, btVector3(0, 1, 0));
    // The controller starts with +z up and turns its ghost onto the up it is given, which
    // would lay a y-axis capsule on its side (a 0.5 m tall character); stand it up again.
    ghost.setWorldTransform(t);
    gravity = ours.m_Gravity;
    apexSpeed = ours.m_ApexSpeed;
    apexGravityScale = ours.m_ApexGravityScale;
    kcc->setGravity(btVector3(0, -gravity, 0));
    // Bullet takes this step's gravity off a jump before moving; ours moves the jump's
    // first step at its full speed. The same rises need one step's gravity more here.
    kcc->setJumpSpeed(ours.m_JumpVelocity + ours.m_Gravity * dt);
    kcc->setFallSpeed(1e4f);
    kcc->setMaxSlope(45.5f * SIMD_PI / 180.0f);
    // Triggers pair with the ghost, so Bullet finds what it overlaps as ours does.
    world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter,
                             btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter |
                                 btBroadphaseProxy::SensorTrigger);
    world.addAction(kcc.get());
  }
  // The moving course's trigger spheres (no contact response) and platform, moved by hand
  // each step as a game moves its kinematic things.
  void AddMoving(const std::vector<Vec3>& homes, const std::vector<float>& radii) {
    for (size_t i = 0; i < homes.size(); ++i) {
      auto shape = std::make_unique<btSphereShape>(radii[i]);
      auto obj = std::make_unique<btCollisionObject>();
      obj->setCollisionShape(shape.get());
      obj->setCollisionFlags(obj->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      btTransform t;
      t.setIdentity();
      t.setOrigin(btVector3(homes[i].x, homes[i].y, homes[i].z));
      obj->setWorldTransform(t);
      world.addCollisionObject(obj.get(), btBroadphaseProxy::SensorTrigger, btBroadphaseProxy::AllFilter);
      triggers.push_back(obj.get());
      triggerHome.push_back(homes[i]);
      shapes.push_back(std::move(shape));
      objects.push_back(std::move(obj));
    }
    auto shape = std::make_unique<btBoxShape>(btVector3(kPlatformSize.x, kPlatformSize.y, kPlatformSize.z) * 0.5f);
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(shape.get());
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(kPlatformAt.x, kPlatformAt.y, kPlatformAt.z));
    obj->setWorldTransform(t);
    world.addCollisionObject(obj.get(), btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    platform = obj.get();
    shapes.push_back(std::move(shape));
    objects.push_back(std::move(obj));
  }
  void MoveWorld(int step) {
    auto place = [this](btCollisionObject* o, Vec3 p) {
      btTransform t;
      t.setIdentity();
      t.setOrigin(btVector3(p.x, p.y, p.z));
      o->setWorldTransform(t);
      world.updateSingleAabb(o);
    };
    for (size_t i = 0; i < triggers.size(); ++i) place(triggers[i], triggerHome[i] + TriggerOffset(step, static_cast<int>(i)));
    if (platform) place(platform, PlatformAt(step));
  }
  Vec3 Position() const {
    const btVector3& q = ghost.getWorldTransform().getOrigin();
    return {q.x(), q.y(), q.z()};
  }
  ~BulletKcc() {
    world.removeAction(kcc.get());
    world.removeCollisionObject(&ghost);
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
  void Step(const Script& s) {
    kcc->setWalkDirection(btVector3((*walk)[walked++ % walk->size()], 0, 0));
    if (s.jump && kcc->canJump()) kcc->jump();
    // Ours hangs where this step's gravity would leave it slower than the apex speed, with
    // Jump held; Bullet's takes the step's gravity off before moving, so it can do the same.
    const float next = kcc->VerticalSpeed() - gravity * dt;
    const bool hang = s.held && !kcc->onGround() && apexSpeed > 0 && std::fabs(next) < apexSpeed;
    if (hang != hanging) kcc->setGravity(btVector3(0, -gravity * (hang ? apexGravityScale : 1.0f), 0));
    hanging = hang;
    // Only static boxes besides the character: the world step is the controller's update
    // plus the broadphase upkeep its ghost object needs.
    world.stepSimulation(dt, 0);
  }
};

template <class F>
double MedianMicros(F&& f, int reps, int rounds) {
  std::vector<double> per;
  int step = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f(step++);
    auto t1 = std::chrono::steady_clock::now();
    per.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / reps);
  }
  std::sort(per.begin(), per.end());
  return per[per.size() / 2];
}

using bench::Median;

struct Pair {
  double ours, bullet, ratio;
  double audio;  // our frame's audio upkeep per step, left out of `ours`
  bool inLevel;
  double pathGap;  // the largest distance between the two characters over the first steps
};

// Both controllers on one course, in alternating rounds so that a busy moment of the
// machine weighs on both alike; the ratio is the median of the rounds' ratios. With
// `moving`, the goal's triggers and a platform move every step on both sides.
// Ours starts a little above the floor: both stand still on it for a few steps first.
constexpr int kSettle = 15;
const Script kStill{1, 0, 0};

// Step `i` of a course on our side: settling first, then the script (and the moving
// course's movers).
void CourseStep(Ours& o, Script& script, bool moving, int i) {
  if (i < kSettle) {
    o.Step(kStill);
    return;
  }
  script.At(i - kSettle, o.Position().x);
  if (moving) o.MoveWorld(i - kSettle);
  o.Step(script);
}
void CourseStep(BulletKcc& k, Script& script, bool moving, int i) {
  if (i < kSettle) {
    k.Step(kStill);
    return;
  }
  script.At(i - kSettle, k.Position().x);
  if (moving) k.MoveWorld(i - kSettle);
  k.Step(script);
}

// How far ours walks sideways in each of the first `steps` steps of a course.
std::vector<float> WalkOf(Script script, bool moving, bool withCrate, int steps) {
  Ours o(withCrate);
  if (moving) o.AddPlatform();
  std::vector<float> walk;
  walk.reserve(static_cast<size_t>(steps));
  float x = o.Position().x;
  for (int i = 0; i < steps; ++i) {
    CourseStep(o, script, moving, i);
    walk.push_back(o.Position().x - x);
    x = o.Position().x;
  }
  return walk;
}

Pair RunCourse(Script script, bool moving = false, bool withCrate = true) {
  constexpr int kCompare = 600, kRounds = 15, kSteps = 1500;
  const std::vector<float> walk = WalkOf(script, moving, withCrate, kSettle + kCompare + kRounds * kSteps);
  Ours ours(withCrate);
  BulletKcc kcc(ours.boxes, ours.start, *ours.controller, walk);
  if (moving) {
    ours.AddPlatform();
    kcc.AddMoving(ours.triggerHome, ours.triggerRadius);
  }
  Script mineScript = script, theirScript = script;
  int a = 0, b = 0;
  double gap = 0;
  for (; a < kSettle + kCompare; ++a, ++b) {
    CourseStep(ours, mineScript, moving, a);
    CourseStep(kcc, theirScript, moving, b);
    const Vec3 d = ours.Position() - kcc.Position();
    gap = std::max(gap, static_cast<double>(std::sqrt(d.x * d.x + d.y * d.y)));
  }
  std::vector<double> mine, theirs, ratios, audio;
  ours.hearEachStep = false;
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i, ++a) CourseStep(ours, mineScript, moving, a);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i, ++b) CourseStep(kcc, theirScript, moving, b);
    auto t2 = std::chrono::steady_clock::now();
    ours.Hear();
    auto t3 = std::chrono::steady_clock::now();
    mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kSteps);
    theirs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / kSteps);
    audio.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count() / kSteps);
    ratios.push_back(mine.back() / theirs.back());
  }
  // Both must still be walking the level, or the figures would time a fall through space.
  const Vec3 p = ours.core->transform().position();
  const btVector3 q = kcc.ghost.getWorldTransform().getOrigin();
  const bool inLevel = std::fabs(p.y - ours.start.y) < 6 && std::fabs(q.y() - ours.start.y) < 6;
  if (!inLevel)
    std::fprintf(stderr, "bench_character: a character left the level (%.2f %.2f, %.2f %.2f)\n", p.x, p.y, q.x(), q.y());
  return {Median(mine), Median(theirs), Median(ratios), Median(audio), inLevel, gap};
}

// The step without modules beside the step with the wall and ground modules (and with
// every shipped module), unlocked as a level that grants them leaves them, on one course,
// in alternating rounds; the cost of the modules is the median of the rounds' differences.
// While no module takes over, the three walk one path and the cost is the selection's
// alone (its conditions asked twice a step, the idle modules' updates): the largest
// distance from the plain step's path says whether that held.
struct ModuleCost {
  double plain, wallGround, shipped, wallGroundCost, shippedCost, wallGroundGap, shippedGap;
};
ModuleCost RunModules(Script script, bool moving, bool withCrate) {
  Ours plain(withCrate), wallGround(withCrate), shipped(withCrate);
  plain.KeepModules(Ours::Modules::None);
  wallGround.KeepModules(Ours::Modules::WallGround);
  shipped.KeepModules(Ours::Modules::Shipped);
  Ours* all[] = {&plain, &wallGround, &shipped};
  Script scripts[3] = {script, script, script};
  int at[3] = {0, 0, 0};
  double gap[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k)
    if (moving) all[k]->AddPlatform();
  std::vector<double> times[3], costs[3];
  constexpr int kSteps = 1500;
  for (Ours* o : all) o->hearEachStep = false;
  for (int round = 0; round < 16; ++round) {
    for (int j = 0; j < 3; ++j) {
      const int k = (j + round) % 3;  // each takes every place in the order in turn
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < kSteps; ++i) CourseStep(*all[k], scripts[k], moving, at[k]++);
      auto t1 = std::chrono::steady_clock::now();
      times[k].push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kSteps);
      all[k]->Hear();
    }
    if (round == 0) {
      // The first round warms up and is not counted; the paths are compared over it.
      for (int k = 0; k < 3; ++k) times[k].clear();
      continue;
    }
    for (int k = 1; k < 3; ++k) costs[k].push_back(times[k].back() - times[0].back());
  }
  // The paths, compared step by step over a fresh run of each.
  {
    Ours p(withCrate), w(withCrate), sh(withCrate);
    p.KeepModules(Ours::Modules::None);
    w.KeepModules(Ours::Modules::WallGround);
    sh.KeepModules(Ours::Modules::Shipped);
    Ours* runs[] = {&p, &w, &sh};
    Script ss[3] = {script, script, script};
    for (int k = 0; k < 3; ++k)
      if (moving) runs[k]->AddPlatform();
    for (int i = 0; i < kSettle + 1500; ++i) {
      for (int k = 0; k < 3; ++k) CourseStep(*runs[k], ss[k], moving, i);
      for (int k = 1; k < 3; ++k) {
        const Vec3 d = runs[k]->Position() - runs[0]->Position();
        gap[k] = std::max(gap[k], static_cast<double>(std::sqrt(d.x * d.x + d.y * d.y)));
      }
    }
  }
  return {Median(times[0]), Median(times[1]), Median(times[2]), Median(costs[1]), Median(costs[2]), gap[1], gap[2]};
}

// Argument 0: the hop course, 1: the walk course.
Script CourseOf(const benchmark::State& st) { return st.range(0) == 0 ? kHop : kWalk; }

// The hop course is walked without the crate (it stands in the hop's way, where the two
// controllers would climb it differently); the walk course walks into it.
bool WithCrate(const benchmark::State& st) { return st.range(0) != 0; }

void BM_CharacterStep(benchmark::State& st) {
  Ours o(WithCrate(st));
  Script s = CourseOf(st);
  int i = 0;
  for (auto _ : st) {
    o.HearNow(i);
    CourseStep(o, s, false, i++);
  }
}
BENCHMARK(BM_CharacterStep)->Arg(0)->Arg(1);

// The same with no modules, and with the wall and ground modules unlocked, for a
// profile of the selection.
void BM_CharacterStepNoModules(benchmark::State& st) {
  Ours o(WithCrate(st));
  o.KeepModules(Ours::Modules::None);
  Script s = CourseOf(st);
  int i = 0;
  for (auto _ : st) {
    o.HearNow(i);
    CourseStep(o, s, false, i++);
  }
}
BENCHMARK(BM_CharacterStepNoModules)->Arg(0)->Arg(1);

void BM_CharacterStepWallGround(benchmark::State& st) {
  Ours o(WithCrate(st));
  o.KeepModules(Ours::Modules::WallGround);
  Script s = CourseOf(st);
  int i = 0;
  for (auto _ : st) {
    o.HearNow(i);
    CourseStep(o, s, false, i++);
  }
}
BENCHMARK(BM_CharacterStepWallGround)->Arg(0)->Arg(1);

void BM_BulletKccStep(benchmark::State& st) {
  Ours o(WithCrate(st));
  Script s = CourseOf(st);
  const std::vector<float> walk = WalkOf(s, false, WithCrate(st), kSettle + 3600);
  BulletKcc k(o.boxes, o.start, *o.controller, walk);
  int i = 0;
  for (auto _ : st) CourseStep(k, s, false, i++);
}
BENCHMARK(BM_BulletKccStep)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Pair hop = RunCourse(kHop, false, false);
  const Pair walk = RunCourse(kWalk);
  const Pair movingCourse = RunCourse(kHop, true, false);
  // Every figure includes the world step on both sides.
  std::printf("figure character_step_us %.3f us\n", hop.ours);
  std::printf("figure bullet_kcc_step_us %.3f us\n", hop.bullet);
  std::printf("figure character_step_vs_bullet_kcc %.2f ratio\n", hop.ratio);
  std::printf("figure character_hop_path_gap_m %.3f m\n", hop.pathGap);
  std::printf("figure character_walk_step_us %.3f us\n", walk.ours);
  std::printf("figure bullet_kcc_walk_step_us %.3f us\n", walk.bullet);
  std::printf("figure character_walk_vs_bullet_kcc %.2f ratio\n", walk.ratio);
  std::printf("figure character_moving_step_us %.3f us\n", movingCourse.ours);
  std::printf("figure bullet_kcc_moving_step_us %.3f us\n", movingCourse.bullet);
  std::printf("figure character_moving_vs_bullet_kcc %.2f ratio\n", movingCourse.ratio);
  std::printf("figure character_moving_path_gap_m %.3f m\n", movingCourse.pathGap);
  // Left out of ours above: the frame's audio upkeep, per step.
  std::printf("figure character_frame_audio_us %.3f us\n", hop.audio);

  struct Course {
    const char* name;
    Script script;
    bool moving, withCrate;
  };
  for (const Course& c : {Course{"", kHop, false, false}, Course{"walk_", kWalk, false, true},
                          Course{"moving_", kHop, true, false}}) {
    const ModuleCost m = RunModules(c.script, c.moving, c.withCrate);
    std::printf("figure character_%sstep_no_modules_us %.3f us\n", c.name, m.plain);
    std::printf("figure character_%sstep_wallground_modules_us %.3f us\n", c.name, m.wallGround);
    std::printf("figure character_%sstep_shipped_modules_us %.3f us\n", c.name, m.shipped);
    std::printf("figure character_%swallground_module_cost_us %.3f us\n", c.name, m.wallGroundCost);
    std::printf("figure character_%sshipped_module_cost_us %.3f us\n", c.name, m.shippedCost);
    std::printf("figure character_%swallground_path_gap_m %.3f m\n", c.name, m.wallGroundGap);
    std::printf("figure character_%sshipped_path_gap_m %.3f m\n", c.name, m.shippedGap);
  }

  Ours ours(false);
  Script s = kHop;
  std::printf("level boxes %zu, world colliders %d\n", ours.boxes.size(), Physics3D::Of(ours.scene).colliderCount());
  // The step when something in the level moves every step (here a box set in place each
  // step), so no probe result can be kept from one step to the next.
  const double moving = MedianMicros(
      [&](int i) {
        if (ours.levelBox) ours.levelBox->transform().SetPosition(ours.levelBox->transform().position());
        ours.HearNow(i);
        CourseStep(ours, s, false, i);
      },
      2000, 9);
  // The contact probes alone, made to run afresh each time by a tiny shift of the pose.
  ControlledCapsuleCollider* collider = ours.core->GetComponent<ControlledCapsuleCollider>();
  const double probe = MedianMicros(
      [&](int i) {
        collider->m_CapsuleTransform->Move(Vec3(i % 2 == 0 ? 1e-4f : -1e-4f, 0, 0));
        collider->UpdateContextInfo();
      },
      2000, 9);
  std::printf("figure character_step_moving_world_us %.3f us\n", moving);
  std::printf("figure character_probe_us %.3f us\n", probe);
  return hop.inLevel && walk.inLevel && movingCourse.inLevel ? 0 : 1;
}
