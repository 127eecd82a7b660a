// The character's fixed step (controller, collider sweep and its three probes, moving
// point solver) on the shipped first level, against Bullet's own kinematic character
// controller walking the same boxes with the same input, each with its world step
// (ours: Physics3D's step and trigger calls; Bullet's: stepSimulation, where its
// controller runs). Three courses: hopping back and forth across the level's flat floor
// (the main figure; both take the same path, which the bench checks), walking into the
// crate and the wall without jumping, where the wall and ledge probes find something
// every step, and the hop course while the goal's two trigger spheres bob and a platform
// above the course moves every step, as in play.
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
#include "platform/physics/physics3d.h"
#include "platform/scene/scene_io.h"

namespace {
using namespace bw;

// The same input for both, one step at a time.
struct Script {
  int turnEvery = 90;  // steps between changes of direction
  int hopEvery = 45;   // 0: never jump
  float x = 1;
  bool jump = false;  // pressed this step
  bool held = false;  // held for a fifth of a second, so the jump is not cut short
  void At(int step) {
    x = (step / turnEvery) % 2 == 0 ? 1.0f : -1.0f;
    jump = hopEvery > 0 && step % hopEvery == 0;
    held = hopEvery > 0 && step % hopEvery < 10;
  }
};
// Turning every 60 steps keeps the hops on the flat floor between the start and the
// first step, where both controllers take the same path (they would climb differently).
const Script kHop{60, 45};
const Script kWalk{60, 0};

// The moving course: what moves, and where, at a step.
Vec3 TriggerOffset(int step, int which) {
  const float t = static_cast<float>(step) * 0.02f;
  return {0.3f * std::sin(2.1f * t + static_cast<float>(which)), 0.25f * std::cos(1.7f * t), 0};
}
const Vec3 kPlatformAt{7, 7.6f, 0}, kPlatformSize{3, 0.5f, 2};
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
  // The moving course: the goal's trigger spheres and a platform of our own.
  std::vector<SphereCollider*> triggers;
  std::vector<Vec3> triggerHome;
  std::vector<float> triggerRadius;
  Transform* platform = nullptr;

  Ours() {
    log::SetConsoleEnabled(false);
    const SceneLoadResult r = LoadSceneFile(std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json", scene);
    if (!r.ok()) std::fprintf(stderr, "%s\n", r.Report().c_str());
    scene.RunFrame(0.02f);
    if (auto* m = InSceneLevelManager::Get()) m->StartLevel(0, false);
    scene.RunFrame(0.02f);
    core = scene.FindWithTag("Core");
    controller = core->GetComponent<GroundedCharacterController>();
    solver = core->GetComponent<CapsuleMovingColliderSolver>();
    if (auto* input = core->GetComponent<PlayerInput>()) input->SetEnabled(false);
    controller->m_MovementInput = move;
    controller->m_JumpInput = jump;
    start = core->transform().position();
    // The level's solid boxes, for the other controller (the crate and the platform
    // stand still here, so they are plain boxes there).
    if (auto* m = InSceneLevelManager::Get(); m && m->GetCurrentLevel())
      for (BoxCollider* b : m->GetCurrentLevel()->gameObject().GetComponentsInChildren<BoxCollider>())
        if (!b->isTrigger) {
          boxes.push_back(b->bounds());
          if (!b->attachedRigidbody()) levelBox = b;
        }
    if (auto* m = InSceneLevelManager::Get(); m && m->GetCurrentLevel())
      for (SphereCollider* c : m->GetCurrentLevel()->gameObject().GetComponentsInChildren<SphereCollider>())
        if (c->isTrigger) {
          triggers.push_back(c);
          triggerHome.push_back(c->transform().position());
          triggerRadius.push_back(c->radius * c->transform().lossyScale().x);
        }
    physics = &Physics3D::Of(scene);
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
  void KeepModules(Modules a_Which) {
    if (a_Which == Modules::Shipped) return;
    if (a_Which == Modules::None) {
      controller->m_AbilityManager.Reset();
      return;
    }
    static const char* const kWallGround[] = {"Dash", "WallRun", "WallClimb", "WallStick",
                                              "WallSlide", "Slide", "Crouch", "Sprint"};
    AbilityModuleManager* manager = controller->GetAbilityModuleManager();
    if (!manager) return;
    std::vector<Ref<AbilityModule>> kept;
    for (const Ref<AbilityModule>& m : manager->m_AbilityModules)
      for (const char* name : kWallGround)
        if (m && m->GetName() == name) kept.push_back(m);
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
  std::unique_ptr<btKinematicCharacterController> kcc;

  BulletKcc(const std::vector<Bounds>& boxes, Vec3 start) {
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
    kcc = std::make_unique<btKinematicCharacterController>(&ghost, &capsule, 0.35f, btVector3(0, 1, 0));
    kcc->setGravity(btVector3(0, -55, 0));
    kcc->setJumpSpeed(20);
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
    kcc->setWalkDirection(btVector3(s.x * 7.0f * 0.02f, 0, 0));
    if (s.jump && kcc->canJump()) kcc->jump();
    // Only static boxes besides the character: the world step is the controller's update
    // plus the broadphase upkeep its ghost object needs.
    world.stepSimulation(0.02f, 0);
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
  bool inLevel;
  double pathGap;  // the largest distance between the two characters over the first steps
};

// Both controllers on one course, in alternating rounds so that a busy moment of the
// machine weighs on both alike; the ratio is the median of the rounds' ratios. With
// `moving`, the goal's triggers and a platform move every step on both sides.
Pair RunCourse(Script script, bool moving = false) {
  Ours ours;
  BulletKcc kcc(ours.boxes, ours.start);
  if (moving) {
    ours.AddPlatform();
    kcc.AddMoving(ours.triggerHome, ours.triggerRadius);
  }
  int a = 0, b = 0;
  double gap = 0;
  for (int i = 0; i < 600; ++i, ++a, ++b) {
    script.At(a);
    if (moving) {
      ours.MoveWorld(a);
      kcc.MoveWorld(b);
    }
    ours.Step(script);
    kcc.Step(script);
    const Vec3 d = ours.Position() - kcc.Position();
    gap = std::max(gap, static_cast<double>(std::sqrt(d.x * d.x + d.y * d.y)));
  }
  std::vector<double> mine, theirs, ratios;
  constexpr int kSteps = 1500;
  for (int round = 0; round < 15; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i, ++a) {
      script.At(a);
      if (moving) ours.MoveWorld(a);
      ours.Step(script);
    }
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i, ++b) {
      script.At(b);
      if (moving) kcc.MoveWorld(b);
      kcc.Step(script);
    }
    auto t2 = std::chrono::steady_clock::now();
    mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kSteps);
    theirs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / kSteps);
    ratios.push_back(mine.back() / theirs.back());
  }
  // Both must still be walking the level, or the figures would time a fall through space.
  const Vec3 p = ours.core->transform().position();
  const btVector3 q = kcc.ghost.getWorldTransform().getOrigin();
  const bool inLevel = std::fabs(p.y - ours.start.y) < 6 && std::fabs(q.y() - ours.start.y) < 6;
  if (!inLevel)
    std::fprintf(stderr, "bench_character: a character left the level (%.2f %.2f, %.2f %.2f)\n", p.x, p.y, q.x(), q.y());
  return {Median(mine), Median(theirs), Median(ratios), inLevel, gap};
}

