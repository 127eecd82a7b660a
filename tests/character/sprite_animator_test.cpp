// The sprite animator and the render interpolator on a real character.
#include <gtest/gtest.h>

#include "character/fixed_update_render_interpolator.h"
#include "character/sprite_animator.h"
#include "support/character_rig.h"
#include "platform/base/log.h"
#include "platform/render/sprite_anim.h"

namespace bw {
namespace {

// A character with a sprite wired to it as in a level: the hook is the parent that carries
// mirroring and tilt, and the sprite below it holds the animation player and the animator. Tests
// set the animator's fields directly and either run whole frames or call its Update alone.
struct AnimWorld : test::CharacterRig {
  test::Character c;
  GameObject* hook = nullptr;
  GameObject* sprite = nullptr;
  SpriteAnimator* anim = nullptr;
  SpriteAnimationPlayer* player = nullptr;

  explicit AnimWorld(Vec3 at = {0, 1, 0}, bool ground = true, std::vector<std::string> states = {"Idle", "Run", "FallStraight", "JumpStraight", "WallSlide"}) {
    if (ground) Ground(0);
    c = Spawn(test::CharacterSpec::Plain(at));
    hook = scene.CreateObject("Hook");
    sprite = scene.CreateObject("Sprite", &hook->transform());
    // The sprite stays inactive until its references and settings are filled in, so the animator
    // does not start up half wired. Activating it has to remain the last step.
    sprite->SetActive(false);
    sprite->transform().SetLocalPosition({0, 0.3f, 0});
    player = sprite->AddComponent<SpriteAnimationPlayer>();
    // Only the listed states exist in the player, each with a single frame; a test that asks for
    // another name exercises the animator's handling of missing states.
    for (auto& s : states) {
      SpriteAnimationState st;
      st.name = s;
      st.frames = {"f"};
      player->states.push_back(st);
    }
    anim = sprite->AddComponent<SpriteAnimator>();
    anim->m_SpriteAnimator.Reset(player);
    anim->m_SpriteTransformHook.Reset(&hook->transform());
    anim->m_CharacterController.Reset(c.controller);
    anim->m_CapsuleCollider.Reset(c.collider);
    anim->m_MoveSpeedThreshhold = 0.5f;
    anim->m_SpriteInterpolation = SpriteAnimator::SpriteInterpolation::Interpolate;
    sprite->SetActive(true);
  }
  void Frame(float dt = 1.0f / 60) { scene.RunFrame(dt); }
};

TEST(SpriteAnimator, InterpolatesBetweenStepsButShowsATeleportAtOnce) {
  AnimWorld w({0, 5, 0}, false);
  // With collisions off and no ground, the capsule goes where SetPosition puts it.
  w.c.collider->m_CollisionsActive = false;
  w.Frame(0.02f);
  // Move the capsule by code between frames: 0.5 per step is smoothed...
  for (int i = 0; i < 3; ++i) {
    w.c.collider->SetPosition({0.5f * (i + 1), 5, 0});
    w.scene.RunFixedStep();
  }
  // These are the two positions the blend runs between. The blend factor depends on the time since
  // the last step, so the test only asks for a result between the two.
  Vec3 last = w.anim->m_LastFixedUpdatePosition, cur = w.anim->m_CurrentFixedUpdatePosition;
  EXPECT_LT(last.x, cur.x);
  Vec3 mid = w.anim->GetInterpolatedPosition();
  EXPECT_GE(mid.x, last.x);
  EXPECT_LE(mid.x, cur.x);
  // ...a jump of 5 (beyond the limit of 2) is not.
  w.c.collider->SetPosition({20, 5, 0});
  w.scene.RunFixedStep();
  // Both stored positions must be exactly equal after a teleport: whatever the blend factor, the
  // result is then the new place and the sprite never slides across the gap.
  EXPECT_EQ(w.anim->m_LastFixedUpdatePosition.x, w.anim->m_CurrentFixedUpdatePosition.x);
  EXPECT_NEAR(w.anim->GetInterpolatedPosition().x, w.c.collider->GetCapsuleTransform().GetPosition().x, 0.3f);
}

TEST(SpriteAnimator, FacingKeepsTheLastDirectionAndFlipsAtOnceOnReversedInput) {
  AnimWorld w;
  w.Frame();
  w.Move(1);
  // These frames are as long as a fixed step, so 30 of them give the character 0.6 s to get well
  // past the 0.5 threshold.
  for (int i = 0; i < 30; ++i) w.Frame(0.02f);
  ASSERT_GT(w.c.collider->GetVelocity().x, 0.5f);
  EXPECT_EQ(w.hook->transform().localScale().x, 1);
  // Released: it slows below the threshold and keeps facing right.
  w.Move(0);
  for (int i = 0; i < 60; ++i) w.Frame(0.02f);
  EXPECT_LT(std::fabs(w.c.collider->GetVelocity().x), 0.5f);
  EXPECT_EQ(w.hook->transform().localScale().x, 1);
  EXPECT_GT(w.anim->m_LastGoodDirection.x, 0);
  // Pushing left at (nearly) zero speed flips it in the very next frame.
  w.Move(-1);
  // Zeroing the velocity leaves the input as the only thing that can turn the sprite, as the last
  // good direction still points right.
  w.c.collider->m_Velocity = Vec2(0, 0);
  w.c.input->Update();  // the frame's updates: the input samples before the animator
  w.anim->Update();
  EXPECT_EQ(w.hook->transform().localScale().x, -1);
}

TEST(SpriteAnimator, WallContactsMirrorAndTilt) {
  // Against a vertical wall on the right (normal (-1, 0)): not mirrored, facing (1, 0), no tilt.
  AnimWorld w({0, 3, 0}, false);
  // The wall's near face is at 0.77 - 0.5 = 0.27, only 0.02 from the capsule's side at 0.25: close
  // enough for the side probe, yet not overlapping.
  w.Box({0.25f + 0.5f + 0.02f, 3, 0}, {1, 6, 4}, 0, "Wall");
  // The probes are refreshed by hand because no step is run; a step would let the character start
  // to fall.
  w.c.collider->UpdateContextInfo();
  ASSERT_TRUE(w.c.collider->IsPartiallyTouchingWall());
  // Starts out facing away from the wall, so the (1, 0) expected below can only have come from the
  // wall contact.
  w.anim->m_LastGoodDirection = {-1, 0};
  w.anim->m_BlockRotation = true;  // the unsmoothed target
  w.anim->Update();
  EXPECT_EQ(w.hook->transform().localScale().x, 1);
  EXPECT_NEAR(w.anim->m_LastGoodDirection.x, 1, 1e-4f);
  EXPECT_NEAR(w.anim->m_LastGoodDirection.y, 0, 1e-4f);
  EXPECT_NEAR(w.anim->m_LastZRot, 0, 1e-3f);
  // A wall on the left mirrors.
  AnimWorld l({0, 3, 0}, false);
  // The same 0.02 gap on the other side, with the wall's near face at x = -0.27.
  l.Box({-0.25f - 0.5f - 0.02f, 3, 0}, {1, 6, 4}, 0, "Wall");
  l.c.collider->UpdateContextInfo();
  ASSERT_TRUE(l.c.collider->IsPartiallyTouchingWall());
  l.anim->m_BlockRotation = true;
  l.anim->Update();
  EXPECT_EQ(l.hook->transform().localScale().x, -1);
  EXPECT_NEAR(l.anim->m_LastGoodDirection.x, -1, 1e-4f);
}

TEST(SpriteAnimator, TiltApproachesTheGroundSlopeUnlessBlocked) {
  for (bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "blocked" : "free");
    AnimWorld w({0, 3, 0}, false);
    w.Slope(20);
    // The lower sphere's centre is 0.75 below the capsule's, and a sphere of radius 0.25 touches a
    // 20 degree plane through the origin when its centre is 0.25 / cos 20, about 0.266, above it.
    // With the 0.01 gap the capsule's centre ends up at about 1.026.
    w.c.collider->SetPosition({0, 0.75f + 0.25f / std::cos(20 * kDeg2Rad) + 0.01f, 0});
    w.c.collider->UpdateContextInfo();
    ASSERT_TRUE(w.c.collider->IsGrounded());
    w.anim->m_BlockRotation = blocked;
    w.anim->m_LastGoodDirection = {-1, 0};
    w.anim->Update();
    float z = w.hook->transform().eulerAngles().z;
    if (blocked) {
      EXPECT_NEAR(z, 0, 1e-3f);
    } else {
      EXPECT_NEAR(z, 2.0f, 0.05f);  // 10 % of the way to 20 degrees
      // If each update closes a tenth of the remaining angle, 0.9 to the power 200 leaves
      // practically nothing of the 18 degrees still to go.
      for (int i = 0; i < 200; ++i) w.anim->Update();
      EXPECT_NEAR(w.hook->transform().eulerAngles().z, 20, 0.05f);
    }
    EXPECT_EQ(w.hook->transform().localScale().x, -1);  // mirroring applies either way
  }
}

TEST(SpriteAnimator, DanglingFallsBackToIdleAndOffsetsApply) {
  AnimWorld w;
  // Offsets are looked up by state name; Run has one and Idle has none.
  w.anim->m_AnimOffsets = {{"Run", {0.1f, 0.2f, 0}}};
  w.Frame();
  w.anim->StartAnimation("Dangling");
  // The name recorded is that of the fallback actually playing, not the one asked for.
  EXPECT_EQ(w.anim->m_CurrentAnimationName, "Idle");
  EXPECT_EQ(w.player->currentState(), "Idle");
  w.anim->StartAnimation("Run");
  EXPECT_EQ(w.player->currentState(), "Run");
  EXPECT_NEAR(w.sprite->transform().localPosition().x, 0.1f, 1e-5f);
  // The offset is added to the sprite's start height instead of replacing it, so 0.2 here means
  // 0.2 above the usual place.
  EXPECT_NEAR(w.sprite->transform().localPosition().y, w.anim->m_StartHeight + 0.2f, 1e-5f);
  // An unknown state is not recorded, so it is tried again.
  w.anim->StartAnimation("Nope");
  EXPECT_EQ(w.anim->m_CurrentAnimationName, "Run");
}

TEST(SpriteAnimator, APoseSetWhileTheControllerIsOffStaysUntilItIsBackOn) {
  AnimWorld w({0, 5, 0}, true);  // in the air: the controller's own state is a fall
  w.Frame();
  EXPECT_NE(w.player->currentState(), "Idle");
  // A goal holds the character: controller off, idle pose from outside.
  w.c.controller->SetEnabled(false);
  // The pose comes from outside while the controller is off, and ten further frames must not put
  // the fall state back.
  w.anim->StartAnimation("Idle");
  for (int i = 0; i < 10; ++i) w.Frame();
  EXPECT_EQ(w.player->currentState(), "Idle");
  w.c.controller->SetEnabled(true);
  w.Frame();
  EXPECT_EQ(w.player->currentState(), w.c.controller->GetCurrentSpriteState());
  // This needs the character to be still in the air, which is why it starts with its feet 4 units
  // above the ground: a landed one could rightly be idle.
  EXPECT_NE(w.player->currentState(), "Idle");
}

TEST(SpriteAnimator, SwitchesItselfOffWithoutACharacter) {
  // The sink is created before the world so that it is already listening when the frame logs the
  // error.
  CapturingLogSink sink;
  AnimWorld w;
  // The reference is cleared only after the animator has been activated with a full set, so the
  // loss is noticed while running.
  w.anim->m_CharacterController.Reset();
  w.Frame();
  EXPECT_TRUE(sink.Contains(LogLevel::Error, "Sprite animator can't find properly set-up character"));
  EXPECT_FALSE(w.anim->enabled());
}

TEST(FixedUpdateRenderInterpolator, BlendsAndShowsTeleportsAtOnce) {
  test::CharacterRig w;
  GameObject* mover = w.scene.CreateObject("Mover");
  GameObject* vis = w.scene.CreateObject("Visual");
  // Inactive while it is being wired, for the same reason as the sprite in AnimWorld.
  vis->SetActive(false);
  auto* interp = vis->AddComponent<FixedUpdateRenderInterpolator>();
  interp->m_ActualMover.Reset(&mover->transform());
  interp->m_SpriteInterpolation = FixedUpdateRenderInterpolator::SpriteInterpolation::Interpolate;
  vis->SetActive(true);
  w.scene.RunFrame(0.02f);
  mover->transform().SetPosition({0.5f, 0, 0});
  w.scene.RunFixedStep();
  // LateUpdate is what places the visual, so it is called by hand after a lone fixed step.
  interp->LateUpdate();
  EXPECT_GE(vis->transform().position().x, 0);
  EXPECT_LE(vis->transform().position().x, 0.5f);
  mover->transform().SetPosition({5, 0, 0});
  w.scene.RunFixedStep();
  interp->LateUpdate();
  // From 0.5 to 5 is a move of 4.5 in one step, treated as a teleport: the visual must be exactly
  // on the mover, with no blending left.
  EXPECT_EQ(vis->transform().position().x, 5);
}

}  // namespace
}  // namespace bw
