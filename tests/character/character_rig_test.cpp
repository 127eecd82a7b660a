// The test rig itself: the shipped character's settings, every named input element
// published through PlayerInput, modules from templates, and the level pieces.
#include "support/character_rig.h"

#include <gtest/gtest.h>

#include "abilities/ability_module_fields.h"
#include "abilities/grounded_controller_ability_module.h"
#include "input/button_input.h"
#include "input/direction_input.h"

namespace bw {

// Runs while the "Dash" element is held, pushing the character right at `speed`.
class HeldDashProbe : public GroundedControllerAbilityModule {
 public:
  float speed = 6;
  bool IsApplicable() override {
    auto b = GetButtonInput("Dash");
    return b && b->m_IsPressed;
  }
  void FixedUpdateModule() override { m_ControlledCollider->UpdateWithVelocity(Vec2(speed, 0)); }
};
BW_COMPONENT(HeldDashProbe, 0) {
  DescribeAbilityModuleFields(t);
  t.Field("speed", &HeldDashProbe::speed);
}

namespace {

TEST(CharacterRig, TheCharacterHasTheShippedSettingsUnlessAskedOtherwise) {
  nlohmann::json shipped;
  const nlohmann::json core = test::CharacterRig::ShippedCore();
  for (auto& comp : core["components"])
    if (comp["type"] == "GroundedCharacterController") shipped = comp;
  ASSERT_TRUE(shipped.contains("m_JumpVelocity"));
  const GroundedCharacterController codeDefaults;

  test::CharacterRig a;
  a.Ground(0);
  a.Spawn();
  EXPECT_FLOAT_EQ(a.c.controller->m_JumpVelocity, shipped["m_JumpVelocity"].get<float>());
  EXPECT_FLOAT_EQ(a.c.controller->m_WalkForceApplyLimit, shipped["m_WalkForceApplyLimit"].get<float>());
  EXPECT_TRUE(a.c.solver->m_ApplyLastMovementAsVelocity);
  EXPECT_EQ(a.c.object->name(), "Core");
  EXPECT_EQ(a.c.object->layer(), a.scene.LayerFromName("Player"));

  test::CharacterRig b;
  test::CharacterSpec own;
  own.shippedSettings = false;
  own.overrides = {{"GroundedCharacterController", {{"m_Gravity", 41}}}};
  b.Spawn(own);
  EXPECT_FLOAT_EQ(b.c.controller->m_JumpVelocity, codeDefaults.m_JumpVelocity);
  EXPECT_FLOAT_EQ(b.c.controller->m_Gravity, 41);
  EXPECT_FALSE(b.c.solver->m_ApplyLastMovementAsVelocity);
  // The wiring stays whatever the settings.
  EXPECT_EQ(b.c.controller->m_ControlledCollider.get(), b.c.collider);
  EXPECT_EQ(b.c.collider->m_CapsuleMovingColliderSolver.get(), b.c.solver);
  EXPECT_EQ(b.c.controller->GetPlayerInput(), b.c.input);

  // Leaving parts out drops the references to them.
  test::CharacterRig d;
  test::CharacterSpec bare;
  bare.solver = false;
  bare.controller = false;
  d.Spawn(bare);
  EXPECT_EQ(d.c.solver, nullptr);
  EXPECT_EQ(d.c.controller, nullptr);
  EXPECT_EQ(d.c.collider->m_CapsuleMovingColliderSolver.get(), nullptr);
}

TEST(CharacterRig, EveryNamedElementIsPublishedThroughPlayerInput) {
  test::CharacterRig rig;
  rig.Ground(0);
  rig.Spawn();
  // (The controller consumes the press of "Jump", so that one is left to the jump test.)
  for (const char* name : {"Crouch", "Sprint", "Dash", "ClimbRelease", "TeleportEnter"}) {
    SCOPED_TRACE(name);
    auto b = rig.c.input->GetButton(name);
    ASSERT_NE(b, nullptr);
    rig.Press(name);
    rig.Step();
    EXPECT_TRUE(b->m_IsPressed);
    EXPECT_TRUE(b->m_WasJustPressed);
    rig.Step();  // a press lasts one step
    EXPECT_FALSE(b->m_IsPressed);
    EXPECT_TRUE(b->m_WasJustReleased);
    rig.Hold(name);
    rig.Step(3);
    EXPECT_TRUE(b->m_IsPressed);
    EXPECT_FALSE(b->m_WasJustPressed);
    rig.Release(name);
    rig.Step();
    EXPECT_FALSE(b->m_IsPressed);
  }
  for (const char* name : {"Move", "Aim"}) {
    SCOPED_TRACE(name);
    auto d = rig.c.input->GetDirectionInput(name);
    ASSERT_NE(d, nullptr);
    rig.Direction(name, -1, 0.5f);
    rig.Step();
    EXPECT_FLOAT_EQ(d->m_RawInput.x, -1);
    EXPECT_FLOAT_EQ(d->m_RawInput.y, 0.5f);
    rig.Direction(name, 0, 0);
    rig.Step();
    EXPECT_FLOAT_EQ(d->m_RawInput.x, 0);
  }
}

TEST(CharacterRig, AModuleAskingForItsButtonRunsWhileTheButtonIsHeld) {
  test::CharacterRig rig;
  rig.Ground(0);
  rig.Module("HeldDashProbe", {{"m_ModuleName", "Dash"}, {"m_Priority", 3}, {"speed", 5}});
  rig.Spawn({0, 1.01f, 0});
  ASSERT_NE(rig.ModuleNamed("Dash"), nullptr);
  rig.Step(20);  // settle on the ground
  ASSERT_TRUE(rig.Grounded());
  EXPECT_EQ(rig.ModuleName(), "");
  const float x0 = rig.Position().x;
  rig.Hold("Dash");
  rig.Step();
  EXPECT_EQ(rig.ModuleName(), "Dash");  // read in the step the button went down
  rig.Step(9);
  EXPECT_EQ(rig.ModuleName(), "Dash");
  EXPECT_NEAR(rig.Position().x - x0, 10 * 5 * rig.scene.time().fixedDeltaTime, 0.05f);
  EXPECT_NEAR(rig.Velocity().x, 5, 0.01f);
  rig.Release("Dash");
  rig.Step();
  EXPECT_EQ(rig.ModuleName(), "");
}

TEST(CharacterRig, TheShippedCharacterWalksJumpsAndLands) {
  test::CharacterRig rig;
  rig.Ground(0);
  rig.Spawn({0, 1.01f, 0});
  rig.Step(10);
  ASSERT_TRUE(rig.Grounded());
  rig.Move(1);
  rig.Step(60);
  // The walk force stops at the shipped limit: the speed stays within one step's push of it.
  const GroundedCharacterController& g = *rig.c.controller;
  for (int i = 0; i < 10; ++i, rig.Step())
    EXPECT_NEAR(rig.Velocity().x, g.m_WalkForceApplyLimit, g.m_WalkForce * rig.scene.time().fixedDeltaTime);
  EXPECT_TRUE(rig.Grounded());
  rig.Press("Jump");
  rig.Step();
  EXPECT_FALSE(rig.Grounded());
  EXPECT_GT(rig.Velocity().y, 0.9f * rig.c.controller->m_JumpVelocity);
  EXPECT_TRUE(rig.StepUntil([&] { return rig.Grounded(); }, 200));
  EXPECT_NEAR(rig.Position().y, 1.0f, 0.06f);
  EXPECT_FALSE(rig.Overlapping());
}

TEST(CharacterRig, OneWayBoxesSitOnTheirLayerAndTriggersDoNotBlock) {
  test::CharacterRig rig;
  rig.Ground(0);
  GameObject* ledge = rig.OneWayBox({0, 3, 0}, {4, 0.2f, 4}, "Ledge");
  GameObject* zone = rig.Trigger({3, 1, 0}, {1, 2, 4}, "Zone");
  EXPECT_EQ(ledge->layer(), rig.scene.LayerFromName("Ledge"));
  EXPECT_EQ(rig.LayerNamed("Ledge"), ledge->layer());  // the same slot when asked again
  EXPECT_TRUE(zone->GetComponent<BoxCollider>()->isTrigger);
  rig.Spawn({0, 4.2f, 0});
  EXPECT_TRUE(rig.StepUntil([&] { return rig.Grounded(); }, 100));
  EXPECT_NEAR(rig.Position().y, 3.1f + 1.0f, 0.06f);  // standing on the ledge
  test::CharacterRig walk;
  walk.Ground(0);
  walk.Trigger({3, 1, 0}, {1, 2, 4}, "Zone");
  walk.Spawn({0, 1.01f, 0});
  walk.Move(1);
  walk.Step(80);
  EXPECT_GT(walk.Position().x, 5);  // walked through the trigger
}

}  // namespace
}  // namespace bw
