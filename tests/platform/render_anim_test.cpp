// Sprite animation states and particle emitters.
#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/render/particles.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_io.h"
#include "platform/render/sprite_anim.h"

namespace bw {
namespace {

// Steps sprite animations and particle emitters through chosen amounts of time and compares the
// outcome with hand-worked numbers. The SpriteAnim tests share a fixture whose player finds its
// states by set name and writes the current frame's name into the renderer on the same object.
// RunUpdate has to come first there, since it starts the player. The particle tests build their
// own scenes and keep playOnAwake off, so that emission begins only when a test asks for it.
std::shared_ptr<Sprite> Frame(const char* name) {
  auto s = Sprite::FromPixels(1, 1, {0xFFFFFFFFu}, 1);
  s->name = name;
  return s;
}

class SpriteAnim : public ::testing::Test {
 protected:
  void SetUp() override {
    SpriteAnimationState idle{"Idle", {}, 10, true, {Frame("idle0"), Frame("idle1")}};
    SpriteAnimationState jump{"Jump", {}, 10, false, {Frame("jump0"), Frame("jump1"), Frame("jump2")}};
    // The set is registered again under the same name before each test; the player is tied to it
    // only through the animationSet string.
    SpriteAnimationLibrary::Register("TestAnimSet", {idle, jump}, "Idle");
    obj = scene.CreateObject("Hero");
    renderer = obj->AddComponent<SpriteRenderer>();
    player = obj->AddComponent<SpriteAnimationPlayer>();
    player->animationSet = "TestAnimSet";
  }
  // Reads the renderer, not the player, so a check also covers the hand-over of the frame name.
  const std::string& shown() const { return renderer->sprite; }

  Scene scene;
  GameObject* obj = nullptr;
  SpriteRenderer* renderer = nullptr;
  SpriteAnimationPlayer* player = nullptr;
};

TEST_F(SpriteAnim, PlaysTheDefaultStateBeforeTheFirstFrameAndLoops) {
  scene.RunUpdate();  // Start, then one frame update
  EXPECT_EQ(player->currentState(), "Idle");
  EXPECT_EQ(shown(), "idle0");
  // At 10 frames a second a frame lasts 0.1 s: the clock goes from 1/60 to 0.117 s, which is frame
  // 1, then to 0.217 s, past the 0.2 s loop.
  player->Advance(0.1f);
  EXPECT_EQ(shown(), "idle1");
  player->Advance(0.1f);
  EXPECT_EQ(shown(), "idle0");  // looped
  player->Advance(0.05f);
  // The integer part counts loops (the first frame update advanced 1/60 s).
  EXPECT_NEAR(player->normalizedTime(), 1.0f + (1 / 60.0f + 0.05f) / 0.2f, 1e-3f);
}

TEST_F(SpriteAnim, PlayRestartsOnlyAnotherStateUnlessAsked) {
  scene.RunUpdate();
  player->Play("Jump");
  EXPECT_EQ(shown(), "jump0");
  // Play put the clock back to 0, so 0.15 s is 1.5 frames, which is index 1.
  player->Advance(0.15f);
  EXPECT_EQ(shown(), "jump1");
  player->Play("Jump");  // same state: keeps going
  EXPECT_EQ(shown(), "jump1");
  EXPECT_EQ(player->currentFrame(), 1);
  player->Play("Jump", true);
  EXPECT_EQ(shown(), "jump0");
  EXPECT_EQ(player->currentFrame(), 0);
}

TEST_F(SpriteAnim, OneShotHoldsItsLastFrame) {
  scene.RunUpdate();
  player->Play("Jump");
  // Three frames last 0.3 s, so this step overshoots the end by far; the time stays clamped at 1.
  player->Advance(1.0f);
  EXPECT_EQ(shown(), "jump2");
  EXPECT_TRUE(player->isFinished());
  EXPECT_FLOAT_EQ(player->normalizedTime(), 1.0f);
  player->Advance(1.0f);
  EXPECT_EQ(shown(), "jump2");
}

TEST_F(SpriteAnim, UnknownStatesAndLayersAreRefusedWithOneWarning) {
  scene.RunUpdate();
  EXPECT_TRUE(player->HasState("Jump"));
  EXPECT_FALSE(player->HasState("Jump", 1));
  EXPECT_FALSE(player->HasState("Dangling"));
  // Captures from here on, so the count covers just the two refused Play calls.
  CapturingLogSink sink;
  player->Play("Dangling");
  player->Play("Dangling");
  EXPECT_EQ(player->currentState(), "Idle");
  EXPECT_EQ(sink.Count("SpriteAnimationPlayer on \"Hero\": no state \"Dangling\""), 1);
}

TEST_F(SpriteAnim, OwnStatesFromSceneDataUseSpriteNames) {
  const char* text = R"({"objects": [{"id": "a", "name": "Flag", "components": [
      {"type": "SpriteRenderer"},
      {"type": "SpriteAnimationPlayer", "defaultState": "Wave",
       "states": [{"name": "Wave", "frames": ["Circle", "Glow"], "frameRate": 4, "loop": true}]}]}]})";
  Scene s;
  auto res = LoadSceneText(text, "anim.json", s);
  ASSERT_TRUE(res.ok()) << res.Report();
  s.RunUpdate();
  auto* r = s.Find("Flag")->GetComponent<SpriteRenderer>();
  auto* p = s.Find("Flag")->GetComponent<SpriteAnimationPlayer>();
  EXPECT_EQ(r->sprite, "Circle");
  // With 4 frames a second, 1/60 + 0.25 s is 1.07 frames, just into the second one.
  p->Advance(0.25f);
  EXPECT_EQ(r->sprite, "Glow");
  ASSERT_NE(r->currentSprite(), nullptr);
  EXPECT_EQ(r->currentSprite()->name, "Glow");
}

