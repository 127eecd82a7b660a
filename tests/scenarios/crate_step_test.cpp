// The first level's crate shoved against the low step, the character on top of it: it
// must stand there grounded, jump, and walk off again, wherever on the crate it stands
// and whether the crate sits flush with the step or leaves a notch beside it.
#include <gtest/gtest.h>

#include <string>

#include "app/runner.h"
#include "character/character_controller_base.h"
#include "character/controlled_collider.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/io/input.h"
#include "support/headless_run.h"

namespace bw {
namespace {

// The step's left face and the floor, in First Steps (assets/levels/maps/01_first_steps.txt).
constexpr float kStepLeft = 14.0f;
constexpr float kCrateHalf = 0.45f;

struct OnTheCrate {
  Session s;
  GameObject* crate = nullptr;
  CharacterControllerBase* character = nullptr;
  bool Open() {
    std::string err;
    if (!s.Open(test::HeadlessRun(), err)) {
      ADD_FAILURE() << err;
      return false;
    }
    s.Frames(5);
    crate = s.scene().Find("Crate");
    character = InSceneLevelManager::Get() ? InSceneLevelManager::Get()->character.get() : nullptr;
    return crate && character;
  }
  Input& in() { return Input::Of(s.scene()); }
  bool Grounded() { return character->GetCollider()->IsGrounded(); }
  Vec3 Pos() { return character->transform().position(); }
};

TEST(CrateStep, ShovedThereByThePlayerTheCrateHoldsAGroundedCharacterThatJumpsAndWalksOff) {
  OnTheCrate g;
  ASSERT_TRUE(g.Open());
  // Shove the crate to the step, then hop onto it straight up, edging towards the step.
  g.in().SetAxis("Horizontal", 1);
  g.s.Frames(150);
  // Still being shoved, it may sit a little inside the step; it settles against it.
  EXPECT_NEAR(g.crate->transform().position().x, kStepLeft - kCrateHalf, 0.15f) << "the crate is at the step";
  g.in().SetAxis("Horizontal", 0.15f);
  g.in().SetButton("Jump", true);
  g.s.Frames(3);
  g.in().SetButton("Jump", false);
  g.s.Frames(60);
  const float top = g.Pos().y;
  ASSERT_GT(top, 3.5f) << "the character stands on the crate";
  // Pressing into the step for two seconds it stays grounded on the crate.
  g.in().SetAxis("Horizontal", 1);
  int grounded = 0;
  for (int f = 0; f < 120; ++f) {
    g.s.Frame();
    grounded += g.Grounded();
  }
  EXPECT_EQ(grounded, 120);
  // A jump leaves the crate and comes back down onto it.
  g.in().SetAxis("Horizontal", 0);
  g.in().SetButton("Jump", true);
  g.s.Frames(8);
  g.in().SetButton("Jump", false);
  EXPECT_GT(g.Pos().y, top + 1.0f) << "the jump was taken";
  g.s.Frames(60);
  EXPECT_TRUE(g.Grounded());
  // And it walks off the back of the crate.
  const float x = g.Pos().x;
  g.in().SetAxis("Horizontal", -1);
  g.s.Frames(40);
  EXPECT_LT(g.Pos().x, x - 1.5f);
}

TEST(CrateStep, FlushOrWithANotchEverySpotOnTheCrateIsGroundAndJumpsWork) {
  struct Case {
    float gap;  // between the crate and the step
    float x;    // where the character comes down, from the step's face
  };
  const Case cases[] = {{0, -0.4f}, {0, -0.25f}, {0, -0.1f}, {0, 0},      {0.1f, -0.2f},
                        {0.1f, 0},  {0.3f, -0.2f}, {0.3f, 0}, {0.5f, -0.3f}, {0.5f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("gap " + std::to_string(c.gap) + " x " + std::to_string(c.x));
    OnTheCrate g;
    ASSERT_TRUE(g.Open());
    g.crate->transform().SetPosition({kStepLeft - kCrateHalf - c.gap, 2.46f, 0});
    g.s.Frames(30);
    g.character->SpawnAndResetAtPosition({kStepLeft + c.x, 4.3f, 0});
    g.s.Frames(30);
    int grounded = 0;
    for (int f = 0; f < 30; ++f) {
      g.s.Frame();
      grounded += g.Grounded();
    }
    EXPECT_EQ(grounded, 30) << "at rest at " << g.Pos().x << ", " << g.Pos().y;
    const float y = g.Pos().y;
    g.in().SetButton("Jump", true);
    g.s.Frames(10);
    g.in().SetButton("Jump", false);
    EXPECT_GT(g.Pos().y, y + 1.0f) << "the jump was taken";
    g.s.Frames(60);
    EXPECT_TRUE(g.Grounded());
  }
}

// Walked off the crate's top towards the step, the capsule (0.5 wide) comes to rest in a
// notch a little narrower than itself, held by the crate's corner and the step's face at
// a slope too steep to count as ground. It must still jump out and walk back.
TEST(CrateStep, WedgedInANotchNarrowerThanTheCapsuleItJumpsAndWalksOut) {
  for (float gap : {0.05f, 0.25f, 0.35f, 0.45f}) {
    SCOPED_TRACE("gap " + std::to_string(gap));
    OnTheCrate g;
    ASSERT_TRUE(g.Open());
    g.crate->transform().SetPosition({kStepLeft - kCrateHalf - gap, 2.46f, 0});
    g.s.Frames(20);
    g.character->SpawnAndResetAtPosition({g.crate->transform().position().x - 0.2f, 4.0f, 0});
    g.s.Frames(20);
    g.in().SetAxis("Horizontal", 1);
    g.s.Frames(120);
    g.in().SetAxis("Horizontal", 0);
    const Vec3 held = g.Pos();
    ASSERT_LT(held.x, kStepLeft) << "still left of the step";
    g.in().SetButton("Jump", true);
    g.s.Frames(10);
    g.in().SetButton("Jump", false);
    EXPECT_GT(g.Pos().y, held.y + 1.0f) << "the jump was taken from " << held.x << ", " << held.y;
    g.in().SetAxis("Horizontal", -1);
    g.s.Frames(60);
    EXPECT_LT(g.Pos().x, held.x - 3.0f) << "it walked back out";
  }
}

}  // namespace
}  // namespace bw
