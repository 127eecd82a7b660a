// The closed-loop route driver on the shipped first level: alternatives that fail leave
// nothing behind, and a route that cannot be played says where and why.
#include "support/route_driver.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scenario_util.h"

namespace bw {
namespace {

using json = nlohmann::json;

TEST(RouteDriver, AFailedAlternativeLeavesNoTraceInTheInputOrThePlay) {
  const std::string scene = scenario::SceneStartingAt(0);
  const json start = json::parse(R"([["stop"], ["wait", 5], ["right"]])");
  // The first alternative runs on and then fails its check; the second stops at x 4.
  json withDetour = start;
  withDetour.push_back(json::parse(R"(["either", [["to", 3], ["jump", 6], ["land"], ["expect", 50]],
                                                 [["to", 4], ["stop"], ["still"]]])"));
  json direct = start;
  for (const json& m : json::parse(R"([["to", 4], ["stop"], ["still"]])")) direct.push_back(m);

  test::RoutePlay a = test::RouteDriver(scene).PlayMoves({{0, withDetour}});
  test::RoutePlay b = test::RouteDriver(scene).PlayMoves({{0, direct}});
  ASSERT_TRUE(a.error.empty()) << a.error;
  ASSERT_TRUE(b.error.empty()) << b.error;
  EXPECT_EQ(a.backtracks, 1);
  EXPECT_EQ(b.backtracks, 0);
  EXPECT_EQ(a.actions, b.actions);
  ASSERT_EQ(a.lines.size(), b.lines.size());
  EXPECT_EQ(a.lines.back(), b.lines.back());
  // Stopped past x 4 of the level, standing.
  double origin = std::nan("");
  const json sceneJson = json::parse(scene);
  for (const json& o : sceneJson.at("objects"))
    if (o.value("id", "") == "level0") origin = o["transform"]["position"][0].get<double>();
  EXPECT_TRUE(a.lines.back().value("grounded", false));
  EXPECT_GE(test::RouteDriver::X(a.lines.back()) - origin, 4 - 0.3);
  EXPECT_NEAR(a.lines.back()["vel"][0].get<double>(), 0, 0.01);
}

TEST(RouteDriver, ARouteThatCannotBePlayedSaysWhereAndWhy) {
  const std::string scene = scenario::SceneStartingAt(0);
  struct Case {
    const char* moves;
    const char* says;
  } cases[] = {
      {R"([["right"], ["to", 3], ["jump", 4], ["land"], ["expect", 50]])", "below 50"},
      {R"([["fly", 3]])", "unknown move [\"fly\",3]"},
      {R"([["stop"], ["to", 3]])", "no x >= "},
      {R"([["wait", "soon"]])", "expected a number, got \"soon\""},
      {R"([["hop", [3, 3.5], 50]])", "no take-off in [3,3.5] lands at height 50"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.moves);
    test::RoutePlay p = test::RouteDriver(scene).PlayMoves({{0, json::parse(k.moves)}});
    EXPECT_NE(p.error.find(k.says), std::string::npos) << p.error;
    if (std::string(k.says).rfind("unknown", 0) != 0 && std::string(k.says).rfind("expected", 0) != 0) {
      EXPECT_NE(p.error.find("level 0, frame "), std::string::npos) << p.error;
    }
  }
}

}  // namespace
}  // namespace bw
