// The first level played by touch alone: the route's moves, found closed-loop with keys,
// are played again as fingers on the shipped on-screen controls (the stick for the
// movement axes, the Jump button), after a first tap that brings the controls up. And the
// door and the portals, which only a button opens or enters, used through the on-screen
// Open and Enter buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "game_flow/in_scene_level_manager.h"
#include "input/touch_controls.h"
#include "level_objects/touch_use_buttons.h"
#include "level_objects/zones/zones.h"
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

// The route is walked with keys up to the move that presses the level's button; there the
// fingers take over: a tap brings the controls up, and a press on the on-screen button
// does what the key would have done.
TEST(TouchPlay, TheDoorOpensAndThePortalTakesTheCharacterByTouch) {
  struct Case {
    const char* map;
    const char* element;  // the button the route presses with a key
    const char* button;   // its on-screen twin
  };
  const Case cases[] = {
      {"11_sway_and_swing", "Interact", "touch.interact"},
      {"12_round_the_bend", "TeleportEnter", "touch.teleport"},
  };
  const std::vector<std::string> maps = LevelMaps();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    const int level = static_cast<int>(std::find(maps.begin(), maps.end(), c.map) - maps.begin());
    ASSERT_LT(level, static_cast<int>(maps.size()));
    const json route = json::parse(ReadFile(SourcePath(std::string("assets/input/routes/") + c.map + ".json")));
    json walk = json::array();
    for (const json& m : route.at("moves")) {
      if (m.size() >= 2 && m[0] == "button" && m[1] == c.element) break;
      walk.push_back(m);
    }
    ASSERT_LT(walk.size(), route.at("moves").size()) << "the route presses " << c.element;
    const std::string sceneText = SceneStartingAt(level);
    test::RoutePlay keys = test::RouteDriver(sceneText).PlayMoves({{level, walk}});
    ASSERT_TRUE(keys.error.empty()) << keys.error;
    ASSERT_FALSE(keys.actions.empty());

    RunOptions o = test::HeadlessRun();
    o.sceneText = sceneText;
    std::string err;
    Pad use;
    {
      Session probe;
      ASSERT_TRUE(probe.Open(o, err)) << err;
      probe.Frame();
      use = PadOf(probe.scene(), c.button);
    }
    ASSERT_GT(use.radius, 20);

    // The keys leave the character standing at the door or in the portal; then the fingers.
    const int tap = keys.actions.back().at("frame").get<int>() + 20, press = tap + 10, lift = press + 4;
    // A first tap at the level start: the controls come up, with nothing in reach yet.
    std::vector<json> actions = {{{"frame", 1}, {"touch", 3}, {"phase", "Began"}, {"x", 640}, {"y", 420}},
                                 {{"frame", 2}, {"touch", 3}, {"phase", "Ended"}, {"x", 640}, {"y", 420}}};
    actions.insert(actions.end(), keys.actions.begin(), keys.actions.end());
    actions.push_back({{"frame", tap}, {"touch", 3}, {"phase", "Began"}, {"x", 640}, {"y", 420}});
    actions.push_back({{"frame", tap + 1}, {"touch", 3}, {"phase", "Ended"}, {"x", 640}, {"y", 420}});
    actions.push_back({{"frame", press}, {"touch", 2}, {"phase", "Began"}, {"x", use.centre.x}, {"y", use.centre.y}});
    actions.push_back({{"frame", lift}, {"touch", 2}, {"phase", "Ended"}, {"x", use.centre.x}, {"y", use.centre.y}});
    o.inputText = json{{"actions", actions}}.dump();
    o.inputPath = std::string("touch-") + c.map + ".json";
    Session s;
    ASSERT_TRUE(s.Open(o, err)) << err;
    GameObject* button = s.scene().FindByFileId(c.button);
    TouchControls* tc = s.scene().FindObjectOfType<TouchControls>();
    TouchUseButtons* uses = s.scene().FindObjectOfType<TouchUseButtons>();
    ASSERT_TRUE(button && tc && uses);
    auto doorOpen = [&] {
      for (AutoDoor* d : s.scene().FindObjectsOfType<AutoDoor>())
        if (d->IsOpen()) return true;
      return false;
    };
    auto where = [&] { return s.recorder()->lines().empty() ? json() : json::parse(s.recorder()->lines().back())["pos"]; };
    bool upAtStart = false, shownEarly = false, shownAtPress = false, openBefore = false, openAfter = false, shownAfter = true;
    json before, after;
    for (int f = 0; f < lift + 40; ++f) {
      s.Frame();
      if (f == 4) upAtStart = tc->shown();
      if (f < tap && button->activeInHierarchy()) shownEarly = true;
      if (f == press - 1) {
        shownAtPress = tc->shown() && button->activeInHierarchy();
        openBefore = doorOpen();
        before = where();
      }
      if (f == lift + 30) {
        openAfter = doorOpen();
        after = where();
        shownAfter = button->activeInHierarchy();
      }
    }
    EXPECT_TRUE(upAtStart);
    EXPECT_FALSE(shownEarly) << "the button shows only with something in reach";
    EXPECT_TRUE(shownAtPress) << "the tap brought the controls up, with the button for what is in reach";
    ASSERT_TRUE(before.is_array() && after.is_array());
    const double moved = std::hypot(after[0].get<double>() - before[0].get<double>(),
                                    after[1].get<double>() - before[1].get<double>(),
                                    after[2].get<double>() - before[2].get<double>());
    if (std::string(c.element) == "Interact") {
      EXPECT_FALSE(openBefore);
      EXPECT_TRUE(openAfter) << "the on-screen Open button opened the door";
      EXPECT_FALSE(shownAfter) << "an open door offers nothing more";
      EXPECT_LT(moved, 0.5) << before.dump() << " " << after.dump();
    } else {
      EXPECT_GT(moved, 3) << "the on-screen Enter button took the character through: " << before.dump() << " to "
                          << after.dump();
      EXPECT_FALSE(shownAfter) << "out of the portal, no Enter button";
      EXPECT_FALSE(uses->InPortal());
    }
  }
}

}  // namespace
}  // namespace bw
