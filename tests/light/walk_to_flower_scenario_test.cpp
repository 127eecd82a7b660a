// A whole run of the shipped first level through the real runner: the character's heart
// light wakes the flowers, the trace shows them rise and bloom, and walking on under the
// high platform hides the flower up there until it falls.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "platform/scene/scene_io.h"
#include "platform/diag/trace.h"
#include "support/headless_run.h"

namespace bw {
namespace {

using json = nlohmann::json;

struct LevelRun {
  std::vector<json> lines;
  Vec3 endPos;
};

LevelRun RunLevel1(const std::string& script, int frames) {
  RunOptions o = test::HeadlessRun();
  o.inputText = script;
  o.frames = frames;
  Session s;
  std::string err;
  LevelRun r;
  EXPECT_TRUE(s.Open(o, err)) << err;
  if (!err.empty()) return r;
  s.Frames(frames);
  r.lines = test::TraceLines(s);
  if (GameObject* core = s.scene().FindWithTag("Core")) r.endPos = core->transform().position();
  return r;
}

// The distinct statuses flower i went through, in order.
std::vector<std::string> History(const std::vector<json>& lines, size_t i) {
  std::vector<std::string> out;
  for (const json& l : lines) {
    if (!l.contains("flowers") || l["flowers"].size() <= i) continue;
    std::string st = l["flowers"][i].get<std::string>();
    if (out.empty() || out.back() != st) out.push_back(st);
  }
  return out;
}

bool ShippedCharacterTakesInput() {
  Scene s;
  SceneLoadOptions opt;
  opt.awaken = false;
  LoadSceneFile(std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json", s, opt);
  for (auto& o : s.objects())
    if (o->tag() == "Core")
      for (auto& c : o->components())
        if (std::string(c->typeName()) == "PlayerInput") return true;
  return false;
}

}  // namespace

TEST(WalkToFlowerScenario, TheHeartLightBloomsFlowersAndHidingOneLetsItFall) {
  if (!ShippedCharacterTakesInput()) GTEST_SKIP() << "the shipped character has no PlayerInput yet";
  // Stand at the start for 2.5 s (both near flowers are in sight), then walk right under
  // the high platform, where its flower is out of sight, and wait there.
  const char* script = R"([
    {"frame": 150, "axis": "Horizontal", "value": 1},
    {"frame": 300, "axis": "Horizontal", "value": 0}
  ])";
  LevelRun r = RunLevel1(script, 600);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back().value("level", -1), 0);
  // Flower 1 floats near the start: it wakes, rises and blooms, and stays lit.
  std::vector<std::string> near = History(r.lines, 1);
  ASSERT_GE(near.size(), 3u);
  EXPECT_EQ(near[0], "Sleep");
  EXPECT_EQ(near[1], "Raising");
  EXPECT_EQ(near[2], "Active");
  // Flower 0 on the high platform blooms from the start, then hides above the platform
  // while the character stands below it: it falls for good.
  std::vector<std::string> high = History(r.lines, 0);
  EXPECT_EQ(high, (std::vector<std::string>{"Sleep", "Raising", "Active", "Falling", "Fall"}));
  EXPECT_GT(r.endPos.x, 8.0f);  // the character did walk (from x 2.5 up to the first step)
}

}  // namespace bw
