// The shipped character as the game plays it: its sprite stands at the capsule's feet,
// plays the controller's sprite states from the drawn set, turns with the direction of
// travel, and moves smoothly between fixed steps.
#include <gtest/gtest.h>

#include <cmath>

#include "app/runner.h"
#include "character/character_art.h"
#include "character/character_controller_base.h"
#include "character/controlled_capsule_collider.h"
#include "character/fixed_update_render_interpolator.h"
#include "character/sprite_animator.h"
#include "platform/render/render_components.h"
#include "platform/render/sprite_anim.h"
#include "support/headless_run.h"

namespace bw {
namespace {


struct ShippedCharacter : ::testing::Test {
  Session session;
  GameObject* core = nullptr;
  ControlledCapsuleCollider* collider = nullptr;
  SpriteAnimator* animator = nullptr;
  SpriteAnimationPlayer* player = nullptr;
  SpriteRenderer* renderer = nullptr;
  FixedUpdateRenderInterpolator* aura = nullptr;

  void Open(const std::string& script) {
    RunOptions o = test::HeadlessRun();
    o.inputText = script;
    std::string err;
    ASSERT_TRUE(session.Open(o, err)) << err;
    Scene& scene = session.scene();
    core = scene.FindWithTag("Core");
    ASSERT_NE(core, nullptr);
    collider = core->GetComponent<ControlledCapsuleCollider>();
    animator = core->GetComponentInChildren<SpriteAnimator>();
    aura = core->GetComponentInChildren<FixedUpdateRenderInterpolator>();
    ASSERT_NE(collider, nullptr);
    ASSERT_NE(animator, nullptr) << "the character carries its sprite";
    ASSERT_NE(aura, nullptr) << "the character carries a smoothly following aura";
    player = animator->gameObject().GetComponent<SpriteAnimationPlayer>();
    renderer = animator->gameObject().GetComponent<SpriteRenderer>();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(renderer, nullptr);
  }

  Vec3 Feet() const {
    const CapsuleTransform& t = collider->GetCapsuleTransform();
    return t.GetDownCenter() - t.GetUpDirection() * collider->GetRadius();
  }
  Transform& Hook() const { return *animator->m_SpriteTransformHook.get(); }
  // True when the sprite shows one of the named state's frames.
  bool Shows(const std::string& state) const {
    const SpriteAnimationState* st = player->FindState(state);
    if (!st) return false;
    for (const auto& f : st->frameSprites)
      if (f.get() == renderer->currentSprite()) return true;
    return false;
  }
};

TEST_F(ShippedCharacter, IsWiredToItsControllerColliderAndTheDrawnSet) {
  Open("[]");
  EXPECT_EQ(animator->m_CharacterController.get(), core->GetComponent<CharacterControllerBase>());
  EXPECT_EQ(animator->m_CapsuleCollider.get(), collider);
  EXPECT_EQ(animator->m_SpriteAnimator.get(), player);
  ASSERT_NE(animator->m_SpriteTransformHook.get(), nullptr);
  EXPECT_NE(animator->m_SpriteTransformHook.get(), &animator->transform()) << "the hook is the sprite's parent, not the sprite";
  EXPECT_EQ(animator->transform().parent(), animator->m_SpriteTransformHook.get());
  EXPECT_EQ(animator->m_SpriteInterpolation, SpriteAnimator::SpriteInterpolation::Interpolate);
  EXPECT_EQ(player->animationSet, CharacterArt::kSetName);
  EXPECT_EQ(aura->m_ActualMover.get(), &core->transform());
  EXPECT_EQ(aura->m_SpriteInterpolation, FixedUpdateRenderInterpolator::SpriteInterpolation::Interpolate);
  // Every state the controller reports has frames in the player's set.
  for (const char* s : {"Idle", "Run", "Dangling", "FallStraight", "FallSide", "JumpStraight", "JumpSide",
                        "FallUpStraight", "FallUpSide"})
    EXPECT_TRUE(player->HasState(s)) << s;
}

TEST_F(ShippedCharacter, StandsOnItsFeetAndPlaysWhatTheControllerReports) {
  Open(R"([{"frame": 60, "axis": "Horizontal", "value": 1},
           {"frame": 100, "axis": "Horizontal", "value": -1},
           {"frame": 130, "axis": "Horizontal", "value": 0},
           {"frame": 162, "button": "Jump", "down": true},
           {"frame": 172, "button": "Jump", "down": false}])");
  session.Frames(55);
  // At rest: idling, the sprite's pivot (its feet) on the capsule's bottom.
  EXPECT_EQ(player->currentState(), "Idle");
  EXPECT_TRUE(Shows("Idle"));
  EXPECT_NEAR(Vec3::Distance(animator->transform().position(), Feet()), 0.0f, 0.01f);
  EXPECT_EQ(Hook().localScale().x, 1);