TEST(Particles, BurstsRateAndLifetime) {
  Scene scene;
  auto* o = scene.CreateObject("Fx");
  auto* p = o->AddComponent<ParticleEmitter>();
  p->playOnAwake = false;
  p->seed = 42;
  p->rate = 10;
  p->loop = false;
  p->duration = 1;
  // The bursts are listed out of time order on purpose: the one at 0 must still fire first.
  p->bursts = {{0.5f, 7}, {0, 5}};
  p->lifetime = {0.35f, 0.35f};
  p->Play();
  p->Simulate(0.1f);  // the burst at 0 and one particle of rate
  EXPECT_EQ(p->particleCount(), 6);
  for (int i = 0; i < 5; ++i) p->Simulate(0.1f);  // t = 0.6: the 0.5 burst fired; the first ones died
  EXPECT_TRUE(p->isPlaying());
  int alive = p->particleCount();
  // One rate particle comes every 0.1 s, so four of them fit into a lifetime of 0.35 s.
  EXPECT_EQ(alive, 7 + 4);  // the mid burst and the rate particles younger than 0.35 s
  // Emission ends at 1 s and the last particles die by about 1.35 s, well before t = 1.6.
  for (int i = 0; i < 10; ++i) p->Simulate(0.1f);
  EXPECT_FALSE(p->isPlaying());
  EXPECT_EQ(p->particleCount(), 0);
}

TEST(Particles, GravityCapAndDeterminism) {
  auto run = [](int seed) {
    Scene scene;
    auto* p = scene.CreateObject("Fx")->AddComponent<ParticleEmitter>();
    p->playOnAwake = false;
    p->seed = seed;
    p->rate = 0;
    p->maxParticles = 20;
    p->gravity = {0, -10};
    p->speed = {0, 0};
    p->lifetime = {5, 5};
    // Emit works without Play, and the cap cuts the 50 requested down to 20.
    p->Emit(50);
    EXPECT_EQ(p->particleCount(), 20);
    p->Simulate(0.5f);
    std::vector<Vec2> out;
    for (auto& q : p->particles()) out.push_back(q.pos);
    EXPECT_NEAR(p->particles()[0].vel.y, -5, 1e-4f);
    return out;
  };
  auto a = run(9), b = run(9);
  EXPECT_EQ(a, b);
}

TEST(Particles, SpreadAndShapeDecideWhereParticlesGo) {
  Scene scene;
  auto* o = scene.CreateObject("Fx");
  o->transform().SetPosition({3, 4, 0});
  auto* p = o->AddComponent<ParticleEmitter>();
  p->playOnAwake = false;
  p->seed = 5;
  p->direction = 0;
  p->spread = 0;
  p->speed = {2, 2};
  p->shapeRadius = 0.5f;
  p->Emit(30);
  // Nothing was simulated, so these are the spawn positions, scattered around the object's own
  // place.
  for (auto& q : p->particles()) {
    EXPECT_LE(Vec2::Distance(q.pos, {3, 4}), 0.5f + 1e-4f);
    EXPECT_NEAR(q.vel.x, 2, 1e-4f);
    EXPECT_NEAR(q.vel.y, 0, 1e-4f);
  }
}

TEST(Particles, DestroyWhenDoneRemovesTheEffect) {
  Scene scene;
  auto* o = scene.CreateObject("Puff");
  auto* p = o->AddComponent<ParticleEmitter>();
  p->playOnAwake = false;
  p->loop = false;
  p->duration = 0.2f;
  p->rate = 0;
  p->bursts = {{0, 3}};
  p->lifetime = {0.3f, 0.3f};
  p->stopAction = ParticleStopAction::Destroy;
  p->Play();
  EXPECT_TRUE(p->Invoke("Play"));
  EXPECT_FALSE(p->Invoke("Explode"));
  // One second of frames outlasts the 0.2 s duration plus the 0.3 s lifetime.
  for (int i = 0; i < 60; ++i) scene.RunFrame(1 / 60.0f);
  EXPECT_EQ(scene.Find("Puff"), nullptr);
}

}  // namespace
}  // namespace bw