// The step without modules beside the step with the wall and ground modules (and with
// every shipped module), on one course, in alternating rounds; the cost of the modules is
// the median of the rounds' differences.
struct ModuleCost {
  double plain, wallGround, shipped, wallGroundCost;
};
ModuleCost RunModules(Script script) {
  Ours plain, wallGround, shipped;
  plain.KeepModules(Ours::Modules::None);
  wallGround.KeepModules(Ours::Modules::WallGround);
  Ours* all[] = {&plain, &wallGround, &shipped};
  int at[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 200; ++i) {
      script.At(at[k]++);
      all[k]->Step(script);
    }
  std::vector<double> times[3], costs;
  constexpr int kSteps = 1500;
  for (int round = 0; round < 15; ++round) {
    for (int k = 0; k < 3; ++k) {
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < kSteps; ++i) {
        script.At(at[k]++);
        all[k]->Step(script);
      }
      auto t1 = std::chrono::steady_clock::now();
      times[k].push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kSteps);
    }
    costs.push_back(times[1].back() - times[0].back());
  }
  return {Median(times[0]), Median(times[1]), Median(times[2]), Median(costs)};
}

// Argument 0: the hop course, 1: the walk course.
Script CourseOf(const benchmark::State& st) { return st.range(0) == 0 ? kHop : kWalk; }

void BM_CharacterStep(benchmark::State& st) {
  Ours o;
  Script s = CourseOf(st);
  int i = 0;
  for (auto _ : st) {
    s.At(i++);
    o.Step(s);
  }
}
BENCHMARK(BM_CharacterStep)->Arg(0)->Arg(1);

void BM_BulletKccStep(benchmark::State& st) {
  Ours o;
  BulletKcc k(o.boxes, o.start);
  Script s = CourseOf(st);
  int i = 0;
  for (auto _ : st) {
    s.At(i++);
    k.Step(s);
  }
}
BENCHMARK(BM_BulletKccStep)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Pair hop = RunCourse(kHop);
  const Pair walk = RunCourse(kWalk);
  const Pair movingCourse = RunCourse(kHop, true);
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

  for (const auto& [name, course] : {std::pair{"", kHop}, std::pair{"walk_", kWalk}}) {
    const ModuleCost m = RunModules(course);
    std::printf("figure character_%sstep_no_modules_us %.3f us\n", name, m.plain);
    std::printf("figure character_%sstep_wallground_modules_us %.3f us\n", name, m.wallGround);
    std::printf("figure character_%sstep_shipped_modules_us %.3f us\n", name, m.shipped);
    std::printf("figure character_%swallground_module_cost_us %.3f us\n", name, m.wallGroundCost);
  }

  Ours ours;
  Script s = kHop;
  std::printf("level boxes %zu, world colliders %d\n", ours.boxes.size(), Physics3D::Of(ours.scene).colliderCount());
  // The step when something in the level moves every step (here a box set in place each
  // step), so no probe result can be kept from one step to the next.
  const double moving = MedianMicros(
      [&](int i) {
        if (ours.levelBox) ours.levelBox->transform().SetPosition(ours.levelBox->transform().position());
        s.At(i);
        ours.Step(s);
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
