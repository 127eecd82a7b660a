// The character's effects as a player sees them on the shipped levels, played along their
// routes: the dust of running, jumping and landing and the dash arrow in Low Road, the wall
// dust in Wall Garden, the jetpack's flame and fuel bar in Jet Stream, and the on-screen
// controls after a tap in Low Road. Each must be drawn where the camera sees it:
// the frame differs from the same frame drawn without it. The frames are written to
// $TMPDIR/bloomwick-effects-screenshots to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/render/particles.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "scenario_util.h"
#include "support/route_driver.h"

namespace bw {
namespace {

using namespace scenario;

struct Sighting {
  const char* name;
  std::function<bool(Scene&)> due;
  std::vector<const char*> drawnBy;  // file ids of the objects whose renderers draw it
  int after = 0;                     // frames from when it is due to the shot (a burst spreads)
  int dueAt = -1;
  bool seen = false;
};

int ParticlesOf(Scene& s, const char* id) {
  GameObject* o = s.FindByFileId(id);
  ParticleEmitter* e = o ? o->GetComponent<ParticleEmitter>() : nullptr;
  return e ? e->particleCount() : 0;
}

bool Active(Scene& s, const char* id) {
  GameObject* o = s.FindByFileId(id);
  return o && o->activeInHierarchy();
}

std::filesystem::path ShotDir() {
  auto dir = std::filesystem::temp_directory_path() / "bloomwick-effects-screenshots";
  std::filesystem::create_directories(dir);
  return dir;
}

// Pixels that change by more than a faint step when `drawnBy` is left out of the frame.
int PixelsDrawnBy(Scene& s, Renderer& r, const std::vector<const char*>& drawnBy) {
  std::vector<uint32_t> with, without;
  r.RenderFrame();
  EXPECT_TRUE(r.ReadPixels(with));
  std::vector<RenderComponent*> hidden;
  for (const char* id : drawnBy) {
    GameObject* o = s.FindByFileId(id);
    EXPECT_NE(o, nullptr) << id;
    if (!o) continue;
    for (RenderComponent* c : o->GetComponentsInChildren<RenderComponent>())
      if (c->enabled()) {
        c->SetEnabled(false);
        hidden.push_back(c);
      }
  }
  r.RenderFrame();
  EXPECT_TRUE(r.ReadPixels(without));
  for (RenderComponent* c : hidden) c->SetEnabled(true);
  int changed = 0;
  for (size_t i = 0; i < std::min(with.size(), without.size()); ++i) {
    int most = 0;
    for (int shift : {24, 16, 8}) most = std::max(most, std::abs(int((with[i] >> shift) & 255) - int((without[i] >> shift) & 255)));
    if (most > 12) ++changed;
  }
  return changed;
}

// Plays `level`'s route (settled closed-loop first) in a session that draws, and takes
// each sighting the first frame it is due.
void Watch(int level, std::vector<Sighting>& sightings) {
  test::RoutePlay route = test::RouteDriver(SceneStartingAt(level)).Play({level});
  ASSERT_TRUE(route.error.empty()) << route.error;
  RunOptions o = test::HeadlessRun();
  o.sceneText = SceneStartingAt(level);
  o.inputText = json{{"actions", route.actions}}.dump();
  o.inputPath = "effects-route.json";
  o.screenshotPath = (std::filesystem::temp_directory_path() / "bw_effects_unused.png").string();
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  ASSERT_NE(s.renderer(), nullptr);
  for (int i = 0; i < s.plannedFrames(); ++i) {
    s.Frame();
    for (Sighting& w : sightings) {
      if (w.dueAt < 0 && w.due(s.scene())) w.dueAt = i;
      if (!w.seen && w.dueAt >= 0 && i == w.dueAt + w.after) {
        w.seen = true;
        s.renderer()->RenderFrame();
        EXPECT_TRUE(s.renderer()->SaveScreenshot((ShotDir() / (std::string(w.name) + ".png")).string()));
        EXPECT_GE(PixelsDrawnBy(s.scene(), *s.renderer(), w.drawnBy), 40) << w.name << " is not on screen";
      }
    }
  }
}

TEST(EffectsInPlay, DustJetpackAndDashArrowAreSeenOnTheShippedLevels) {
  const std::vector<std::string> maps = LevelMaps();
  auto indexOf = [&](const std::string& map) {
    for (size_t i = 0; i < maps.size(); ++i)
      if (maps[i] == map) return static_cast<int>(i);
    ADD_FAILURE() << map << " is not a shipped level";
    return 0;
  };
  std::vector<Sighting> lowRoad = {
      {"run_dust", [](Scene& s) { return ParticlesOf(s, "fx.run") >= 6; }, {"fx.run"}},
      {"jump_dust", [](Scene& s) { return ParticlesOf(s, "fx.jump") >= 6; }, {"fx.jump"}, 8},
      {"landing_dust", [](Scene& s) { return ParticlesOf(s, "fx.impact") >= 8; }, {"fx.impact"}, 8},
      {"dash_arrow", [](Scene& s) { return Active(s, "core.dasharrow"); }, {"core.dasharrow"}},
  };
  Watch(indexOf("08_low_road"), lowRoad);
  std::vector<Sighting> wallGarden = {
      {"wall_slide_dust", [](Scene& s) { return ParticlesOf(s, "fx.wall") >= 6; }, {"fx.wall"}, 10},
  };
  Watch(indexOf("07_wall_garden"), wallGarden);
  std::vector<Sighting> jetStream = {
      {"jetpack_flame_and_fuel_bar",
       [](Scene& s) { return ParticlesOf(s, "core.jetpack.flame") >= 10 && Active(s, "fx.bar"); },
       {"core.jetpack", "fx.bar"},
       10},
  };
  Watch(indexOf("06_jet_stream"), jetStream);
  for (auto* list : {&lowRoad, &wallGarden, &jetStream})
    for (const Sighting& w : *list) EXPECT_TRUE(w.seen) << w.name << " never showed along the route";
}

// A tap brings the controls up over a level that has unlocked the ground moves: the stick,
// Jump and the buttons of those moves are drawn over the level.
TEST(EffectsInPlay, ATapShowsTheOnScreenControlsWithTheUnlockedMoves) {
  int lowRoad = -1;
  const std::vector<std::string> maps = LevelMaps();
  for (size_t i = 0; i < maps.size(); ++i)
    if (maps[i] == "08_low_road") lowRoad = static_cast<int>(i);
  ASSERT_GE(lowRoad, 0);
  RunOptions o = test::HeadlessRun();
  o.sceneText = SceneStartingAt(lowRoad);
  o.inputText = json{{"actions",
                      {{{"frame", 20}, {"touch", 3}, {"phase", "Began"}, {"x", 640}, {"y", 420}},
                       {{"frame", 21}, {"touch", 3}, {"phase", "Ended"}, {"x", 640}, {"y", 420}},
                       {{"frame", 120}, {"touch", 4}, {"phase", "Began"}, {"x", 640}, {"y", 700}}}}}
                    .dump();
  o.inputPath = "effects-tap.json";
  o.screenshotPath = (std::filesystem::temp_directory_path() / "bw_effects_unused.png").string();
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  Renderer& r = *s.renderer();
  s.Frames(18);
  r.RenderFrame();
  std::vector<uint32_t> before, after;
  ASSERT_TRUE(r.ReadPixels(before));
  s.Frames(40);
  r.RenderFrame();
  ASSERT_TRUE(r.ReadPixels(after));
  EXPECT_TRUE(r.SaveScreenshot((ShotDir() / "touch_controls.png").string()));
  const int w = UISystem::Of(s.scene()).screenWidth(), h = UISystem::Of(s.scene()).screenHeight();
  for (const char* id : {"touch.stick", "touch.jump", "touch.dash", "touch.crouch", "touch.sprint"}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(Active(s.scene(), id));
    const Rect box = s.scene().FindByFileId(id)->GetComponent<RectTransform>()->ScreenRect();
    int changed = 0, inside = 0;
    for (int y = std::max(0, int(box.y)); y < std::min(h, int(box.y + box.h)); ++y)
      for (int x = std::max(0, int(box.x)); x < std::min(w, int(box.x + box.w)); ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        ++inside;
        if (std::abs(int(after[i] >> 24) - int(before[i] >> 24)) > 12 ||
            std::abs(int((after[i] >> 16) & 255) - int((before[i] >> 16) & 255)) > 12)
          ++changed;
      }
    ASSERT_GT(inside, 400) << "on the screen, big enough for a thumb";
    EXPECT_GT(changed, inside / 4) << "drawn over the level";
  }
}

}  // namespace
}  // namespace bw
