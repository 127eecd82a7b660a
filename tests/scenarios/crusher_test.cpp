// The Climb's crusher coming down on a character who stands under it: the level restarts
// as the crusher reaches the head, not after it has sunk into it. (The shipped squish time
// used to let it pass about 0.8 units through the head, for a fifth of a second.)
#include <gtest/gtest.h>

#include <cmath>

#include "character/character_controller_base.h"
#include "character/controlled_capsule_collider.h"
#include "game_flow/in_scene_level_manager.h"
#include "scenario_util.h"
#include "support/headless_run.h"

namespace bw {
namespace {

TEST(Crusher, TheLevelRestartsBeforeTheCrusherSinksIntoTheHead) {
  RunOptions o = test::HeadlessRun();
  o.sceneText = scenario::SceneStartingAt(1);
  o.scenePath = "the-climb";
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  s.Frames(10);
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  ASSERT_EQ(lm->GetCurrentLevelIndex(), 1);
  GameObject* crusher = s.scene().Find("Crusher");
  ASSERT_NE(crusher, nullptr);
  auto* col = dynamic_cast<ControlledCapsuleCollider*>(lm->character->GetCollider());
  ASSERT_NE(col, nullptr);
  const Vec3 start = col->GetCapsuleTransform().GetPosition();
  // Under the crusher, on the same floor as the start.
  const float cx = crusher->transform().position().x;
  col->SetPosition({cx, start.y, start.z});
  float deepest = 0;
  bool restarted = false;
  for (int i = 0; i < 400 && !restarted; ++i) {
    s.Frame();
    const Vec3 p = col->GetCapsuleTransform().GetPosition();
    if (std::fabs(p.x - cx) > 3) {
      restarted = true;  // back at the start
      break;
    }
    const float head = p.y + col->GetCapsuleTransform().GetLength() * 0.5f;
    const float underside = crusher->transform().position().y - 0.5f;
    deepest = std::max(deepest, head - underside);
  }
  ASSERT_TRUE(restarted) << "the crusher squishes the character and the level starts over";
  EXPECT_LT(deepest, 0.25f) << "the crusher sank this far into the character before the restart";
}

}  // namespace
}  // namespace bw
