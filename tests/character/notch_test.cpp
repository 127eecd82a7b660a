// Walking off a box into a notch narrower than the capsule, between it and a slightly
// higher wall (a crate shoved up to the first level's step): the character stays out of
// both, wherever the box stands.
#include <gtest/gtest.h>

#include "abilities/wallground_world.h"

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

}  // namespace
}  // namespace bw
