// The shipped follow camera on the shipped character, on a long floor of our own high above
// the levels (the level's rectangle let go): running, the view leads in the direction of
// travel; on a long drop it never loses the character, to the landing. The figures are
// printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "camera/level_camera_bounds.h"
#include "character/character_controller_base.h"
#include "character/controlled_collider.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/physics/physics3d.h"
#include "platform/render/camera.h"
#include "platform/render/vcam.h"
#include "support/headless_run.h"

namespace bw {
namespace {

TEST(CameraFeel, TheViewLeadsARunAndKeepsALongDropOnScreen) {
  RunOptions o = test::HeadlessRun();
  // Run right for three seconds, stop, then a drop of 58 units at frame 400.
  o.inputText = R"([{"frame": 60, "axis": "Horizontal", "value": 1}, {"frame": 240, "axis": "Horizontal", "value": 0},
                    {"frame": 700, "axis": "Horizontal", "value": 0}])";
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  s.Frames(20);
  GameObject* follow = s.scene().Find("Follow Camera");
  GameObject* main = s.scene().Find("Main Camera");
  ASSERT_TRUE(follow && main);
  auto* vcam = follow->GetComponent<VirtualCamera>();
  auto* bounds = follow->GetComponent<LevelCameraBounds>();
  Camera* cam = main->GetComponent<Camera>();
  ASSERT_TRUE(vcam && bounds && cam);
  bounds->SetEnabled(false);
  vcam->useViewBounds = false;
  CharacterControllerBase* c = InSceneLevelManager::Get()->character.get();
  ASSERT_NE(c, nullptr);

  const float top = 300;
  GameObject* floor = s.scene().CreateObject("Test Floor");
  floor->transform().SetPosition({0, top - 0.5f, c->transform().position().z});
  auto* box = floor->AddComponent<BoxCollider>();
  box->size = {400, 1, 4};
  box->RefreshShape();
  const Vec3 start(-150, top + 1.01f, c->transform().position().z);
  c->GetCollider()->SetPosition(start);
  const auto offset = [&] { return main->transform().position() - c->transform().position(); };

  float lead = 0;
  while (s.frame() < 240) {
    s.Frame();
    if (s.frame() >= 200) lead = std::max(lead, offset().x);
  }
  ASSERT_GT(c->transform().position().x, start.x + 15) << "it ran";
  s.Frames(160);
  const float settled = std::fabs(offset().x);

  c->GetCollider()->SetPosition(c->transform().position() + Vec3(0, 58, 0));
  float worst = 0;
  int frames = 0;
  bool landed = false;
  for (; frames < 400 && !landed; ++frames) {
    s.Frame();
    landed = c->GetCollider()->IsGrounded();
    worst = std::max(worst, std::fabs(offset().y) / cam->orthographicSize);
  }
  ASSERT_TRUE(landed);
  ASSERT_LT(c->transform().position().y, top + 2) << "landed on the floor";
  std::printf("camera: lead while running %.2f units (half view %.2f wide), %.2f once stopped\n", lead,
              cam->orthographicSize * cam->aspect(), settled);
  std::printf("camera: a 58-unit drop, the character at most %.2f of the half view height from the centre, "
              "%.2f at the landing\n",
              worst, std::fabs(offset().y) / cam->orthographicSize);
  EXPECT_GT(lead, 1.0f) << "the view is ahead of the running character";
  EXPECT_LT(settled, 0.1f) << "standing still, the lead settles back";
  EXPECT_LT(worst, 0.85f) << "the character stays on screen through the drop";
}

}  // namespace
}  // namespace bw
