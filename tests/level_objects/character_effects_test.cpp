// Character effects on the shipped character (real Bullet world, input through
// PlayerInput): dust spawners, the jetpack's visuals, the dash arrow, the random-clip
// sound, the character's own sounds and the small shape, label and mesh tools.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "abilities/ground/dash_module.h"
#include "abilities/zipline/jetpack_module.h"
#include "level_objects/effects/character_sounds.h"
#include "level_objects/effects/dash_arrow.h"
#include "level_objects/effects/jetpack_visuals.h"
#include "level_objects/effects/particle_spawners.h"
#include "level_objects/effects/random_sound.h"
#include "level_objects/effects/text_tools.h"
#include "platform/base/log.h"
#include "platform/io/audio.h"
#include "platform/physics/physics2d.h"
#include "platform/render/particles.h"
#include "platform/render/render_components.h"
#include "platform/render/render_sprite.h"
#include "platform/render/text.h"
#include "support/character_rig.h"

namespace bw {
namespace {

// at() throws when the name is absent, so a renamed template fails the test instead of handing on
// an empty one.
nlohmann::json ShippedTemplate(const char* file, const char* name) {
  return test::CharacterRig::ReadJson(std::string("assets/levels/templates/") + file).at("templates").at(name);
}

// A character on flat ground (top at y = 0) with the shipped jetpack and dash, and one
// dust emitter that never emits by itself.
struct EffectsRig : test::CharacterRig {
  // Shared by all spawners made through Spawner(), so particleCount() is a total over them and
  // over earlier bursts. Tests call Clear() between cases for that reason.
  ParticleEmitter* dust = nullptr;
  explicit EffectsRig(bool unlockJetpack = true) {
    Ground(0);
    nlohmann::json jet = ShippedTemplate("abilities_zipline.json", "JetpackModule");
    // Overrides the lock of the template's first component before the character is spawned, so the
    // module starts out in the wanted state.
    jet["components"][0]["m_IsLocked"] = !unlockJetpack;
    Template("JetpackModule", jet).Slot("JetpackModule");
    Template("DashModule", ShippedTemplate("abilities_wallground.json", "DashModule")).Slot("DashModule");
    Spawn({0, 1.01f, 0});
    dust = scene.CreateObject("Dust")->AddComponent<ParticleEmitter>();
    // With no playing on awake and a rate of 0, the count changes only through the bursts a
    // spawner asks for. The cap of 1000 is far above the counts tested, so it never trims one.
    dust->playOnAwake = false;
    dust->rate = 0;
    dust->seed = 7;
    dust->maxParticles = 1000;
    Step(30);  // settled, and past the controller's start-up timers
  }
  template <class T>
  T* Spawner() {
    // The component is added enabled and gets its references afterwards. One that needs a further
    // reference while being enabled has to be switched off and on again by the test.
    auto* s = scene.CreateObject("Spawner")->AddComponent<T>();
    s->m_Collider.Reset(c.collider);
    s->m_ParticleSystem.Reset(dust);
    return s;
  }
  Vec2 EmitterFacing() const {
    // The emitter's default direction (90 degrees from its X axis) in the world.
    Vec3 x = dust->transform().TransformDirection({1, 0, 0});
    // A quarter turn counter-clockwise, (x, y) to (-y, x): an unrotated emitter has its X axis at
    // (1, 0) and so faces (0, 1), straight up.
    return Vec2(-x.y, x.x);
  }
};

TEST(OnCollisionParticleSpawner, ACollisionExactlyAtTheThresholdEmitsAndEachHardOneBursts) {
  EffectsRig r;
  auto* s = r.Spawner<OnCollisionParticleSpawner>();
  s->m_Threshold = 5;
  s->m_EmissionCount = 4;
  auto hit = [](Vec3 point, Vec2 loss) {
    CapsuleCollisionOccurrance h;
    h.m_Point = point;
    h.m_Normal = {0, 1, 0};
    h.m_VelocityLossPure = loss;
    return h;
  };
  // The length of the velocity loss is what counts: (3, 4) has length 5, right on the threshold,
  // and must emit. In the last case the losses 9 and 6 burst and 1 does not, giving 2 x 4 = 8
  // particles.
  struct Case {
    const char* what;
    std::vector<CapsuleCollisionOccurrance> hits;
    int particles;
  } cases[] = {
      {"exactly at the threshold", {hit({1, 0, 0}, {3, 4})}, 4},
      {"just under it", {hit({1, 0, 0}, {0, 4.999f})}, 0},
      {"two hard ones and a soft one", {hit({1, 0, 0}, {0, 9}), hit({2, 0, 0}, {0, 1}), hit({3, 0, 0}, {6, 0})}, 8},
  };
  for (const Case& c : cases) {
    r.dust->Clear();
    // The collision list is written by hand and FixedUpdate called directly, with no physics step
    // between them that could replace the list.
    r.c.collider->m_Collisions = c.hits;
    s->FixedUpdate();
    EXPECT_EQ(r.dust->particleCount(), c.particles) << c.what;
  }
  // The emitter ends at the last burst.
  EXPECT_NEAR(r.dust->transform().position().x, 3, 1e-5);
}

TEST(OnCollisionParticleSpawner, AHardLandingDustsAndWalkingDoesNot) {
  EffectsRig r;
  auto* s = r.Spawner<OnCollisionParticleSpawner>();
  s->m_Threshold = 8;
  s->m_EmissionCount = 6;
  r.Move(1);
  r.Step(40);
  EXPECT_EQ(r.dust->particleCount(), 0);
  r.Move(0);
  r.c.collider->SetPosition({0, 6, 0});
  r.Step();  // the probes see the drop
  // Gathered only for the failure message below, to show how far the landing was from the
  // threshold of 8.
  float hardest = 0;
  ASSERT_TRUE(r.StepUntil([&] {
    for (auto& h : r.c.collider->GetCollisionInfo()) hardest = std::max(hardest, h.m_VelocityLossPure.Magnitude());
    return r.Grounded();
  }, 200));
  // The count is read one step after the landing, so it does not hang on whether the spawner or
  // the collider updates first within a step.
  r.Step();
  // A lower bound, since a landing may report more than one hard collision and each adds 6.
  EXPECT_GE(r.dust->particleCount(), 6) << "hardest impact " << hardest;
  EXPECT_NEAR(r.dust->transform().position().y, 0, 0.05);  // on the ground's surface
  EXPECT_NEAR(r.EmitterFacing().y, 1, 1e-4);                 // spraying up, out of it
}

TEST(OnJumpParticleSpawner, BurstsFromTheGroundAWallOrTheCapsulesBottom) {
  EffectsRig r;
  auto* s = r.Spawner<OnJumpParticleSpawner>();
  // Spawner() adds the component already enabled and knows nothing of the controller. Switching it
  // off and on makes it go through enabling again with the reference in place; without that, the
  // real jump below would not reach it.
  s->SetEnabled(false);
  s->m_CharacterController.Reset(r.c.controller);
  s->SetEnabled(true);  // subscribes to the controller's jumps
  s->m_EmissionCount = 3;
  // A real jump off the ground raises the controller's event.
  r.Press("Jump");
  r.Step();
  ASSERT_GT(r.Velocity().y, 1) << "jumped";
  ASSERT_EQ(r.dust->particleCount(), 3);
  EXPECT_NEAR(r.dust->transform().position().y, 0, 0.05);
  EXPECT_NEAR(r.EmitterFacing().y, 1, 1e-4);

  // In the air, with 0, 1 and 2 side contacts: one contact is not a wall.
  r.c.collider->SetPosition({0, 5, 0});
  r.Step();
  ASSERT_FALSE(r.Grounded());
  // A reference into the collider's live state, not a copy, so the values written here are what
  // SpawnParticles reads. No step may run between writing and spawning, or the probes could
  // overwrite them.
  CCSideCastInfo& side = r.c.collider->m_State->m_SideCastInfo;
  side.m_MostValidHit.point = {0.25f, 5, 0};
  side.m_MostValidHit.normal = {-1, 0, 0};
  // The lowest point of the capsule: the centre of its lower sphere, moved one radius against the
  // up direction.
  const Vec3 bottom = r.c.collider->GetDownCenter() - r.c.collider->GetUpDirection() * r.c.collider->GetRadius();
  // With 0 or 1 contacts the burst comes from the capsule's bottom and faces up, even though a
  // side hit is filled in. From 2 contacts on it uses that hit's point and faces along its normal,
  // here to the left.
  struct Case {
    int walls;
    Vec3 at;
    Vec2 facing;
  } cases[] = {{0, bottom, {0, 1}}, {1, bottom, {0, 1}}, {2, {0.25f, 5, 0}, {-1, 0}}};
  for (const Case& c : cases) {
    side.m_WallCastCount = c.walls;
    r.dust->Clear();
    s->SpawnParticles();
    EXPECT_EQ(r.dust->particleCount(), 3) << c.walls;
    const Vec3 p = r.dust->transform().position();
    EXPECT_NEAR(p.x, c.at.x, 1e-4) << c.walls;
    EXPECT_NEAR(p.y, c.at.y, 1e-4) << c.walls;
    EXPECT_NEAR(r.EmitterFacing().x, c.facing.x, 1e-4) << c.walls;
    EXPECT_NEAR(r.EmitterFacing().y, c.facing.y, 1e-4) << c.walls;
  }
  // Switched off, it no longer hears jumps.
  s->SetEnabled(false);
  r.dust->Clear();
  r.c.collider->SetPosition({0, 1.01f, 0});
  // Ten steps let the character settle on the ground again, so that the press can lead to a jump.
  // In the air a count of 0 would say nothing about the subscription.
  r.Step(10);
  r.Press("Jump");
  r.Step();
  EXPECT_EQ(r.dust->particleCount(), 0);
}

TEST(OnRunParticleSpawner, RunningAtTheHighThresholdUsesTheHighCount) {
  EffectsRig r;
  auto* s = r.Spawner<OnRunParticleSpawner>();
  // Left enabled, it would emit by itself in every step of the run-up and of the airborne part.
  s->SetEnabled(false);  // stepped by hand below
  s->m_LowEmissionCount = 1;
  s->m_HighEmissionCount = 5;
  r.Move(1);
  r.Step(30);
  ASSERT_TRUE(r.Grounded());
  const Vec2 v = r.Velocity();
  // The speed along the ground. Two cases put a threshold exactly on it, so this must round to the
  // same float the spawner gets; a rearranged formula could tip them to the other side.
  const float speed = Vec2::Dot(v, CState::GetDirectionAlongNormal(v, r.c.collider->GetGroundedInfo().GetNormal()));
  ASSERT_GT(speed, 1);
  // Thresholds are set relative to the measured speed, so tuning the run speed does not break the
  // cases. At a speed of 8, the pairs are 4 and 8, 4 and 8.08, 8 and 16, 8.08 and 16, giving 5, 1,
  // 1 and 0 particles: both limits are inclusive.
  struct Case {
    const char* what;
    float low, high;
    int particles;
  } cases[] = {
      {"exactly at the high threshold", speed * 0.5f, speed, 5},
      {"between the thresholds", speed * 0.5f, speed * 1.01f, 1},
      {"exactly at the low threshold", speed, speed * 2, 1},
      {"too slow", speed * 1.01f, speed * 2, 0},
  };
  for (const Case& c : cases) {
    r.dust->Clear();
    s->m_LowThreshold = c.low;
    s->m_HighThreshold = c.high;
    s->FixedUpdate();
    EXPECT_EQ(r.dust->particleCount(), c.particles) << c.what;
  }
  // In the air nothing.
  r.c.collider->SetPosition({0, 5, 0});
  r.Step();
  r.dust->Clear();
  // A low threshold of 0 rules out slowness as the cause, leaving being airborne as the reason for
  // no dust.
  s->m_LowThreshold = 0;
  s->FixedUpdate();
  EXPECT_EQ(r.dust->particleCount(), 0);
}

TEST(OnWallSlideParticleSpawner, OneSideContactIsNotAWallTwoAre) {
  EffectsRig r;
  r.Box({1.3f, 5, 0}, {1, 12, 4});  // a wall, its face at x = 0.8
  r.c.collider->SetPosition({0.5f, 6, 0});
  r.Move(1);
  r.Step(3);  // falling down along the wall
  auto* s = r.Spawner<OnWallSlideParticleSpawner>();
  s->SetEnabled(false);
  s->m_Threshold = 0;
  s->m_EmissionCount = 2;
  CCSideCastInfo& side = r.c.collider->m_State->m_SideCastInfo;
  // Checks the real probe before its count is overwritten below: the loop changes just the number
  // of contacts and keeps the hit point and normal found here.
  ASSERT_GE(side.m_WallCastCount, 2) << "the probe should see the wall";
  for (int walls : {0, 1, 2, 3}) {
    side.m_WallCastCount = walls;
    r.dust->Clear();
    s->FixedUpdate();
    // The two 2s are unrelated: the first is the least number of contacts that make a wall, the
    // second is m_EmissionCount.
    EXPECT_EQ(r.dust->particleCount(), walls >= 2 ? 2 : 0) << walls;
  }
  EXPECT_NEAR(r.EmitterFacing().x, -1, 1e-3);  // out of the wall
  // Slower than the threshold along the wall: nothing.
  s->m_Threshold = 1000;
  r.dust->Clear();
  s->FixedUpdate();
  EXPECT_EQ(r.dust->particleCount(), 0);
}

// Model and anchor hang on the character and move with it, while the bar lives under a separate
// object and has to be brought to the anchor by JetpackVisuals. The fill sits below the scaler and
// the outline on the bar itself, so scaling the fill leaves the outline at full size.
struct JetpackRig : EffectsRig {
  JetpackVisuals* v = nullptr;
  GameObject* model = nullptr;
  GameObject* bar = nullptr;
  GameObject* scaler = nullptr;
  SpriteRenderer* fill = nullptr;
  SpriteRenderer* outline = nullptr;
  ParticleEmitter* flame = nullptr;
  GameObject* anchor = nullptr;
  explicit JetpackRig(bool unlocked = true) : EffectsRig(unlocked) {
    model = scene.CreateObject("Jetpack", &c.object->transform());
    flame = scene.CreateObject("Flame", &model->transform())->AddComponent<ParticleEmitter>();
    flame->playOnAwake = false;
    flame->rate = 60;
    anchor = scene.CreateObject("Anchor", &c.object->transform());
    anchor->transform().SetLocalPosition({0, 1.4f, 0});
    GameObject* fx = scene.CreateObject("Effects");
    bar = scene.CreateObject("Bar", &fx->transform());
    outline = bar->AddComponent<SpriteRenderer>();
    scaler = scene.CreateObject("Scaler", &bar->transform());
    fill = scene.CreateObject("Fill", &scaler->transform())->AddComponent<SpriteRenderer>();
    v = fx->AddComponent<JetpackVisuals>();
    v->m_Character.Reset(c.controller);
    v->m_JetpackModel.Reset(&model->transform());
    v->m_JetpackParticles.Reset(flame);
    v->m_UIBarFill.Reset(fill);
    v->m_UIBarOutline.Reset(outline);
    v->m_UIBarScaler.Reset(&scaler->transform());
    v->m_UITransform.Reset(&bar->transform());
    v->m_UIAnchor.Reset(&anchor->transform());
    // Red at an empty tank, green at a full one; the test of the low tank relies on this order.
    v->m_UIGradient.colorKeys = {{Color(1, 0, 0, 1), 0}, {Color(0, 1, 0, 1), 1}};
  }
  // Gives null when there is no such module or it has another type. The tests use the result
  // unchecked, so this rig must keep the jetpack slot.
  JetpackModule* Jet() { return dynamic_cast<JetpackModule*>(ModuleNamed("Jetpack")); }
  // Whole frames of 1/50 s (one fixed step each): frame updates run.
  void Frames(int n) { Frame(n); }
};

TEST(JetpackVisuals, FullAtStartTheBarIsInvisibleAfterUseItShowsThenFadesOverHalfASecond) {
  JetpackRig r;
  r.Frames(1);
  // The rig never sets m_JetpackModule; the component finds it through the character.
  EXPECT_EQ(r.v->m_JetpackModule.get(), r.Jet());
  EXPECT_TRUE(r.bar->activeSelf());
  EXPECT_TRUE(r.model->activeSelf());
  EXPECT_FLOAT_EQ(r.v->barAlpha(), 0);  // full since "5 seconds ago"
  EXPECT_FLOAT_EQ(r.fill->color.a, 0);

  // Fuel is set by hand rather than burnt, so the test needs no flight and the bar alone reacts.
  r.Jet()->m_Fuel = 0.25f;
  r.Frames(1);
  EXPECT_FLOAT_EQ(r.v->barAlpha(), 1);
  EXPECT_FLOAT_EQ(r.outline->color.a, 1);
  EXPECT_NEAR(r.scaler->transform().localScale().x, r.Jet()->GetFuelAs01Factor(), 1e-6);
  const Color mid = r.fill->color;
  EXPECT_GT(mid.r, mid.g);  // a low tank reads red
  // The bar follows its anchor over the head.
  EXPECT_NEAR(r.bar->transform().position().y, r.anchor->transform().position().y, 1e-5);

  r.Jet()->m_Fuel = r.Jet()->m_MaxFuel;
  r.Frames(1);  // full again: the fade starts now
  // Taken after the frame that saw the tank full, so it is the moment the fade counts from.
  const float full = r.scene.time().time;
  EXPECT_FLOAT_EQ(r.v->barAlpha(), 1);
  while (r.scene.time().time < full + 0.25f - 1e-4f) r.Frames(1);
  // The fade takes 2 per second off the alpha. Frames last 0.02 s, so the loop above stops at 0.26
  // s rather than 0.25 s, where the alpha is 1 - 0.52 = 0.48. The exact check therefore uses the
  // real time, and the rough one allows 0.05 around one half.
  EXPECT_NEAR(r.v->barAlpha(), 1 - (r.scene.time().time - full) * 2, 1e-4);
  EXPECT_NEAR(r.v->barAlpha(), 0.5f, 0.05f);
  while (r.scene.time().time < full + 0.5f + 1e-4f) r.Frames(1);
  // The loop ends just past half a second, at about 0.52 s, where the plain formula would give
  // -0.04; the alpha has to stop at 0.
  EXPECT_FLOAT_EQ(r.v->barAlpha(), 0);
}

TEST(JetpackVisuals, TheFlameBurnsExactlyWhileTheJetpackFlies) {
  JetpackRig r;
  r.Frames(1);
  EXPECT_FALSE(r.flame->isPlaying());
  r.Hold("Jump");
  bool flew = false;
  // Holding the button first makes an ordinary jump, and the jetpack takes over some time later.
  // The loop stops at the first frame in which it is the current module and gives up after 120
  // frames, 2.4 s.
  for (int i = 0; i < 120 && !flew; ++i) {
    r.Frames(1);
    flew = r.ModuleName() == "Jetpack";
  }
  ASSERT_TRUE(flew);
  EXPECT_TRUE(r.flame->isPlaying());
  r.Release("Jump");
  ASSERT_TRUE(r.StepUntil([&] { return r.ModuleName() != "Jetpack"; }, 100));
  // A whole frame after the module has changed, so that the visuals' frame update has seen it
  // before the flame is checked.
  r.Frames(1);
  EXPECT_FALSE(r.flame->isPlaying());
}

TEST(JetpackVisuals, ALockedJetpackHidesModelAndBarWhileTheFadeGoesOn) {
  JetpackRig r(false);
  r.Frames(1);
  EXPECT_FALSE(r.bar->activeSelf());
  EXPECT_FALSE(r.model->activeSelf());
  // Below full, the alpha goes to 1 although bar and model are inactive. The component sits on the
  // parent of the bar, so hiding the bar does not stop its updates.
  r.Jet()->m_Fuel = 0.5f;
  r.Frames(1);
  EXPECT_FLOAT_EQ(r.v->barAlpha(), 1);  // the state advances unseen
  r.Jet()->m_Fuel = 1;
  // 30 frames of 0.02 s are 0.6 s, longer than the half-second fade.
  for (int i = 0; i < 30; ++i) r.Frames(1);
  EXPECT_FLOAT_EQ(r.v->barAlpha(), 0);
  // Unlocked, it shows at once, already faded.
  r.Jet()->m_IsLocked = false;
  r.Frames(1);
  EXPECT_TRUE(r.bar->activeSelf());
  EXPECT_TRUE(r.model->activeSelf());
  EXPECT_FLOAT_EQ(r.fill->color.a, 0);
}

// Built on the plain rig, since EffectsRig always brings a jetpack. The model, flame, fill and
// anchor references stay unset, so the update also has to cope with those being null.
TEST(JetpackVisuals, WithoutAJetpackModuleEverythingStaysHidden) {
  test::CharacterRig r;
  r.Ground(0);
  r.Spawn({0, 1.01f, 0});
  GameObject* bar = r.scene.CreateObject("Bar");
  auto* v = r.scene.CreateObject("Effects")->AddComponent<JetpackVisuals>();
  v->m_Character.Reset(r.c.controller);
  v->m_UITransform.Reset(&bar->transform());
  r.Frame(3);
  EXPECT_FALSE(bar->activeSelf());
  EXPECT_EQ(v->m_JetpackModule.get(), nullptr);
}

struct ArrowRig : EffectsRig {
  DashArrow* a = nullptr;
  GameObject* arrow = nullptr;
  ArrowRig() {
    arrow = scene.CreateObject("Arrow", &c.object->transform());
    a = scene.CreateObject("Arrow Driver")->AddComponent<DashArrow>();
    a->m_PlayerInput.Reset(c.input);
    a->m_ModuleManager.Reset(c.modules);
    a->m_Arrow.Reset(&arrow->transform());
    // The length at full aim, which the expected lengths below are fractions of.
    a->m_MaxLength = 2;
  }
};

TEST(DashArrow, AnAimOfHalfItsLengthDrawsTheArrowAtHalfLength) {
  ArrowRig r;
  // Length is the aim's size, held to at most 1, times m_MaxLength. (-0.3, 0.4) has size 0.5 and
  // draws 1 unit along (-0.6, 0.8); (1, 1) has size 1.41 and still draws 2, not 2.83.
  struct Case {
    Vec2 aim;
    float length;
    Vec2 along;
  } cases[] = {{{0.5f, 0}, 1, {1, 0}}, {{0, -1}, 2, {0, -1}}, {{1, 1}, 2, {0.70711f, 0.70711f}}, {{-0.3f, 0.4f}, 1, {-0.6f, 0.8f}}};
  for (const Case& c : cases) {
    r.Direction("Aim", c.aim.x, c.aim.y);
    r.Frame(1);
    ASSERT_TRUE(r.arrow->activeSelf()) << c.aim.x << "," << c.aim.y;
    // The arrow lies along its local Z axis, so its length is the Z scale and its direction is the
    // world direction of (0, 0, 1).
    EXPECT_NEAR(r.arrow->transform().localScale().z, c.length, 1e-4) << c.aim.x << "," << c.aim.y;
    const Vec3 forward = r.arrow->transform().TransformDirection({0, 0, 1});
    EXPECT_NEAR(forward.x, c.along.x, 1e-4);
    EXPECT_NEAR(forward.y, c.along.y, 1e-4);
  }
}

TEST(DashArrow, HiddenWhenNoDashCanStartAndUntouchedWithoutADash) {
  ArrowRig r;
  r.Direction("Aim", 1, 0);
  r.Frame(1);
  // Shown first, with the same aim held throughout, so that a hidden arrow later can only come
  // from the dash's own state.
  ASSERT_TRUE(r.arrow->activeSelf());
  // Locked (a level that has not granted it yet): no arrow.
  auto* locked = r.ModuleNamed("Dash");
  ASSERT_TRUE(locked);
  locked->m_IsLocked = true;
  r.Frame(1);
  EXPECT_FALSE(r.arrow->activeSelf());
  locked->m_IsLocked = false;
  r.Frame(1);
  ASSERT_TRUE(r.arrow->activeSelf());
  // Spent: a dash in the air waits for the ground.
  auto* dash = dynamic_cast<DashModule*>(r.ModuleNamed("Dash"));
  ASSERT_TRUE(dash);
  r.c.collider->SetPosition({0, 6, 0});
  // A frame in the air before the press, so the dash starts from an airborne character and not
  // from the ground state of the frame before.
  r.Frame(1);
  r.Press("Dash");
  r.Frame(3);
  // Proves that the dash really is used up; otherwise a hidden arrow would be tested against the
  // wrong cause.
  ASSERT_FALSE(dash->CanStartDash());
  EXPECT_FALSE(r.arrow->activeSelf());

  // A manager without a module named "Dash": the arrow is left as it is.
  test::CharacterRig plain;
  plain.Ground(0);
  plain.Spawn({0, 1.01f, 0});
  GameObject* arrow = plain.scene.CreateObject("Arrow");
  auto* a = plain.scene.CreateObject("Driver")->AddComponent<DashArrow>();
  a->m_PlayerInput.Reset(plain.c.input);
  a->m_ModuleManager.Reset(plain.c.modules);
  a->m_Arrow.Reset(&arrow->transform());
  plain.Frame(2);
  // New objects are active, so still being active shows that the driver left the arrow alone
  // instead of hiding it.
  EXPECT_TRUE(arrow->activeSelf());
}

TEST(randomSound, NoClipsDoNothingAndEveryClipCanBePicked) {
  Scene scene;
  GameObject* o = scene.CreateObject("Rustle");
  auto* src = o->AddComponent<AudioSource>();
  src->playOnAwake = false;
  auto* rs = o->AddComponent<randomSound>();
  // Nobody assigns audioSource here: adding the component to an object that already holds a source
  // binds it, which is why the source is added first.
  EXPECT_EQ(rs->audioSource.get(), src);
  scene.RunFrame(1.0f / 60);  // plays on awake: with no clips, nothing
  EXPECT_FALSE(src->isPlaying());
  EXPECT_TRUE(src->clip.empty());

  rs->audioClips = {"step", "land", "ladder"};
  rs->Play();
  EXPECT_TRUE(src->isPlaying());
  EXPECT_TRUE(src->clip == "step" || src->clip == "land" || src->clip == "ladder") << src->clip;
  // The index depends only on the clock's milliseconds and the number of clips. Going through a
  // full second of readings shows that it stays within 0 to 2 and that no clip is out of reach.
  std::set<int> picked;
  for (int ms = 0; ms < 1000; ++ms) {
    const int i = randomSound::PickIndex(ms, 3);
    ASSERT_GE(i, 0);
    ASSERT_LT(i, 3);
    picked.insert(i);
    EXPECT_EQ(i, randomSound::PickIndex(ms, 3));  // one clock reading, one clip
  }
  EXPECT_EQ(picked.size(), 3u);
  // There is no valid index without clips, so a caller has to deal with -1 before indexing the
  // list.
  EXPECT_EQ(randomSound::PickIndex(5, 0), -1);
}

TEST(CharacterSounds, JumpsAndHardLandingsSoundAModulesOwnJumpDoesNotTwice) {
  EffectsRig r;
  auto* s = r.scene.CreateObject("Sounds")->AddComponent<CharacterSounds>();
  s->m_CharacterController.Reset(r.c.controller);
  s->m_Collider.Reset(r.c.collider);
  s->m_StepClip = "";  // steps are counted in their own test below
  s->SetEnabled(false);
  s->SetEnabled(true);  // subscribes with its references set
  r.Press("Jump");
  r.Step();
  EXPECT_EQ(s->playCount(), 1);
  ASSERT_TRUE(r.StepUntil([&] { return r.Grounded(); }, 200));
  r.Step(2);
  // A baseline rather than a fixed number, as the landing of a plain hop may or may not be heard.
  // The later checks count from it.
  const int afterHop = s->playCount();
  EXPECT_LE(afterHop, 2);  // a hop's landing may or may not pass the threshold
  r.c.collider->SetPosition({0, 8, 0});
  r.Step();
  ASSERT_TRUE(r.StepUntil([&] { return r.Grounded(); }, 300));
  r.Step();
  EXPECT_EQ(s->playCount(), afterHop + 1);  // a hard landing, once

  s->m_QuietForModules = {"Dash"};
  // The current module is set by hand and OnJump called directly, so no dash has to run. The
  // pointer must be cleared again before the last call, as no module ever ends to clear it.
  r.c.modules->m_CurrentlyUsedModule.Reset(r.ModuleNamed("Dash"));
  s->OnJump();
  EXPECT_EQ(s->playCount(), afterHop + 1);
  r.c.modules->m_CurrentlyUsedModule.Reset(nullptr);
  s->OnJump();
  EXPECT_EQ(s->playCount(), afterHop + 2);
}

TEST(CharacterSounds, StepsComeFasterWhenRunningFasterAndNeverStandingStill) {
  EffectsRig r;
  auto* s = r.scene.CreateObject("Sounds")->AddComponent<CharacterSounds>();
  // Steps need just the collider; with no controller set, jump sounds cannot mix into the count.
  s->m_Collider.Reset(r.c.collider);
  r.Step(50);
  EXPECT_EQ(s->playCount(), 0);
  r.Move(0.5f);
  r.Step(100);
  const int slow = s->playCount();
  r.Move(1);
  r.Step(10);
  // Taken 10 steps after the change of speed, so the speeding up does not count as running fast.
  // Both speeds are then measured over 100 steps, 2 s.
  const int before = s->playCount();
  r.Step(100);
  const int fast = s->playCount() - before;
  EXPECT_GT(slow, 0);
  EXPECT_GT(fast, slow);
  EXPECT_LT(fast, 20);  // at most a few a second
}

TEST(TriggerSound, TheCharacterFallingIntoWaterSplashesOnce) {
  test::CharacterRig r;
  r.Ground(0);
  GameObject* water = r.Trigger({4, 0.5f, 0}, {3, 1, 4}, "Deep Water");
  auto* splash = water->AddComponent<TriggerSound>();
  test::CharacterSpec spec;
  spec.position = {0, 1.01f, 0};
  spec.solidBody = true;  // what triggers see of the character
  r.Spawn(spec);
  r.Step(10);
  EXPECT_EQ(splash->playCount(), 0);
  // Moved to the middle of the trigger, while the start at x = 0 and the later stop at x = -3 lie
  // clear of it.
  r.c.collider->SetPosition({4, 1.2f, 0});  // into the water
  r.Step(20);
  EXPECT_EQ(splash->playCount(), 1);  // entering splashes; staying in does not
  splash->m_Tag = "Enemy";            // only what it is told to hear
  // The character is still in the water when the tag changes. It has to leave and come back,
  // because staying inside would raise no new entry and prove nothing about the tag.
  r.c.collider->SetPosition({-3, 1.01f, 0});
  r.Step(10);
  r.c.collider->SetPosition({4, 1.2f, 0});
  r.Step(10);
  EXPECT_EQ(splash->playCount(), 1);
}

// Every clip the character plays, at the volume it is played at: short and quiet enough
// to hear for an hour, none louder than the music's peaks.
TEST(CharacterSounds, TheShippedMixStaysGentle) {
  const nlohmann::json core = test::CharacterRig::ShippedCore();
  struct Played {
    std::string clip;
    float volume;
  };
  std::vector<Played> played;
  for (const auto& c : core.at("components"))
    if (c.at("type") == "AbilitySounds")
      for (const auto& s : c.at("m_Sounds")) played.push_back({s.at("m_Clip"), s.value("m_Volume", 1.0f)});
  const nlohmann::json fx = test::CharacterRig::ReadJson("assets/levels/objects/effects.json");
  for (const auto& o : fx.at("objects"))
    for (const auto& c : o.value("components", nlohmann::json::array()))
      if (c.at("type") == "CharacterSounds") {
        // A default-made component supplies the clips and volumes that the scene file leaves out,
        // so the test measures what would really play and follows any change to the defaults.
        CharacterSounds d;
        played.push_back({c.value("m_JumpClip", d.m_JumpClip), c.value("m_JumpVolume", d.m_JumpVolume)});
        played.push_back({c.value("m_LandClip", d.m_LandClip), c.value("m_LandVolume", d.m_LandVolume)});
        played.push_back({c.value("m_StepClip", d.m_StepClip), c.value("m_StepVolume", d.m_StepVolume)});
      }
  // Guards against an empty pass: if a component or file were laid out differently, the loops
  // above would collect too little and the checks below would run over nothing.
  ASSERT_GE(played.size(), 19u);
  std::set<std::string> clips;
  for (const Played& p : played) {
    auto clip = Audio::FindClip(p.clip);
    ASSERT_TRUE(clip) << p.clip;
    clips.insert(p.clip);
    float peak = 0;
    double sum = 0;
    for (float x : clip->samples) {
      // Loudness is judged after the volume is applied: a sample of 0.8 played at 0.5 counts as a
      // peak of 0.4 and adds 0.16 to the sum of squares.
      peak = std::max(peak, std::fabs(x) * p.volume);
      sum += double(x) * x * p.volume * p.volume;
    }
    // The divisor is at least 1, so a clip with no samples gives 0 instead of dividing zero by
    // zero.
    const double rms = std::sqrt(sum / std::max<size_t>(1, clip->samples.size()));
    EXPECT_LE(peak, 0.5f) << p.clip;
    EXPECT_LE(rms, 0.16) << p.clip;
    EXPECT_LE(clip->duration(), 0.6f) << p.clip;
  }
  // The moves the issue names all have one.
  for (const char* c : {"jump", "land", "slide", "dash", "ladder", "zipline", "jetpack"}) EXPECT_TRUE(clips.count(c)) << c;
}

TEST(TextColliderGenerator, OffsetPathsAlongTheSmoothedNormals) {
  // A clockwise unit square: perp() points outwards, so a positive distance grows it.
  const std::vector<Vec2> square = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  auto out = TextColliderGenerator::ModifyPaths({square}, 0.1f);
  ASSERT_EQ(out.size(), 1u);
  // Each corner moves 0.1 along its diagonal normal, which is 0.0707 on either axis: (0, 0) goes
  // to (-0.0707, -0.0707). The edges thus move out by 0.0707, not by the full 0.1.
  const float d = 0.1f / std::sqrt(2.0f);
  const std::vector<Vec2> expect = {{-d, -d}, {-d, 1 + d}, {1 + d, 1 + d}, {1 + d, -d}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(out[0][i].x, expect[i].x, 1e-5) << i;
    EXPECT_NEAR(out[0][i].y, expect[i].y, 1e-5) << i;
  }
  EXPECT_TRUE(TextColliderGenerator::ModifyPaths({}, 1).empty());
  // The points are previous, current and next. The edges (0, 1) and (1, 0) have the perpendiculars
  // (-1, 0) and (0, 1); their normalised sum is (-0.707, 0.707).
  const Vec2 n = TextColliderGenerator::CalculateSmoothNormal({0, 0}, {0, 1}, {1, 1});
  EXPECT_NEAR(n.x, -0.70711f, 1e-4);
  EXPECT_NEAR(n.y, 0.70711f, 1e-4);
}

TEST(TextColliderGenerator, ShapesFollowTheSpritesVisiblePixels) {
  Scene scene;
  // Has to be in place before the first ResetShape, whose message about the missing sprite is
  // checked.
  CapturingLogSink logs;
  GameObject* o = scene.CreateObject("Sign");
  auto* gen = o->AddComponent<TextColliderGenerator>();
  gen->ResetShape();
  EXPECT_TRUE(logs.Contains("No SpriteRenderer or sprite assigned to the object."));
  EXPECT_EQ(o->GetComponent<PolygonCollider2D>(), nullptr);

  // 10x10 pixels at 10 per unit, centred; letters only in columns 2..7, rows 1..4 from the top.
  std::vector<uint32_t> px(100, 0);
  for (int y = 1; y <= 4; ++y)
    for (int x = 2; x <= 7; ++x) px[static_cast<size_t>(y * 10 + x)] = Sprite::Pack(Color::White());
  auto sprite = Sprite::FromPixels(10, 10, px, 10);
  o->AddComponent<SpriteRenderer>()->SetSprite(sprite);
  // Columns 2 to 7 cover pixel edges 2 to 8, so x runs from (2 - 5) / 10 = -0.3 to (8 - 5) / 10 =
  // 0.3. Rows count downwards: the top is (5 - 1) / 10 = 0.4 and the bottom (5 - 5) / 10 = 0.
  // Point 0 is the lower left corner, point 2 the upper right.
  const std::vector<Vec2> box = TextColliderGenerator::GetSpriteBoundsPoints(*sprite);
  ASSERT_EQ(box.size(), 4u);
  EXPECT_NEAR(box[0].x, -0.3f, 1e-5);
  EXPECT_NEAR(box[0].y, 0.0f, 1e-5);
  EXPECT_NEAR(box[2].x, 0.3f, 1e-5);
  EXPECT_NEAR(box[2].y, 0.4f, 1e-5);

  gen->ResetShape();
  gen->ResetShape();  // replaces, never stacks
  EXPECT_EQ(o->GetComponents<PolygonCollider2D>().size(), 1u);
  gen->modifyScale = -5;  // 0.05 units in
  gen->ModifyShape();
  EXPECT_TRUE(logs.Contains(LogLevel::Info, "paths1"));
  auto* poly = o->GetComponent<PolygonCollider2D>();
  ASSERT_TRUE(poly);
  ASSERT_EQ(poly->pathCount(), 1);
  // modifyScale counts in hundredths of a unit, so -5 is a distance of 0.05, or 0.0354 on either
  // axis at a corner. The lower left corner ends at (-0.3354, -0.0354).
  const float d = 0.05f / std::sqrt(2.0f);
  // Counter-clockwise here, so perp() points in and the negative offset grows it.
  EXPECT_NEAR(poly->GetPath(0)[0].x, -0.3f - d, 1e-5);
  EXPECT_NEAR(poly->GetPath(0)[0].y, 0.0f - d, 1e-5);
}

TEST(TextSynchronizer, CopiesFromItsOwnLabelToItsParentsByDefault) {
  Scene scene;
  GameObject* parent = scene.CreateObject("Shadow");
  auto* dst = parent->AddComponent<TextLabel>();
  GameObject* child = scene.CreateObject("Text", &parent->transform());
  auto* src = child->AddComponent<TextLabel>();
  // Added last, because it looks up both labels when it is added: the source on its own object,
  // the target on the parent.
  auto* sync = child->AddComponent<TextSynchronizer>();
  EXPECT_EQ(sync->src.get(), src);
  EXPECT_EQ(sync->dst.get(), dst);
  src->text = "Jump!";
  src->size = 0.8f;
  sync->Sync();
  EXPECT_EQ(dst->text, "Jump!");
  EXPECT_FLOAT_EQ(dst->size, 0.8f);
}

TEST(MeshCopy, ShowsTheOriginalsShapeTintedAndEmptiesWithoutOne) {
  Scene scene;
  CapturingLogSink logs;
  auto* original = scene.CreateObject("Rock")->AddComponent<MeshRenderer>();
  original->shape = MeshShape::Polygon;
  original->polygon = {{0, 0}, {1, 0}, {0.5f, 1}};
  GameObject* o = scene.CreateObject("Copy");
  auto* mine = o->AddComponent<MeshRenderer>();
  auto* copy = o->AddComponent<MeshCopy>();
  copy->OriginalMesh.Reset(original);
  copy->Color_ = Color(0.5f, 0.25f, 1, 1);
  copy->Intensity = 2;
  scene.RunFrame(1.0f / 60);
  EXPECT_EQ(mine->shape, MeshShape::Polygon);
  EXPECT_EQ(mine->polygon.size(), 3u);
  // Colour times intensity is not clamped: (0.5, 0.25, 1, 1) doubled gives blue and alpha of 2.
  EXPECT_EQ(mine->color, Color(1, 0.5f, 2, 2));  // all four channels
  // Applied once: a colour set on the renderer afterwards stands until the tint changes.
  mine->color = Color::White();
  scene.RunFrame(1.0f / 60);
  EXPECT_EQ(mine->color, Color::White());
  // Changing the intensity is what makes the tint apply again and replace the white set above.
  copy->Intensity = 1;
  scene.RunFrame(1.0f / 60);
  EXPECT_EQ(mine->color, Color(0.5f, 0.25f, 1, 1));
  // Another property name has nothing to carry it here.
  copy->colorProp = "_EmissionColor";
  // The new intensity forces another attempt to apply the tint, which is when the unknown property
  // name is reported.
  copy->Intensity = 3;
  scene.RunFrame(1.0f / 60);
  EXPECT_TRUE(logs.Contains("MeshCopy on 'Copy': no colour property named '_EmissionColor'"));
  copy->OriginalMesh.Reset(nullptr);
  scene.RunFrame(1.0f / 60);
  // Losing the original clears the copied outline, so the copy does not go on showing a stale
  // shape.
  EXPECT_TRUE(mine->polygon.empty());
}

TEST(ParticleEmitter, ThePoolIsTakenOnceAndNeverGrowsWhilePlaying) {
  Scene scene;
  auto* e = scene.CreateObject("Dust")->AddComponent<ParticleEmitter>();
  e->playOnAwake = false;
  e->maxParticles = 500;
  e->rate = 400;
  e->lifetime = {0.5f, 1};
  e->seed = 3;
  // The pool is not reserved until the first particle is needed, and then for all of maxParticles
  // at once, even for a burst of 1.
  EXPECT_EQ(e->poolCapacity(), 0u);
  e->Emit(1);
  const size_t pool = e->poolCapacity();
  EXPECT_EQ(pool, 500u);
  // The address of the storage. If it stays the same through the loop, the particles were never
  // moved to a new allocation.
  const auto* first = e->particles().data();
  e->Play();
  // 300 frames are 5 s, several lifetimes. The rate gives 400 a second and the bursts about 430
  // more, which at some 0.75 s of life would be over 600 alive, so the cap of 500 is really put to
  // the test.
  for (int i = 0; i < 300; ++i) {
    e->Simulate(1.0f / 60);
    if (i % 7 == 0) e->Emit(50);  // bursts on top, beyond the cap
    ASSERT_LE(e->particleCount(), 500);
    ASSERT_EQ(e->poolCapacity(), pool);
    ASSERT_EQ(e->particles().data(), first);
  }
  EXPECT_GT(e->particleCount(), 100);
}

}  // namespace
}  // namespace bw
