// The first level played by touch alone: the route's moves, found closed-loop with keys,
// are played again as fingers on the shipped on-screen controls (the stick for the
// movement axes, the Jump button), after a first tap that brings the controls up.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "game_flow/in_scene_level_manager.h"
#include "input/touch_controls.h"
#include "platform/ui/fixed_joystick.h"
#include "platform/ui/ui.h"
#include "scenario_util.h"
#include "support/route_driver.h"

namespace bw {
namespace {

using namespace scenario;

struct Pad {
  Vec2 centre;  // screen pixels, origin bottom-left
  float radius;
};

Pad PadOf(Scene& scene, const char* name) {
  GameObject* o = scene.FindByFileId(name);
  EXPECT_TRUE(o) << name;
  if (!o) return {};
  const int h = UISystem::Of(scene).screenHeight();
  const Rect r = o->GetComponent<RectTransform>()->ScreenRect();
  return {{r.x + r.w * 0.5f, h - (r.y + r.h * 0.5f)}, std::min(r.w, r.h) * 0.5f};
}

// Keys-and-axes actions turned into touches: finger 1 on the stick, finger 2 on Jump.
std::vector<json> AsTouches(const std::vector<json>& actions, Pad stick, Pad jump, int shift, std::string& error) {
  std::vector<json> out;
  // The first tap, on empty screen, shows the controls.
  out.push_back({{"frame", 0}, {"touch", 3}, {"phase", "Began"}, {"x", 640}, {"y", 420}});
  out.push_back({{"frame", 1}, {"touch", 3}, {"phase", "Ended"}, {"x", 640}, {"y", 420}});
  Vec2 axes;
  bool stickDown = false;
  for (const json& a : actions) {
    const int frame = a.at("frame").get<int>() + shift;
    if (a.contains("axis")) {
      const std::string axis = a["axis"];
      const float v = a["value"];
      if (axis == "Horizontal") axes.x = v;
      else if (axis == "Vertical") axes.y = v;
      else error += "axis " + axis + " has no on-screen control; ";
      if (v != 0 && std::fabs(v) < 0.25f) error += "axis value under the stick's dead zone; ";
      const Vec2 at = stick.centre + Vec2(axes.x, axes.y) * stick.radius;
      const bool rest = axes.x == 0 && axes.y == 0;
      const char* phase = rest ? "Ended" : (stickDown ? "Moved" : "Began");
      out.push_back({{"frame", frame}, {"touch", 1}, {"phase", phase}, {"x", at.x}, {"y", at.y}});
      stickDown = !rest;
    } else if (a.contains("button") && a["button"] == "Jump") {
      // A key is sampled in the frame update, after that frame's fixed steps; an on-screen
      // button is pressed when the frame begins, before them. One frame later, the press
      // reaches the character on the same step as the key did.
      const bool down = a["down"];
      out.push_back({{"frame", frame + 1}, {"touch", 2}, {"phase", down ? "Began" : "Ended"}, {"x", jump.centre.x},
                     {"y", jump.centre.y}});
    } else {
      error += "no on-screen control for " + a.dump() + "; ";
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const json& a, const json& b) { return a["frame"] < b["frame"]; });
  // The script ends one second past its last action; the goal's sequence takes longer.
  // A last touch that changes nothing keeps the run going.
  const int end = out.back()["frame"].get<int>() + 600;
  out.push_back({{"frame", end}, {"touch", 4}, {"phase", "Began"}, {"x", 640}, {"y", 700}});
  return out;
}

TEST(TouchPlay, TheFirstLevelIsPlayedToItsGoalByTouchAlone) {
  // The route, settled with keys and axes.
  test::RoutePlay keys = test::RouteDriver(SceneStartingAt(0)).Play({0});
  ASSERT_TRUE(keys.error.empty()) << keys.error;
  ASSERT_FALSE(keys.actions.empty());

  // Where the shipped controls sit on the headless screen (a session of its own, closed
  // before the touch run: the level manager and its events are one per process).
  RunOptions o = test::HeadlessRun();
  o.sceneText = SceneStartingAt(0);
  std::string err;
  Pad stick, jump;
  {
    Session probe;
    ASSERT_TRUE(probe.Open(o, err)) << err;
    probe.Frame();
    stick = PadOf(probe.scene(), "touch.stick");
    jump = PadOf(probe.scene(), "touch.jump");
    TouchControls* idle = probe.scene().FindObjectOfType<TouchControls>();
    ASSERT_TRUE(idle);
    EXPECT_FALSE(idle->shown()) << "no touch yet: the controls stay hidden";
  }
  ASSERT_GT(stick.radius, 20);
  ASSERT_GT(jump.radius, 20);

  int first = keys.actions.front().at("frame").get<int>();
  const int shift = std::max(0, 3 - first);
  std::string convert;
  const std::vector<json> touches = AsTouches(keys.actions, stick, jump, shift, convert);
  ASSERT_TRUE(convert.empty()) << convert;
  for (const json& a : touches) ASSERT_TRUE(a.contains("touch")) << a.dump();

  o.inputText = json{{"actions", touches}}.dump();
  o.inputPath = "touch-first-steps.json";
  Session s;
  ASSERT_TRUE(s.Open(o, err)) << err;
  TouchControls* tc = s.scene().FindObjectOfType<TouchControls>();
  ASSERT_TRUE(tc);
  // The stick stays held to the right after the last action, as the keys did: run on
  // until the goal has taken play on.
  bool shownLater = false;
  int after = -1;  // frames run since the next level came
  for (int i = 0; i < s.plannedFrames() && after < 30; ++i) {
    s.Frame();
    if (i == 2) shownLater = tc->shown();
    if (after >= 0 || (InSceneLevelManager::Get() && InSceneLevelManager::Get()->GetCurrentLevelIndex() == 1)) ++after;
  }
  EXPECT_TRUE(shownLater) << "shown after the first tap";
  const std::vector<json> lines = test::TraceLines(s);
  ASSERT_FALSE(lines.empty());
  // Step for step the same play as with the keys, up to the next level.
  for (size_t i = 0; i < std::min(lines.size(), keys.lines.size()); ++i)
    if (lines[i]["pos"] != keys.lines[i]["pos"] || lines[i]["flowers"] != keys.lines[i]["flowers"]) {
      ADD_FAILURE() << "first difference at step " << i << "\n keys  " << keys.lines[i].dump() << "\n touch "
                    << lines[i].dump();
      break;
    }
  bool reachedNext = false;
  std::vector<std::string> inLevel;
  for (const Event& e : Events(lines)) {
    if (e.level == 0) inLevel.push_back(e.name);
    if (e.level == 1 && e.name == "OnCutSceneStart") reachedNext = true;
  }
  EXPECT_EQ(inLevel, std::vector<std::string>{"OnLevelStart"}) << "no restart on the way";
  EXPECT_TRUE(reachedNext) << "the goal took play on to the next level; last line " << lines.back().dump();
}

}  // namespace
}  // namespace bw
