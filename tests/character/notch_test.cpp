// Walking off a box into a notch narrower than the capsule, between it and a slightly
// higher wall (a crate shoved up to the first level's step): the character stays out of
// both, wherever the box stands.
#include <gtest/gtest.h>

#include "abilities/wallground_world.h"
#include "support/character_rig.h"

namespace bw {
namespace {

TEST(NarrowNotch, WalkingOffABoxBesideAHigherWallNeverEndsInsideEither) {
  for (float box = 13.0f; box < 13.5f; box += 0.05f) {
    test::WallGroundWorld w;
    w.Floor(2);
    w.Box({15.5f, 1.5f, 0}, {3, 3, 4}, nullptr, "Step");       // top at 3, left face at 14
    w.Box({box, 2.45f, 0}, {0.9f, 0.9f, 4}, nullptr, "Crate");  // top at 2.9
    w.Character({box - 0.3f, 3.9f, 0}, {});
    w.Move(1, 0);
    for (int i = 0; i < 60; ++i) {
      w.Step();
      ASSERT_FALSE(w.Overlapping(0.02f)) << "box at " << box << ", step " << i;
    }
    EXPECT_LT(w.Pos().x, 14.0f) << "box at " << box << ": not through the step";
  }
}

// Resting on the crate's corner and against the step's corner, with no ability that
// could lift it out, the character stands there and jumps; two plain walls either side of
// a falling character hold nothing up.
TEST(NarrowNotch, TwoCornersThatHoldTheCapsuleUpTogetherAreGroundToJumpFrom) {
  struct Case {
    const char* name;
    float gap;     // between the crate's right face and the step's left face
    bool walls;    // two full-height walls instead of the crate and the step
    bool grounded;
  };
  for (const Case& k : {Case{"notch 0.40", 0.40f, false, true}, Case{"notch 0.45", 0.45f, false, true},
                        Case{"shaft", 0.52f, true, false}}) {
    SCOPED_TRACE(k.name);
    test::CharacterRig rig;
    const float left = 14.0f - k.gap;
    if (k.walls) {
      rig.Ground(-30);  // far below: the walls alone would have to hold it
      rig.Box({left - 1, 6, 0}, {2, 10, 4}, 0, "Left Wall");
      rig.Box({15, 6, 0}, {2, 10, 4}, 0, "Right Wall");
      rig.Spawn({left + k.gap / 2, 8, 0});
      rig.Step(10);
    } else {
      rig.Ground(2);
      rig.Box({15.5f, 2.5f, 0}, {3, 1, 4}, 0, "Step");            // top at 3, left face at 14
      rig.Box({left - 0.45f, 2.45f, 0}, {0.9f, 0.9f, 4}, 0, "Crate");  // top at 2.9
      rig.Spawn({left + k.gap / 2, 4.5f, 0});
      rig.Step(40);
    }
    EXPECT_FALSE(rig.Overlapping(0.02f));
    EXPECT_EQ(rig.Grounded(), k.grounded) << "at " << rig.Position().x << ", " << rig.Position().y;
    if (!k.grounded) continue;
    const float y = rig.Position().y;
    rig.Hold("Jump");
    rig.Step(10);
    EXPECT_GT(rig.Position().y, y + 1.0f) << "the jump was taken";
  }
}

}  // namespace
}  // namespace bw