  session.Frames(35);  // running right
  ASSERT_GT(collider->GetVelocity().x, 1);
  EXPECT_EQ(player->currentState(), "Run");
  EXPECT_TRUE(Shows("Run"));
  EXPECT_EQ(Hook().localScale().x, 1);
  // Interpolated one step behind, never more than a step's travel from the feet.
  EXPECT_LT(Vec3::Distance(animator->transform().position(), Feet()), 0.2f);

  session.Frames(20);  // running left: the same frames, mirrored by the hook
  ASSERT_LT(collider->GetVelocity().x, -1);
  EXPECT_EQ(player->currentState(), "Run");
  EXPECT_TRUE(Shows("Run"));
  EXPECT_EQ(Hook().localScale().x, -1);
  EXPECT_FALSE(renderer->flipX);
  EXPECT_FALSE(renderer->flipY);

  session.Frames(50);  // stopped, still facing left
  EXPECT_EQ(player->currentState(), "Idle");
  EXPECT_EQ(Hook().localScale().x, -1);

  session.Frames(8);  // jumped
  EXPECT_GT(collider->GetVelocity().y, 0);
  const std::string& s = player->currentState();
  EXPECT_TRUE(s == "JumpStraight" || s == "FallUpStraight") << s;
  EXPECT_TRUE(Shows(s));
  session.Frames(60);
  EXPECT_EQ(player->currentState(), "Idle") << "landed again";
}

TEST_F(ShippedCharacter, MovesSmoothlyBetweenFixedSteps) {
  // 60 frames a second over 50 fixed steps a second: some frames run no step at all. The
  // capsule then stands still for a frame, but the drawn character keeps moving.
  Open(R"([{"frame": 30, "axis": "Horizontal", "value": 1}])");
  session.Frames(60);  // up to running speed
  ASSERT_GT(collider->GetVelocity().x, 5);
  int stalledCapsule = 0, stalledSprite = 0, stalledAura = 0;
  float lastCapsule = collider->GetCapsuleTransform().GetPosition().x, lastSprite = Hook().position().x;
  float lastAura = aura->transform().position().x;
  float maxSpriteStep = 0, fastest = 0;
  for (int i = 0; i < 30; ++i) {
    session.Frame();
    // The run meets the crate, which slows it to the push's pace.
    fastest = std::max(fastest, collider->GetVelocity().x);
    float c = collider->GetCapsuleTransform().GetPosition().x, h = Hook().position().x;
    float a = aura->transform().position().x;
    stalledCapsule += c == lastCapsule;
    stalledSprite += h <= lastSprite + 1e-4f;
    stalledAura += a <= lastAura + 1e-4f;
    maxSpriteStep = std::max(maxSpriteStep, h - lastSprite);
    lastCapsule = c;
    lastSprite = h;
    lastAura = a;
  }
  EXPECT_GE(stalledCapsule, 3) << "the fixture needs frames without a fixed step";
  EXPECT_EQ(stalledSprite, 0);
  EXPECT_EQ(stalledAura, 0);
  // Even steps: at most a fixed step's travel in one frame.
  EXPECT_LT(maxSpriteStep, fastest * 0.02f + 0.01f);
}

}  // namespace
}  // namespace bw
