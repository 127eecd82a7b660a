// The level generator and the shipped scene it writes: the committed scene never drifts
// from its sources, loads without errors, and the generator merges and reports properly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "game_flow/final_flower.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "level_objects/movers/movers.h"
#include "platform/physics/physics3d.h"
#include "platform/render/light2d.h"
#include "platform/render/vcam.h"
#include "platform/scene/scene_io.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Opened as binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string and no error, so a caller that compares two files has to check that they are not
// empty.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// status is the generator's exit code, or -1 when it did not exit normally. The tests expect 0 for
// success and 2 for sources with errors, whose report is in err.
struct GenResult {
  int status;
  std::string err;
};

// The interpreter behind "python3", asked once: a version manager's wrapper script in
// front of it costs several times the generator's own run on every call.
const std::string& Python() {
  static const std::string path = [] {
    std::string p;
    if (FILE* f = ::popen("python3 -c 'import sys; print(sys.executable)' 2>/dev/null", "r")) {
      char buf[4096];
      // fgets keeps the newline that print adds. It is trimmed below, since with it the path would
      // fail the exists check.
      if (std::fgets(buf, sizeof buf, f)) p = buf;
      ::pclose(f);
    }
    while (!p.empty() && (p.back() == '\n' || p.back() == '\r')) p.pop_back();
    // An empty answer or a path that is not there falls back to the bare name, which leaves the
    // search to the shell's PATH.
    return p.empty() || !fs::exists(p) ? std::string("python3") : p;
  }();
  return path;
}

// Runs tools/levelgen.py over `root` (the project by default) into `out`.
GenResult Generate(const fs::path& root, const fs::path& out) {
  // The tool is taken from the real project whatever root is, so a temporary project needs no copy
  // of it.
  const fs::path tool = fs::path(BW_SOURCE_DIR) / "tools" / "levelgen.py";
  // Standard error goes to a file beside the output, since std::system gives back a status and no
  // text.
  const fs::path errFile = out.string() + ".err";
  std::string cmd = "\"" + Python() + "\" \"" + tool.string() + "\" --root \"" + root.string() + "\" --out \"" +
                    out.string() + "\" 2> \"" + errFile.string() + "\"";
  int rc = std::system(cmd.c_str());
  // std::system returns a wait status and not the exit code. WEXITSTATUS takes the code out of it,
  // which has a meaning only after a normal exit.
  GenResult r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(errFile)};
  return r;
}

fs::path TempDir(const char* name) {
  // The process id keeps test processes that run side by side out of each other's folders. Within
  // one process the same name gives the same folder, emptied again on each call, so a loop of
  // cases starts clean, but two projects in use at once need different names.
  fs::path d = fs::temp_directory_path() / ("bw_levelgen_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

TEST(LevelGenerator, TheCommittedSceneMatchesItsSources) {
  const fs::path out = TempDir("shipped") / "game.json";
  GenResult g = Generate(BW_SOURCE_DIR, out);
  ASSERT_EQ(g.status, 0) << g.err;
  const std::string fresh = ReadFile(out), committed = ReadFile(fs::path(BW_SOURCE_DIR) / "assets/scenes/game.json");
  // ReadFile gives an empty string for an absent file, so this separates a missing scene from an
  // outdated one.
  ASSERT_FALSE(committed.empty());
  // Compared with == inside EXPECT_TRUE so that a difference prints the message below and not two
  // whole scenes.
  EXPECT_TRUE(fresh == committed)
      << "assets/scenes/game.json is out of date with assets/levels/: run python3 tools/levelgen.py";
}

TEST(LevelGenerator, TheShippedSceneLoadsAndHasItsLevels) {
  Scene scene;
  SceneLoadResult res = LoadSceneFile(std::string(BW_SOURCE_DIR) + "/assets/scenes/game.json", scene);
  ASSERT_TRUE(res.ok()) << res.Report();
  auto* manager = scene.FindObjectOfType<InSceneLevelManager>();
  ASSERT_NE(manager, nullptr);
  ASSERT_GE(manager->GetTotalLevelCount(), 3) << "two ordinary levels and a final one at least";
  std::vector<Color> colors;
  for (auto& l : manager->m_Levels) {
    ASSERT_TRUE(l);
    ASSERT_TRUE(l->m_StartPoint) << l->name();
    // Each level is compared with the ones before it, and its own colour is added afterwards, so
    // any two levels that share a colour are found.
    for (const Color& c : colors) EXPECT_FALSE(c == l->MainLightColor) << l->name() << " shares a light colour";
    colors.push_back(l->MainLightColor);
  }
  EXPECT_EQ(scene.FindObjectsOfType<InSceneLevel>().size(), manager->m_Levels.size()) << "every level is in play";
  EXPECT_TRUE(manager->mainLight2D && manager->mainLight2DSub && manager->mainLight2DHalf);
  EXPECT_TRUE(manager->m_Camera);
  GameObject* cam = scene.FindWithTag("MainCamera");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(&cam->transform(), manager->m_Camera.get());
}

// A project of its own: one map, the level flow's legend, and whatever a case adds.
struct MiniProject {
  fs::path root;
  explicit MiniProject(const char* name) : root(TempDir(name)) {
    // The shipped legend is copied, so "#", "S" and its other glyphs mean the same here as in the
    // game. A change to that file can therefore move the positions these tests expect.
    const fs::path src = fs::path(BW_SOURCE_DIR) / "assets/levels/legend/level.json";
    WriteFile(root / "assets/levels/legend/level.json", ReadFile(src));
    Config({"box"});
  }
  void Config(const std::vector<std::string>& levels) {
    // game.json names the maps by file name without the extension. Their order gives the levels
    // their numbers, as in the ids level0 and level1.
    json cfg = {{"settings", {{"layers", {{"8", "PlayerWall"}}}}}, {"levels", levels}};
    WriteFile(root / "assets/levels/game.json", cfg.dump());
  }
  void Map(const std::string& file, const std::string& text) { WriteFile(root / "assets/levels/maps" / (file + ".txt"), text); }
  void Legend(const std::string& file, const std::string& text) {
    WriteFile(root / "assets/levels/legend" / (file + ".json"), text);
  }
  GenResult Run(json* scene = nullptr) {
    GenResult g = Generate(root, root / "out.json");
    // The scene is parsed only after a successful run. After a failure *scene keeps its old value,
    // so a test has to check the status first.
    if (scene && g.status == 0) *scene = json::parse(ReadFile(root / "out.json"));
    return g;
  }
};

TEST(LevelGenerator, SolidCellsMergeIntoFewBoxes) {
  MiniProject p("merge");
  // The first line of a map is its top and y counts up from the bottom row, so of these four rows
  // row 0 covers y 3 to 4, and "S", in row 1, stands in y 2 to 3. Column 0 begins at x 0.
  p.Map("box",
        "name: Box\n"
        "map:\n"
        "#####\n"
        "#S..#\n"
        "#..##\n"
        "#####\n");
  json scene;
  GenResult g = p.Run(&scene);
  ASSERT_EQ(g.status, 0) << g.err;
  ASSERT_EQ(scene["objects"].size(), 1u);
  const json& level = scene["objects"][0];
  EXPECT_EQ(level["name"], "Box");
  // Greedy: the top row (5x1), the left and right columns below it (1x3 each), the step
  // grown down into the bottom row (1x2), and what is left of the bottom row (2x1).
  std::vector<std::vector<double>> boxes;  // centre x, centre y, w, h
  for (const json& ch : level["children"]) {
    if (ch["name"] != "Wall") continue;
    // The collider is read as the second component, so the check relies on the order in the
    // legend's wall template.
    const json& size = ch["components"][1]["size"];
    boxes.push_back({ch["transform"]["position"][0].get<double>(), ch["transform"]["position"][1].get<double>(),
                     size[0].get<double>(), size[1].get<double>()});
  }
  // The left column, for example, covers rows 1 to 3 and so y 0 to 3, which gives the centre 0.5,
  // 1.5 and the size 1 by 3. The comparison includes the order of the boxes, and exact equality
  // works because halves and whole numbers are exact as doubles.
  const std::vector<std::vector<double>> expected = {
      {2.5, 3.5, 5, 1}, {0.5, 1.5, 1, 3}, {4.5, 1.5, 1, 3}, {3.5, 1, 1, 2}, {2, 0.5, 2, 1}};
  EXPECT_EQ(boxes, expected);
  // The start comes before the walls among the children. Its id is the level's id with a fixed
  // suffix, so other objects can refer to it without knowing where the map puts it.
  const json& start = level["children"][0];
  EXPECT_EQ(start["id"], "level0.start");
  EXPECT_DOUBLE_EQ(start["transform"]["position"][0].get<double>(), 1.5);
  EXPECT_DOUBLE_EQ(start["transform"]["position"][1].get<double>(), 2 + 1.25) << "stands on the floor below";
}

TEST(LevelGenerator, LegendsOverlaysObjectsAndTemplatesComeTogether) {
  MiniProject p("overlay");
  p.Config({"a", "b"});
  p.Map("a", "name: Alpha\nmainLight: #ff0000\ncanSplit: true\nmap:\nS.L\n###\n");
  p.Map("b", "name: Beta\nmap:\nS..\n###\n");
  // "$cell" stands for the size of a cell and comes out as 1. An id that begins with "~" is local:
  // it becomes the id of the placed object with the rest added, so two lamps do not clash.
  WriteFile(p.root / "assets/levels/legend/extra.json", R"({"glyphs": {"L": {"name": "Lamp", "object": {
      "components": [{"type": "Light2D", "range": "$cell"}],
      "children": [{"id": "~glow", "name": "Glow"}]}}}})");
  // A "cell" is a column and a row from the top and is turned into the cell's centre: column 2 of
  // row 0 in a two-row map is 2.5, 1.5. An "at" is a position within the level and is kept as it
  // is.
  WriteFile(p.root / "assets/levels/overlays/extra.json", R"({"levels": {"Beta": [
      {"cell": [2, 0], "glyph": "L"},
      {"at": [1, 4], "object": {"name": "Marker"}}]}})");
  // "$levels" expands to one reference per level in list order, a "?" before an id makes the
  // reference optional, and "$start:" finds the start point of a level by the level's name.
  WriteFile(p.root / "assets/levels/objects/manager.json", R"({"objects": [{"id": "m", "name": "Manager",
      "components": [{"type": "InSceneLevelManager", "m_Levels": "$levels",
                      "character": {"ref": "?core", "component": "CharacterControllerBase"},
                      "m_Camera": {"ref": "$start:Beta"}}]}],
      "settings": {"tags": ["Lamp"]}})");
  WriteFile(p.root / "assets/levels/templates/fx.json", R"({"templates": {"Spark": {"name": "Spark"}}})");
  json scene;
  GenResult g = p.Run(&scene);
  ASSERT_EQ(g.status, 0) << g.err;
  const json& objs = scene["objects"];
  // The objects of the objects folder come first and the levels after them, which is why the two
  // levels are found at 1 and 2 below.
  ASSERT_EQ(objs.size(), 3u);
  EXPECT_EQ(objs[0]["name"], "Manager");
  const json& mc = objs[0]["components"][0];
  EXPECT_EQ(mc["m_Levels"], json::parse(R"([{"ref": "level0", "component": "InSceneLevel"},
                                            {"ref": "level1", "component": "InSceneLevel"}])"));
  EXPECT_TRUE(mc["character"].is_null()) << "an optional reference to a missing object is left out";
  EXPECT_EQ(mc["m_Camera"], json::parse(R"({"ref": "level1.start"})"));
  EXPECT_EQ(scene["settings"]["tags"], json::parse(R"(["Lamp"])"));
  EXPECT_EQ(scene["templates"]["Spark"]["name"], "Spark");
  const json& alpha = objs[1];
  EXPECT_EQ(alpha["components"][0]["MainLightColor"], "#ff0000");
  EXPECT_EQ(alpha["components"][0]["canSplit"], true);
  // Level b is laid out after level a (3 cells wide) and the default gap of 12.
  EXPECT_EQ(objs[2]["transform"]["position"][0], 15);
  const json* lamp = nullptr;
  const json* marker = nullptr;
  for (const json& ch : objs[2]["children"]) {
    if (ch["name"] == "Lamp") lamp = &ch;
    if (ch["name"] == "Marker") marker = &ch;
  }
  ASSERT_TRUE(lamp && marker);
  EXPECT_EQ((*lamp)["id"], "level1.lamp0");
  EXPECT_EQ((*lamp)["children"][0]["id"], "level1.lamp0.glow") << "local ids are per copy";
  EXPECT_EQ((*lamp)["components"][0]["range"], 1);
  EXPECT_EQ((*lamp)["transform"]["position"], json::parse("[2.5, 1.5]"));
  EXPECT_EQ((*marker)["transform"]["position"], json::parse("[1, 4]"));

  // And the result is a scene the loader takes.
  Scene s;
  SceneLoadResult res = LoadSceneText(ReadFile(p.root / "out.json"), "out.json", s, {false});
  EXPECT_TRUE(res.ok()) << res.Report();
}

TEST(LevelGenerator, BadSourcesAreReportedWithFileAndLine) {
  struct Case {
    const char* what;
    const char* map;
    const char* overlay;  // or null
    const char* error;
  };
  const Case cases[] = {
      {"unknown glyph", "name: A\nmap:\nS.K\n###\n", nullptr, "assets/levels/maps/a.txt:3: column 3: glyph \"K\" is in no legend file"},
      {"no start", "name: A\nmap:\n...\n###\n", nullptr, "assets/levels/maps/a.txt: the map has no start point"},
      {"two starts", "name: A\nmap:\nS.S\n###\n", nullptr, "a second start point"},
      {"bad colour", "name: A\nbackground: red\nmap:\nS\n#\n", nullptr, "a.txt:2: expected a colour"},
      {"unknown header", "name: A\ncolour: #ffffff\nmap:\nS\n#\n", nullptr, "a.txt:2: unknown header key \"colour\""},
      {"a header key that would do nothing", "name: A\ndepth: 3\nmap:\nS\n#\n", nullptr,
       "a.txt:2: unknown header key \"depth\""},
      {"no map", "name: A\n", nullptr, "no \"map:\" line"},
      {"overlay to a missing level", "name: A\nmap:\nS\n#\n", R"({"levels": {"Nope": []}})", "no level named \"Nope\""},
      {"overlay without a position", "name: A\nmap:\nS\n#\n", R"({"levels": {"A": [{"object": {}}]}})",
       "give exactly one of \"at\""},
      {"broken overlay JSON", "name: A\nmap:\nS\n#\n", "{\"levels\": ", "overlays/bad.json:1: malformed JSON"},
  };
  for (const Case& c : cases) {
    MiniProject p("errors");
    p.Config({"a"});
    p.Map("a", c.map);
    if (c.overlay) WriteFile(p.root / "assets/levels/overlays/bad.json", c.overlay);
    GenResult g = p.Run();
    // 2 is the exit code of a reported error. An uncaught Python exception exits with 1, so a
    // crash that happens to print the right words still fails here.
    EXPECT_EQ(g.status, 2) << c.what;
    EXPECT_NE(g.err.find(c.error), std::string::npos) << c.what << ": " << g.err;
  }
}

TEST(LevelGenerator, ABrokenLevelListIsReportedWithItsFile) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"levels": ["../a"]})", "game.json: \"levels\": \"../a\" is not a map's file name"},
      {R"({"levels": ["a", "a"]})", "game.json: \"levels\": \"a\" is listed twice"},
      {R"({"levels": ["a"], "levelGap": "wide"})", "game.json: \"levelGap\" is a number"},
      {R"({"levels": ["a"], "settings": {"layers": ["Default"]}})", "game.json: \"settings\" is an object whose"},
      {R"({"levels": ["a"], "settings": {"layers": {"wall": "PlayerWall"}}})", "game.json: settings.layers is"},
      {R"({"levels": ["a"], "level": {"components": {}}})", "game.json: \"level\" is {\"components\": [...]}"},
  };
  for (const auto& [config, error] : cases) {
    MiniProject p("config_errors");
    // The map is a good one, so the level list written over the default game.json is the one
    // source with an error.
    p.Map("a", "name: A\nmap:\nS\n#\n");
    WriteFile(p.root / "assets/levels/game.json", config);
    GenResult g = p.Run();
    EXPECT_EQ(g.status, 2) << config;
    EXPECT_NE(g.err.find(error), std::string::npos) << config << ": " << g.err;
  }
}

// Flowers are plants: each stands on the ground directly below its cell, so a map can
// never again draw one with its stem ending in the air.
struct FlowerProject : MiniProject {
  explicit FlowerProject(const char* name) : MiniProject(name) {
    // The flower and its parts come from shipped legends, so it is the game's own flower that is
    // measured below and not a copy made for the test.
    for (const char* legend : {"light.json", "ui.json"})
      WriteFile(root / "assets/levels/legend" / legend,
                ReadFile(fs::path(BW_SOURCE_DIR) / "assets/levels/legend" / legend));
    Config({"a"});
  }
};

TEST(LevelGenerator, AFlowerStandsWithItsStemOnTheGroundBelowIt) {
  FlowerProject p("flower_ground");
  p.Map("a",
        "name: A\n"
        "map:\n"
        "#######\n"
        "#..F..#\n"
        "#.===.#\n"
        "#S...F#\n"
        "#######\n");
  json scene;
  GenResult g = p.Run(&scene);
  ASSERT_EQ(g.status, 0) << g.err;
  // The stem's foot (its pivot) is where the flower meets the ground: the top of the
  // floor under the lower flower (y 1), the top of the thin platform under the upper one
  // (its cell's top, y 3).
  std::vector<std::pair<double, double>> feet;  // x, y of each stem's foot
  for (const json& ch : scene["objects"][0]["children"]) {
    if (ch["name"] != "Flower") continue;
    const json* stem = nullptr;
    for (const json& part : ch["children"])
      if (part["name"] == "Stem") stem = &part;
    ASSERT_NE(stem, nullptr);
    // The stem's position is relative to its flower, so the two are added. Flowers come out in the
    // map's reading order, which puts the upper one first.
    feet.emplace_back(ch["transform"]["position"][0].get<double>() + (*stem)["transform"]["position"][0].get<double>(),
                      ch["transform"]["position"][1].get<double>() + (*stem)["transform"]["position"][1].get<double>());
  }
  ASSERT_EQ(feet.size(), 2u);
  EXPECT_DOUBLE_EQ(feet[0].first, 3.5);
  EXPECT_NEAR(feet[0].second, 3.0, 1e-9);
  EXPECT_DOUBLE_EQ(feet[1].first, 5.5);
  EXPECT_NEAR(feet[1].second, 1.0, 1e-9);
}

TEST(LevelGenerator, AFloatingFlowerIsReportedWithFileLineAndColumn) {
  struct Case {
    const char* what;
    const char* map;
    const char* overlay;                // or null
    std::vector<std::string> errors;    // each must be in the report
  };
  // In the overlay case the map has three rows with ground in row 2. Entries [0] and [2] sit in
  // row 1 of column 2 and are fine; [1] and [3] sit in row 0 of column 3, above the empty cell [3,
  // 1]. For [3] the row comes from its height: y 2.45 of three rows is row 0.
  const Case cases[] = {
      {"in the air", "name: A\nmap:\n#F.#\n#..#\n#S.#\n####\n", nullptr,
       {"assets/levels/maps/a.txt:3: column 2: Flower \"F\" floats: the cell below it is not solid ground (\"#\" or \"=\")"}},
      {"on the map's bottom line", "name: A\nmap:\n#S.#\n##.#\n#.F#\n", nullptr,
       {"assets/levels/maps/a.txt:5: column 3: Flower \"F\" floats"}},
      {"over water, which is no ground", "name: A\nmap:\n#S.F#\n###~#\n#####\n", nullptr,
       {"assets/levels/maps/a.txt:3: column 4: Flower \"F\" floats"}},
      {"over thorns", "name: A\nmap:\n#S.F#\n#..^#\n#####\n", nullptr,
       {"assets/levels/maps/a.txt:3: column 4: Flower \"F\" floats"}},
      {"past the end of a shorter line below", "name: A\nmap:\n#S...F\n####\n", nullptr,
       {"assets/levels/maps/a.txt:3: column 6: Flower \"F\" floats"}},
      {"every one of them at once", "name: A\nmap:\n#F...#\n#...F#\n#S...#\n######\n", nullptr,
       {"a.txt:3: column 2: Flower", "a.txt:4: column 5: Flower"}},
      {"placed by an overlay", "name: A\nmap:\n#...#\n#S..#\n#####\n",
       R"({"levels": {"A": [{"cell": [2, 1], "glyph": "F"}, {"cell": [3, 0], "glyph": "F"},
                            {"at": [2.5, 1.45], "glyph": "F"}, {"at": [3.5, 2.45], "glyph": "F"}]}})",
       {"assets/levels/overlays/flowers.json: level \"A\" [1]: Flower \"F\" floats: map cell [3, 1] of "
        "assets/levels/maps/a.txt below it is not solid ground",
        "flowers.json: level \"A\" [3]: Flower \"F\" floats: map cell [3, 1]"}},
  };
  for (const Case& c : cases) {
    FlowerProject p("flower_floats");
    p.Map("a", c.map);
    if (c.overlay) WriteFile(p.root / "assets/levels/overlays/flowers.json", c.overlay);
    GenResult g = p.Run();
    EXPECT_EQ(g.status, 2) << c.what;
    // The generator goes on after the first floating flower, so one run reports them together; the
    // cases that list two errors depend on it.
    for (const std::string& e : c.errors) EXPECT_NE(g.err.find(e), std::string::npos) << c.what << ": " << g.err;
    if (c.overlay) {
      // The numbers are the entries' places in the overlay's list. Those of the grounded flowers
      // must not turn up in the report.
      for (const char* fine : {"[0]", "[2]"})
        EXPECT_EQ(g.err.find(fine), std::string::npos) << "the overlay's grounded flowers are fine: " << g.err;
    }
  }
}

// Level objects for the map notation, made of components that exist today: a ladder
// column and a one-way row (runs), a pool (a rectangle), a lift through markers (a path
// whose points become offsets), a line through anchors (a path whose points become
// references), a portal drawn in the map and linked to its goal.
constexpr const char* kObjectLegend = R"({"glyphs": {
  "H": {"name": "Ladder", "form": "run", "along": "column", "height": "BoxCollider.size.1",
        "object": {"components": [{"type": "BoxCollider", "isTrigger": true, "size": [0.4, 1, 2]}]}},
  "-": {"name": "One Way", "form": "run", "along": "row", "length": "BoxCollider.size.0",
        "object": {"components": [{"type": "BoxCollider", "center": [0, 0.4, 0], "size": [1, 0.2, 2]}]}},
  "W": {"name": "Pool", "form": "rect", "size": "BoxCollider.size",
        "object": {"components": [{"type": "BoxCollider", "isTrigger": true, "size": [1, 1, 2]}]}},
  "M": {"name": "Lift", "form": "path", "count": [2, 6],
        "points": {"field": "RunnerDemoPathMover.m_Nodes", "key": "m_Position", "durationKey": "m_Duration",
                   "speed": 5, "wait": 0.5, "pingPong": true},
        "object": {"components": [{"type": "BoxCollider", "size": [2, 0.5, 2]},
                                  {"type": "RunnerDemoPathMover", "StartMinTime": 1}]}},
  "Z": {"name": "Line", "form": "path", "at": "centre", "pointRefs": "FinalFlower.targetWalls",
        "object": {"components": [{"type": "FinalFlower"}]},
        "anchor": {"components": [{"type": "BoxCollider", "isTrigger": true, "size": [0.2, 0.2, 2]}]}},
  "L": {"name": "Platform Lift", "form": "run", "along": "row", "size": "BoxCollider.size",
        "points": {"field": "RunnerDemoPathMover.m_Nodes", "key": "m_Position"}, "withObject": true,
        "object": {"components": [{"type": "BoxCollider", "size": [1, 0.5, 2]},
                                  {"type": "RunnerDemoPathMover", "m_Nodes": [{"m_Duration": 2}]}]}},
  "P": {"name": "Portal", "refs": ["VirtualCamera.follow"],
        "object": {"components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "VirtualCamera"}]}}
}})";

// A project that is also loaded: out keeps the generated JSON and scene the objects made from it,
// both for the test to look at after Load. There is one scene per project, so Load is meant to be
// called once.
struct ObjectProject : MiniProject {
  Scene scene;
  json out;
  explicit ObjectProject(const char* name) : MiniProject(name) {
    Config({"a"});
    Legend("objects", kObjectLegend);
  }
  // Generates the map and loads the result as the game would.
  void Load(const std::string& map) {
    // A failed ASSERT leaves Load but not the test that called it, so the test goes on with
    // whatever is in scene. This is a reason to check what Obj returns before using it.
    Map("a", map);
    GenResult g = Run(&out);
    ASSERT_EQ(g.status, 0) << g.err;
    SceneLoadResult res = LoadSceneText(ReadFile(root / "out.json"), "out.json", scene);
    ASSERT_TRUE(res.ok()) << res.Report();
  }
  GameObject* Obj(const std::string& id) {
    // An EXPECT records the missing object and still lets null be returned, so a loop over several
    // ids can go on to the next.
    GameObject* o = scene.FindByFileId(id);
    EXPECT_NE(o, nullptr) << id;
    return o;
  }
  // The first collider a ray from `from` along `dir` meets, and where along y.
  std::pair<std::string, float> Ray(Vec3 from, Vec3 dir) {
    RaycastHit hit;
    // Collide makes the ray stop at triggers as well, which the pool and the ladders are. The ray
    // is 40 units long, and without a hit the result is an empty name and 0.
    if (!Physics3D::Of(scene).Raycast(from, dir, hit, 40, LayerMask::All(), QueryTriggerInteraction::Collide))
      return {"", 0};
    return {hit.gameObject()->name(), hit.point.y};
  }
};

void ExpectVec(Vec3 v, Vec3 want, const std::string& what) {
  EXPECT_NEAR(v.x, want.x, 1e-4) << what;
  EXPECT_NEAR(v.y, want.y, 1e-4) << what;
  EXPECT_NEAR(v.z, want.z, 1e-4) << what;
}

TEST(LevelGenerator, RunsAndRectanglesBecomeOneObjectSizedToCoverThem) {
  ObjectProject p("runs");
  p.Load(
      "name: A\n"
      "map:\n"
      "##########\n"   // row 0, y 5..6
      "#H......H#\n"   // row 1
      "#H.WWW..H#\n"   // row 2
      "#H.WWW.H.#\n"   // row 3: a ladder of its own beside the end of the right one
      "#S..----.#\n"   // row 4, y 1..2
      "##########\n");
  struct Want {
    const char* id;
    Vec3 position, size;
  };
  // The map has six rows, so row r covers y 5 - r to 6 - r. The left ladder in rows 1 to 3 covers
  // y 2 to 5, hence centre 3.5 and height 3, while its width 0.4 and depth 2 are the template's.
  // Numbers in the ids follow the order in which the first cells are met, row by row.
  const Want wants[] = {
      {"level0.ladder0", {1.5f, 3.5f, 0}, {0.4f, 3, 2}},     // the left column, rows 1-3
      {"level0.ladder1", {8.5f, 4, 0}, {0.4f, 2, 2}},        // the right column stops at row 2
      {"level0.ladder2", {7.5f, 2.5f, 0}, {0.4f, 1, 2}},     // a column of one cell
      {"level0.one_way0", {6, 1.5f, 0}, {4, 0.2f, 2}},       // the row keeps the template's thinness
      {"level0.pool0", {4.5f, 3, 0}, {3, 2, 2}},             // 3 by 2 and the template's depth
  };
  for (const Want& w : wants) {
    GameObject* o = p.Obj(w.id);
    if (!o) continue;
    ExpectVec(o->transform().position(), w.position, w.id);
    ExpectVec(o->GetComponent<BoxCollider>()->size, w.size, w.id);
  }
  EXPECT_EQ(p.scene.FindObjectsOfType<BoxCollider>().size(), 5u + 4u) << "five objects and four walls";
  // The physics world sees them where the map draws them: the one-way row's top (its
  // template raises the box 0.4 within the cell), the pool's surface, the ladder's ends.
  const Vec3 down{0, -1, 0}, up{0, 1, 0};
  // In each pair the first half is what the ray met and the second what it should have met. The
  // one-way row's cells have their centre at y 1.5; its box is raised by 0.4 and is 0.2 thick, so
  // its top is at 1.5 + 0.4 + 0.1 = 2.
  const std::pair<std::string, float> hits[][2] = {
      {p.Ray({6.5f, 2.9f, 0}, down), {"One Way", 2}},
      {p.Ray({4.5f, 4.9f, 0}, down), {"Pool", 4}},
      {p.Ray({1.5f, 1.5f, 0}, up), {"Ladder", 2}},
      {p.Ray({8.5f, 2.5f, 0}, up), {"Ladder", 3}},
      {p.Ray({7.5f, 4.9f, 0}, down), {"Ladder", 3}},
  };
  for (const auto& h : hits) {
    EXPECT_EQ(h[0].first, h[1].first) << h[1].first << " at " << h[1].second;
    EXPECT_NEAR(h[0].second, h[1].second, 1e-3) << h[1].first;
  }
}

TEST(LevelGenerator, LinkedMarkersGiveObjectsTheirPointsAndSettings) {
  ObjectProject p("paths");
  // With seven rows a cell in row r has its centre at y 6.5 - r: marker 1 in row 4 is at 1.5, 2.5
  // and marker 2 in row 2 at 3.5, 4.5. Cells before a colon are column and row counted from 0, so
  // "4,5" is the "P".
  p.Load(
      "name: A\n"
      "map:\n"
      "############\n"   // row 0, y 6..7
      "#....b.LLL.#\n"   // row 1, y 5..6
      "#..2.....3.#\n"   // row 2
      "#a....c....#\n"   // row 3
      "#1......h..#\n"   // row 4
      "#S..P....g.#\n"   // row 5, y 1..2
      "############\n"
      "links:\n"
      "# a lift with three waypoints, a line through three anchors, the portal's goal\n"
      "M: 1 2 3   # comments may follow a line's content\n"
      "Z: a b c\n"
      "Z: c a\n"   // a second line may share markers with the first
      "4,5: g\n"
      "9,1: h\n"   // the drawn platform, by any of its cells
      "settings:\n"
      "2: RunnerDemoPathMover.StartMinTime = 3\n"
      "4,5: name = \"Portal #1\"  # a \"#\" inside a string is no comment\n");
  // The lift starts on its first marker; its waypoints are offsets from there.
  GameObject* lift = p.Obj("level0.lift0");
  ASSERT_NE(lift, nullptr);
  auto* mover = lift->GetComponent<RunnerDemoPathMover>();
  ExpectVec(lift->transform().position(), {1.5f, 2.5f, 0}, "lift");
  // Timed at 5 units a second with half a second on each point, there and back: travel
  // and pause nodes through 1, 2, 3 and 2 again.
  struct Want {
    Vec3 at;
    // The time until the next node. From marker 1 to 2 is an offset of 2, 2, so the travel takes
    // sqrt(8) / 5, about 0.57 seconds, and the 6 units from 2 to 3 take 1.2.
    float duration;
  } want[] = {{{0, 0, 0}, std::sqrt(8.0f) / 5}, {{2, 2, 0}, 0.5f}, {{2, 2, 0}, 6.0f / 5}, {{8, 2, 0}, 0.5f},
              {{8, 2, 0}, 6.0f / 5},            {{2, 2, 0}, 0.5f}, {{2, 2, 0}, std::sqrt(8.0f) / 5}, {{0, 0, 0}, 0.5f}};
  // Three points there and back make four legs, and each leg gives a travel node and a pause node,
  // so 8 in all.
  ASSERT_EQ(mover->m_Nodes.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    ExpectVec(mover->m_Nodes[i].m_Position, want[i].at, "node " + std::to_string(i));
    EXPECT_NEAR(mover->m_Nodes[i].m_Duration, want[i].duration, 1e-4f) << "node " << i;
  }
  EXPECT_EQ(mover->StartMinTime, 3) << "set through marker 2";
  // A platform drawn as a run travels from where it is drawn down to marker h.
  GameObject* platform = p.Obj("level0.platform_lift0");
  ASSERT_NE(platform, nullptr);
  ExpectVec(platform->transform().position(), {8.5f, 5.5f, 0}, "platform");
  // The run's "size" sets both width and height, so the template's 0.5 becomes 1 here, whereas the
  // ladder's "height" and the one-way row's "length" change one number each. The depth of 2 is
  // kept.
  ExpectVec(platform->GetComponent<BoxCollider>()->size, {3, 1, 2}, "platform size");
  const auto& down = platform->GetComponent<RunnerDemoPathMover>()->m_Nodes;
  // "withObject" puts the object's own place in front of the linked points, so a single link to
  // marker h still gives two nodes. The run's centre is 8.5, 5.5 and h is at 8.5, 2.5, hence the
  // offset of -3.
  ASSERT_EQ(down.size(), 2u);
  ExpectVec(down[0].m_Position, {0, 0, 0}, "starts where drawn");
  ExpectVec(down[1].m_Position, {0, -3, 0}, "ends on marker h");
  EXPECT_EQ(down[1].m_Duration, 2) << "untimed records copy the template's last record";

  // Run it: it passes marker 2 on its way and arrives at marker 3.
  bool passed2 = false;
  // The step limit turns a lift that stops short into a failure and not an endless loop. The
  // half-second pause on marker 2 gives steps on which the lift stands on the point, so the narrow
  // tolerance can be met.
  for (int i = 0; i < 300 && !passed2; ++i) {
    p.scene.RunFixedStep();
    const Vec3 at = lift->transform().position();
    passed2 = std::fabs(at.x - 3.5f) < 1e-3f && std::fabs(at.y - 4.5f) < 1e-3f;
  }
  EXPECT_TRUE(passed2);
  // The walk goes on from where the first loop stopped. The position is checked once more
  // afterwards because the loop also ends when its steps run out.
  for (int i = 0; i < 300 && std::fabs(lift->transform().position().x - 9.5f) > 1e-3f; ++i) p.scene.RunFixedStep();
  ExpectVec(lift->transform().position(), {9.5f, 4.5f, 0}, "lift at marker 3");

  // The line sits at the middle of its points and refers to an anchor on each.
  GameObject* line = p.Obj("level0.line0");
  ASSERT_NE(line, nullptr);
  // The middle is that of the box round the points, not their average: x runs from 1.5 to 6.5 and
  // y from 3.5 to 5.5, which gives 4, 4.5, while the average x would be 4.5.
  ExpectVec(line->transform().position(), {4, 4.5f, 0}, "line");
  const auto& anchors = line->GetComponent<FinalFlower>()->targetWalls;
  ASSERT_EQ(anchors.size(), 3u);
  const Vec3 wantAnchor[] = {{1.5f, 3.5f, 0}, {5.5f, 5.5f, 0}, {6.5f, 3.5f, 0}};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(anchors[i]) << i;
    ExpectVec(anchors[i]->transform().position(), wantAnchor[i], "anchor " + std::to_string(i));
    EXPECT_NE(anchors[i]->GetComponent<BoxCollider>(), nullptr) << "made from the legend's anchor template";
    EXPECT_NE(anchors[i]->transform().parent(), &line->transform()) << "anchors sit beside the line, not on it";
  }
  GameObject* back = p.Obj("level0.line1");
  ASSERT_NE(back, nullptr);
  // Z has two lines under "links:", so there are two objects, numbered in the order of the lines.
  // The second names c before a, and its anchors keep that order.
  const auto& backAnchors = back->GetComponent<FinalFlower>()->targetWalls;
  ASSERT_EQ(backAnchors.size(), 2u);
  ExpectVec(backAnchors[0]->transform().position(), wantAnchor[2], "the second line starts at c");
  ExpectVec(backAnchors[1]->transform().position(), wantAnchor[0], "and ends at a");
  EXPECT_NE(backAnchors[0].get(), anchors[2].get()) << "each line has anchors of its own";

  // The portal drawn in the map points at its goal, and took its setting by cell.
  GameObject* portal = p.Obj("level0.portal0");
  ASSERT_NE(portal, nullptr);
  EXPECT_EQ(portal->name(), "Portal #1");
  // "refs" names the field that receives the linked marker, here the camera's follow. It gets a
  // transform at the centre of marker g's cell, column 9 of row 5.
  Transform* goal = portal->GetComponent<VirtualCamera>()->follow.get();
  ASSERT_NE(goal, nullptr);
  ExpectVec(goal->position(), {9.5f, 1.5f, 0}, "portal goal");
}

// A path of records (a node list whose entries hold a position and a duration): each
// node starts as the template's node of its index, or its last one, and gets its point.
TEST(LevelGenerator, PointsCanFillAListOfRecords) {
  MiniProject p("records");
  // The template has two nodes and the link gives three points. Node 2 is therefore a copy of node
  // 1 with duration 2, and the setting made through marker 3 then raises it to 4, so settings are
  // applied after the points are filled in.
  p.Legend("path", R"({"glyphs": {"N": {"name": "Runner", "form": "path",
      "points": {"field": "PathMover.m_Nodes", "key": "m_Position"},
      "object": {"components": [{"type": "PathMover", "m_Nodes": [{"m_Duration": 1}, {"m_Duration": 2}]}]}}}})");
  p.Map("box",
        "name: Box\nmap:\n#1.2.3#\n#S....#\n######\n"
        "links:\nN: 1 2 3\n"
        "settings:\n3: PathMover.m_Nodes.2.m_Duration = 4\n");
  // The result is looked at as JSON and not loaded, so the component type used in the legend need
  // not be one the loader accepts.
  json scene;
  GenResult g = p.Run(&scene);
  ASSERT_EQ(g.status, 0) << g.err;
  const json* runner = nullptr;
  for (const json& ch : scene["objects"][0]["children"])
    if (ch["name"] == "Runner") runner = &ch;
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ((*runner)["components"][0]["m_Nodes"], json::parse(R"([
      {"m_Duration": 1, "m_Position": [0, 0, 0]},
      {"m_Duration": 2, "m_Position": [2, 0, 0]},
      {"m_Duration": 4, "m_Position": [4, 0, 0]}])"));
}

// A glyph may need something on the level that holds it (a turn point needs a turner
// at the root of its level): each such component is added once to that level only.
TEST(LevelGenerator, AGlyphAddsTheComponentsItNeedsToItsLevelOnce) {
  MiniProject p("level_components");
  p.Config({"a", "b"});
  // "R" and "Q" both ask for a Turner, with different settings. In map a an "R" comes first, so
  // its version wins and "$level" becomes the level's index 0; the "Q" and the second "R" add no
  // other Turner, but "Q" still brings its Helper.
  p.Legend("turn", R"({"glyphs": {
      "R": {"name": "Turn Point", "levelComponents": [{"type": "Turner", "level": "$level"}], "object": {}},
      "Q": {"name": "Turn Trigger", "levelComponents": [{"type": "Turner", "level": -1}, {"type": "Helper"}],
            "object": {}}}})");
  p.Map("a", "name: A\nmap:\n#R.Q.R#\n#S....#\n######\n");
  p.Map("b", "name: B\nmap:\n#S.#\n####\n");
  json scene;
  GenResult g = p.Run(&scene);
  ASSERT_EQ(g.status, 0) << g.err;
  const json& a = scene["objects"][0]["components"];
  ASSERT_EQ(a.size(), 3u) << a.dump();
  EXPECT_EQ(a[0]["type"], "InSceneLevel");
  EXPECT_EQ(a[1], json::parse(R"({"type": "Turner", "level": 0})")) << "the first glyph to need it gives it";
  EXPECT_EQ(a[2], json::parse(R"({"type": "Helper"})"));
  EXPECT_EQ(scene["objects"][1]["components"].size(), 1u) << "a level without those glyphs gets nothing";
}

TEST(LevelGenerator, TurnedSectionsCarryTheirPartOfTheMapRoundTheCorner) {
  ObjectProject p("turns");
  // The markers t and u stand in columns 5 and 8. A turn takes effect from its marker's column on
  // and for the full height of the map, so the walls above and below the marker turn as well.
  p.Load(
      "name: A\n"
      "map:\n"
      "############\n"   // row 0, y 3..4
      "#...---....#\n"   // row 1: a one-way row across the first corner
      "#S...t..u..#\n"   // markers of the two corners
      "############\n"
      "turns:\n"
      "t: 90\n"
      "u: 90\n");
  // Columns 5-7 turn by 90 degrees about the vertical line x = 5; columns from 8 on turn
  // on by another 90 about the line at their own left edge, 3 along the first face.
  GameObject* first = p.Obj("level0.turn0");
  GameObject* second = p.Obj("level0.turn1");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->transform().parent(), &first->transform()) << "the second corner turns on from the first";
  struct Want {
    const char* id;
    Vec3 world;
    const GameObject* section;  // the section it belongs to, or null
  };
  // Distance past the first corner becomes -z: columns 5 to 7 have their centre at 6.5, so 1.5
  // past x 5 lies at x 5, z -1.5. The second corner is 3 along, at z -3, and from there the map
  // runs towards smaller x: columns 8 to 11 have their centre 2 past column 8, so x is 5 - 2 = 3.
  const Want wants[] = {
      {"level0.wall0", {2.5f, 3.5f, 0}, nullptr},        // row 0, columns 0-4: unturned
      {"level0.wall1", {5, 3.5f, -1.5f}, first},         // row 0, columns 5-7: 1.5 along the first face
      {"level0.wall2", {3, 3.5f, -3}, second},           // row 0, columns 8-11: back along the far face
      {"level0.one_way0", {4.5f, 2.5f, 0}, nullptr},     // the run stops at the corner ...
      {"level0.one_way1", {5, 2.5f, -1}, first},         // ... and goes on round it
      {"level0.start", {1.5f, 2.25f, 0}, nullptr},
  };
  for (const Want& w : wants) {
    GameObject* o = p.Obj(w.id);
    if (!o) continue;
    ExpectVec(o->transform().position(), w.world, w.id);
    const Transform* parent = o->transform().parent();
    // Objects of a section are its children and the rest hang on the level itself, so a section
    // carries its part of the map with it.
    EXPECT_EQ(parent, w.section ? &w.section->transform() : &p.Obj("level0")->transform()) << w.id;
  }
  // The top and bottom rows are cut into three pieces each, and with the two side columns that
  // makes 8 walls; the one-way row is cut once, which makes 2.
  EXPECT_EQ(p.scene.FindObjectsOfType<BoxCollider>().size(), 8u + 2u) << "walls split at each corner";
  // Bullet sees the walls turned: straight down onto each face's top wall.
  const std::pair<std::string, float> hits[][2] = {
      {p.Ray({5.5f, 10, -2.5f}, {0, -1, 0}), {"Wall", 4}},
      {p.Ray({3, 10, -3.5f}, {0, -1, 0}), {"Wall", 4}},
      {p.Ray({8, 10, -3.5f}, {0, -1, 0}), {"", 0}},
  };
  // The last ray goes down where the far face would be if the second corner turned the other way,
  // so it must meet nothing.
  for (const auto& h : hits) {
    EXPECT_EQ(h[0].first, h[1].first);
    EXPECT_NEAR(h[0].second, h[1].second, 1e-3);
  }
}

TEST(LevelGenerator, BadMapNotationIsReportedWithFileLineAndColumn) {
  struct Case {
    const char* what;
    const char* map;     // after "name: A\nmap:\n"
    const char* error;
  };
  const Case cases[] = {
      {"a marker twice", "#S1.1#\n######\nlinks:\nM: 1 1\n",
         "a.txt:3: column 5: marker \"1\" is already on line 3, column 3"},
      {"a marker nothing uses", "#S1.2#\n######\nlinks:\nM: 1 1\n",
         "a.txt:3: column 5: marker \"2\" is used by no line of"},
      {"a link to a missing marker", "#S1..#\n######\nlinks:\nM: 1 7\n",
         "a.txt:6: column 6: no marker \"7\" in the map"},
      {"a path glyph drawn", "#S.M.#\n######\n", "a.txt:3: column 4: Lift \"M\" is placed by a line of \"links:\""},
      {"too few points", "#S1..#\n######\nlinks:\nM: 1\n",
         "a.txt:6: Lift \"M\" takes 2 to 6 point(s), this link gives 1"},
      {"a drawn object without its link", "#S.P.#\n######\n",
         "a.txt:3: column 4: Portal \"P\" needs 1 linked point(s)"},
      {"a link to an empty cell", "#S.P1#\n######\nlinks:\n2,0: 1\n",
         "a.txt:6: column 1: no object is drawn on map cell 2,0 (line 3, column 3: \".\")"},
      {"a link to an object without points", "#SHP1#\n######\nlinks:\n2,0: 1\n",
         "a.txt:6: column 1: Ladder \"H\" takes no linked points"},
      {"linked twice", "#S.P1#\n######\nlinks:\n3,0: 1\n3,0: 1\n",
         "a.txt:7: column 1: level0.portal0 is linked already on line 6"},
      {"a key that is neither", "#S.P1#\n######\nlinks:\nQ: 1\n",
         "a.txt:6: column 1: \"Q\" is neither a path glyph of a legend nor a map cell"},
      {"not a rectangle", "#SWW.#\n#.W..#\n######\n",
         "a.txt:3: column 3: the Pool \"W\" starting here is not a rectangle: line 4, column 4 inside its box is \".\""},
      {"a setting that is not JSON", "#S.P1#\n######\nlinks:\n3,0: 1\nsettings:\n1: name = Portal\n",
         "a.txt:8: column 11: the value is not JSON"},
      {"a setting for a missing component", "#S.P1#\n######\nlinks:\n3,0: 1\nsettings:\n3,0: Light2D.range = 2\n",
       "a.txt:8: column 5: field path \"Light2D.range\": \"Light2D\" is neither an object key"},
      {"a setting by a marker of no object", "#S.1.#\n######\nturns:\n1: 90\nsettings:\n1: name = \"x\"\n",
         "a.txt:8: column 1: marker \"1\" is a point of no linked object"},
      {"a turn without an angle", "#S.1.#\n######\nturns:\n1: ninety\n",
         "a.txt:6: column 4: expected a number, got \"ninety\""},
      {"two turns at one column", "#S.1.#\n#..2.#\n######\nturns:\n1: 90\n2: 45\n",
         "a.txt:8: column 1: a second turn at map column 3 (the first is on line 7)"},
      {"offsets across a corner", "#S1.2#\n######\nlinks:\nM: 1 2\nturns:\n4,0: 90\n",
         "a.txt:6: the points of level0.lift0 lie in another turned section than the object"},
      {"a section given twice", "#S..#\n#####\nlinks:\nlinks:\n", "a.txt:6: the section \"links:\" is given twice"},
      {"more after a setting's value", "#S.P1#\n######\nlinks:\n3,0: 1  # its goal\nsettings:\n1: name = \"a #1\" 2\n",
       "a.txt:8: column 18: more after the value (a comment starts with \"#\"): 2"},
      {"a setting that moves the object", "#S.P1#\n######\nlinks:\n3,0: 1\nsettings:\n1: transform.position = [0, 0]\n",
       "a.txt:8: column 3: the map places the object"},
  };
  for (const Case& c : cases) {
    ObjectProject p("map_errors");
    p.Map("a", std::string("name: A\nmap:\n") + c.map);
    GenResult g = p.Run();
    EXPECT_EQ(g.status, 2) << c.what;
    EXPECT_NE(g.err.find(c.error), std::string::npos) << c.what << ": " << g.err;
  }
}

TEST(LevelGenerator, BadLegendEntriesAndPlacementsAreReportedWithTheirFile) {
  struct Case {
    const char* what;
    const char* legend;   // an extra legend file, or null
    const char* overlay;  // an overlay file, or null
    const char* error;
  };
  // The map below uses no "X", so the legend cases show that a legend is checked when it is read
  // and not when one of its glyphs is met. The overlay cases with glyphs rely on kObjectLegend,
  // where "H" is a run and "P" needs a linked point.
  const Case cases[] = {
      {"an unknown form", R"({"glyphs": {"X": {"form": "blob", "object": {}}}})", nullptr,
       "legend/bad.json: glyph \"X\": unknown form \"blob\""},
      {"a run without its direction", R"({"glyphs": {"X": {"form": "run", "object": {}}}})", nullptr,
       "legend/bad.json: glyph \"X\": a run goes \"along\": \"row\" or \"column\""},
      {"a field of a component the template lacks",
       R"({"glyphs": {"X": {"form": "rect", "size": "BoxCollider.size",
                             "object": {"components": [{"type": "Light2D"}]}}}})",
       nullptr, "legend/bad.json: glyph \"X\": \"size\": field path \"BoxCollider.size\": \"BoxCollider\" is neither"},
      {"a length for a rectangle", R"({"glyphs": {"X": {"form": "rect", "length": "transform.scale", "object": {}}}})",
       nullptr, "legend/bad.json: glyph \"X\": \"length\" does not go with the form \"rect\""},
      {"an index into a list the template lacks",
       R"({"glyphs": {"X": {"form": "run", "along": "row", "length": "transform.scale.0", "object": {}}}})", nullptr,
       "legend/bad.json: glyph \"X\": \"length\": field path \"transform.scale.0\": \"0\" indexes a list"},
      {"a points target of the wrong kind", R"({"glyphs": {"X": {"form": "path", "points": 3, "object": {}}}})",
       nullptr,
       "legend/bad.json: glyph \"X\": \"points\": 3 is not a field path"},
      {"refs that are no list", R"({"glyphs": {"X": {"form": "path", "refs": "name", "object": {}}}})", nullptr,
       "legend/bad.json: glyph \"X\": \"refs\" lists one field path"},
      {"a path that sends its points nowhere", R"({"glyphs": {"X": {"form": "path", "object": {}}}})", nullptr,
       "legend/bad.json: glyph \"X\": a path sends its points somewhere"},
      {"a count that disagrees with the refs",
       R"({"glyphs": {"X": {"form": "path", "refs": ["name", "tag"], "count": 3, "object": {}}}})", nullptr,
       "legend/bad.json: glyph \"X\": \"count\" disagrees with the 2 \"refs\""},
      {"an offset that is no pair", R"({"glyphs": {"X": {"offset": "middle", "object": {}}}})", nullptr,
       "legend/bad.json: glyph \"X\": \"offset\" is [x, y] in cells"},
      {"a template placed by a broken transform", R"({"glyphs": {"X": {"object": {"transform": {"position": "up"}}}}})",
       nullptr, "legend/bad.json: glyph \"X\": \"object\": the template's \"transform\" is an object"},
      {"a marker glyph in a legend", R"({"glyphs": {"x": {"object": {}}}})", nullptr,
       "legend/bad.json: glyph \"x\": digits and lower-case letters are the maps' markers"},
      {"an overlay object that is no object", nullptr, R"({"levels": {"A": [{"at": [1, 1], "object": 5}]}})",
       "overlays/bad.json: level \"A\" [0]: \"object\" is an object template"},
      {"an overlay placing a run", nullptr, R"({"levels": {"A": [{"cell": [1, 0], "glyph": "H"}]}})",
       "overlays/bad.json: level \"A\" [0]: glyph \"H\" is not a placeable legend glyph"},
      {"an overlay placing an object that needs a link", nullptr,
       R"({"levels": {"A": [{"cell": [1, 0], "glyph": "P"}]}})",
       "overlays/bad.json: level \"A\" [0]: glyph \"P\" needs linked points"},
  };
  for (const Case& c : cases) {
    ObjectProject p("legend_errors");
    p.Map("a", "name: A\nmap:\n#S.#\n####\n");
    if (c.legend) p.Legend("bad", c.legend);
    if (c.overlay) WriteFile(p.root / "assets/levels/overlays/bad.json", c.overlay);
    GenResult g = p.Run();
    EXPECT_EQ(g.status, 2) << c.what;
    EXPECT_NE(g.err.find(c.error), std::string::npos) << c.what << ": " << g.err;
  }
}

// ---------------------------------------------------------------- levels in Tiled

void CopyLevels(const fs::path& to) {
  // fs::copy makes the last folder of the destination but not the ones above it, so assets is made
  // first. Tests replace maps in the copy, and the project's own sources stay as they are.
  fs::create_directories(to / "assets");
  fs::copy(fs::path(BW_SOURCE_DIR) / "assets/levels", to / "assets/levels", fs::copy_options::recursive);
}

std::vector<std::string> MapsWith(const fs::path& folder, const std::string& ext) {
  std::vector<std::string> out;
  for (const auto& f : fs::directory_iterator(folder))
    if (f.path().extension() == ext) out.push_back(f.path().stem().string());
  // directory_iterator gives no fixed order, so the names are sorted to make runs and their
  // messages repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// A level shipped as a Tiled map keeps its ASCII form under tests/game_flow/data; put back
// in its place, the ASCII form gives the shipped scene byte for byte.
TEST(LevelGenerator, AShippedTiledLevelGivesTheSceneOfItsAsciiForm) {
  const fs::path root = TempDir("tiled_shipped");
  CopyLevels(root);
  const fs::path maps = root / "assets/levels/maps";
  const std::vector<std::string> tiled = MapsWith(maps, ".tmj");
  // Without this the loop would have nothing to do and the test would pass without having replaced
  // a map.
  ASSERT_FALSE(tiled.empty()) << "one shipped level at least is kept in Tiled form";
  for (const std::string& name : tiled) {
    const fs::path ascii = fs::path(BW_SOURCE_DIR) / "tests/game_flow/data" / (name + ".txt");
    ASSERT_TRUE(fs::exists(ascii)) << name << ".tmj has no ASCII form " << ascii;
    // The Tiled map has to go before the ASCII one takes its place: a level with both is an error,
    // as the last check on Tiled maps shows.
    fs::remove(maps / (name + ".tmj"));
    fs::copy_file(ascii, maps / (name + ".txt"));
  }
  ASSERT_TRUE(MapsWith(maps, ".tmj").empty());
  GenResult g = Generate(root, root / "out.json");
  ASSERT_EQ(g.status, 0) << g.err;
  EXPECT_TRUE(ReadFile(root / "out.json") == ReadFile(fs::path(BW_SOURCE_DIR) / "assets/scenes/game.json"))
      << "the ASCII form of a Tiled level in tests/game_flow/data gives another scene than the Tiled map";
}

// Every shipped ASCII level, turned into a Tiled map by --to-tiled, gives the same scene.
TEST(LevelGenerator, EveryAsciiLevelRoundTripsThroughTiled) {
  const fs::path root = TempDir("tiled_round_trip");
  CopyLevels(root);
  const fs::path maps = root / "assets/levels/maps";
  const std::vector<std::string> ascii = MapsWith(maps, ".txt");
  ASSERT_GE(ascii.size(), 3u);
  const fs::path tool = fs::path(BW_SOURCE_DIR) / "tools" / "levelgen.py";
  for (const std::string& name : ascii) {
    // One level is converted per run, and the run changes the maps folder in place: it writes the
    // .tmj and removes the .txt, which the checks after it rely on.
    const std::string cmd = "\"" + Python() + "\" \"" + tool.string() + "\" --root \"" + root.string() +
                            "\" --to-tiled " + name + " > /dev/null 2> \"" + (root / "err").string() + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << name << ": " << ReadFile(root / "err");
    EXPECT_FALSE(fs::exists(maps / (name + ".txt"))) << "the Tiled map replaces the ASCII one";
    const json tmj = json::parse(ReadFile(maps / (name + ".tmj")));
    EXPECT_EQ(tmj["tilesets"][0]["source"], "legend.tsj") << name;
  }
  EXPECT_TRUE(MapsWith(maps, ".txt").empty());
  // The scene is generated once, after the loop, when no ASCII map is left, and must equal the
  // committed file byte for byte.
  GenResult g = Generate(root, root / "out.json");
  ASSERT_EQ(g.status, 0) << g.err;
  EXPECT_TRUE(ReadFile(root / "out.json") == ReadFile(fs::path(BW_SOURCE_DIR) / "assets/scenes/game.json"))
      << "a level gives another scene after --to-tiled";
}

// A Tiled map written by hand, as a designer would (two tile layers, one of them base64
// and zlib, an embedded tileset, 8-pixel tiles, objects for the rectangle, the paths, the
// links, the settings and a turn), reads as its ASCII twin.
constexpr const char* kTwinAscii =
    "name: A\n"
    "background: #102030\n"
    "canSplit: true\n"
    "flowerFallTime: 2.5\n"
    "map:\n"
    "############\n"   // row 0
    "#....b.LLL.#\n"   // row 1
    "#..2.....3.#\n"   // row 2
    "#a..WW.c...#\n"   // row 3
    "#1..WW...h.#\n"   // row 4
    "#S..P....g.#\n"   // row 5
    "############\n"
    "links:\n"
    "M: 1 2 3\n"
    "Z: a b c\n"
    "9,1: h\n"
    "4,5: g\n"
    "settings:\n"
    "2: RunnerDemoPathMover.StartMinTime = 3\n"
    "4,5: name = \"Portal #1\"\n"
    "4,3: name = \"Deep\"\n"
    "turns:\n"
    "11,0: 90\n";

json TwinTiled() {
  // Cells of the first tile layer: walls (gid 5) and the start (gid 8).
  std::vector<int> walls(12 * 7, 0);
  // Cells are stored row by row, so column c of row r is at r * 12 + c and row 6 begins at 72. A
  // tile's number is its id plus the tileset's firstgid of 5, which makes "#" 0 + 5 and "S" 3 + 5.
  for (int c = 0; c < 12; ++c) walls[c] = walls[6 * 12 + c] = 5;
  for (int r = 0; r < 7; ++r) walls[r * 12] = walls[r * 12 + 11] = 5;
  walls[5 * 12 + 1] = 8;
  auto obj = [](int id, const char* name, double x, double y) {
    return json{{"id", id}, {"name", name}, {"x", x}, {"y", y}, {"width", 0}, {"height", 0}, {"rotation", 0}};
  };
  auto prop = [](const char* n, const char* t, json v) { return json{{"name", n}, {"type", t}, {"value", v}}; };
  // Turns columns and rows into pixels at 8 per cell. Points of a polyline are relative to the
  // object's x and y, so they are places in the map only for an object at 0, 0, like the line
  // below.
  auto cell = [](double c, double r) { return json{{"x", c * 8}, {"y", r * 8}}; };
  // 32, 24 in pixels is column 4 of row 3, and 16 by 16 pixels are 2 by 2 cells: the block of "W"
  // in the ASCII map.
  json pool = obj(1, "Pool", 32, 24);
  pool["width"] = pool["height"] = 16;
  // On an object, string properties other than "glyph" hold JSON text, so the name carries its own
  // quotes inside the value.
  pool["properties"] = {prop("glyph", "string", "W"), prop("name", "string", "\"Deep\"")};
  json lift = obj(2, "Lift", 12, 36);  // the centre of marker 1's cell
  // y grows downwards in Tiled, so -2 is two rows up: from marker 1 in row 4 to marker 2 in row 2.
  lift["polyline"] = {cell(0, 0), cell(2, -2), cell(8, -2)};
  lift["properties"] = {prop("glyph", "string", "M"), prop("RunnerDemoPathMover.StartMinTime", "int", 3)};
  json line = obj(3, "Line", 0, 0);
  // 5.2, 1.9 is not a centre but lies in column 5 of row 1, the cell of marker b. To match the
  // ASCII twin, a point has to count as the cell it falls in.
  line["polyline"] = {cell(1.5, 3.5), cell(5.2, 1.9), cell(7.5, 3.5)};  // anywhere inside each cell
  line["properties"] = {prop("glyph", "string", "Z")};
  // Without a "glyph" a polyline makes no object of its own; it links what is drawn under its
  // first point to the points that follow. This one starts in column 8, while the ASCII twin names
  // the same run by column 9.
  json platform = obj(4, "", 8 * 8.5, 8 * 1.5);  // from the run's middle cell to marker h
  platform["polyline"] = {cell(0, 0), cell(1, 3)};
  json portal = obj(5, "", 8 * 4.5, 8 * 5.5);
  portal["polyline"] = {cell(0, 0), cell(5, 0)};
  // One cell at column 4 of row 5, over the portal. Without a glyph the rectangle carries settings
  // for the object drawn there, like the "4,5:" line under "settings:".
  json sign = obj(6, "Settings", 32, 40);
  sign["width"] = sign["height"] = 8;
  sign["properties"] = {prop("name", "string", "\"Portal #1\"")};
  // The column comes from x: 11.2 lies in column 11. The point is in row 3 while the ASCII twin
  // says 11,0, so the row makes no difference to a turn.
  json turn = obj(7, "Turn", 8 * 11.2, 8 * 3);
  turn["point"] = true;
  turn["properties"] = {prop("angle", "int", 90)};
  json tiles = json::array();
  const std::pair<int, const char*> glyphs[] = {{0, "#"}, {1, "L"}, {2, "P"}, {3, "S"}};
  for (auto& [id, g] : glyphs) tiles.push_back({{"id", id}, {"properties", {prop("glyph", "string", g)}}});
  // The second tile layer sits inside a group, so the reader has to go down into groups to find
  // it. The colour "#ff102030" has its alpha in front, as Tiled writes it, and equals the twin's
  // "#102030".
  return {
      {"type", "map"}, {"orientation", "orthogonal"}, {"infinite", false}, {"width", 12}, {"height", 7},
      {"tilewidth", 8}, {"tileheight", 8},
      {"tilesets", {{{"firstgid", 5}, {"name", "legend"}, {"tilewidth", 8}, {"tileheight", 8}, {"tiles", tiles}}}},
      {"properties",
       {prop("name", "string", "A"), prop("background", "color", "#ff102030"), prop("canSplit", "bool", true),
        prop("flowerFallTime", "float", 2.5)}},
      {"layers",
       {{{"type", "tilelayer"}, {"name", "walls"}, {"width", 12}, {"height", 7}, {"data", walls}},
        {{"type", "group"},
         {"name", "more"},
         {"layers",
          {{{"type", "tilelayer"}, {"name", "things"}, {"width", 12}, {"height", 7}, {"encoding", "base64"},
            {"compression", "zlib"}, {"data", "eJxjYKAeYEPCQwWwU9k8ABWAABo="}}}}},
        {{"type", "objectgroup"}, {"name", "objects"}, {"objects", {pool, lift, line, platform, portal, sign, turn}}}}},
  };
}

TEST(LevelGenerator, ATiledMapReadsAsItsAsciiTwin) {
  // Both projects are in use at once, so their names, and with them their folders, differ.
  ObjectProject ascii("tiled_twin_ascii");
  ascii.Load(kTwinAscii);
  ObjectProject tiled("tiled_twin_tiled");
  WriteFile(tiled.root / "assets/levels/maps/a.tmj", TwinTiled().dump(1));
  json scene;
  GenResult g = tiled.Run(&scene);
  ASSERT_EQ(g.status, 0) << g.err;
  // Whole scenes are compared, ids and the order of lists included, so both forms must give their
  // objects in the same sequence.
  EXPECT_EQ(scene, ascii.out);
  // And what the twins mean: the lift's settings, the pool's size and name, the turn.
  GameObject* lift = ascii.Obj("level0.lift0");
  ASSERT_NE(lift, nullptr);
  EXPECT_EQ(lift->GetComponent<RunnerDemoPathMover>()->StartMinTime, 3);
  EXPECT_EQ(lift->GetComponent<RunnerDemoPathMover>()->m_Nodes.size(), 8u) << "through 1, 2, 3 and back";
  GameObject* pool = ascii.Obj("level0.pool0");
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->name(), "Deep");
  ExpectVec(pool->GetComponent<BoxCollider>()->size, {2, 2, 2}, "pool");
  EXPECT_NE(ascii.Obj("level0.turn0"), nullptr);
}

TEST(LevelGenerator, BadTiledMapsAreReportedWithFileLayerAndObject) {
  // A small map: walls round two empty rows, the start at cell 1,1; one object layer.
  auto base = [] {
    auto prop = [](const char* n, const char* t, json v) { return json{{"name", n}, {"type", t}, {"value", v}}; };
    // Tile 1 is "#" and tile 2 is "S", so the 15 numbers read as "#...#", "#S..#" and "#####". The
    // cases below start from this map.
    return json{
        {"type", "map"}, {"width", 5}, {"height", 3}, {"tilewidth", 8}, {"tileheight", 8},
        {"tilesets",
         {{{"firstgid", 1},
           {"tiles", {{{"id", 0}, {"properties", {prop("glyph", "string", "#")}}},
                      {{"id", 1}, {"properties", {prop("glyph", "string", "S")}}}}}}}},
        {"properties", {prop("name", "string", "A")}},
        {"layers",
         {{{"type", "tilelayer"}, {"name", "map"}, {"width", 5}, {"height", 3},
           {"data", {1, 0, 0, 0, 1, 1, 2, 0, 0, 1, 1, 1, 1, 1, 1}}},
          {{"type", "objectgroup"}, {"name", "things"}, {"objects", json::array()}}}}};
  };
  auto lift = [](json props) {
    // From 20, 4 the points lie in cell 2,0 and, 8 pixels on in both directions, in cell 3,1. Both
    // are empty, so the lift is correct by itself and an error comes from what a case adds or
    // changes.
    json o = {{"id", 3}, {"name", "Lift"}, {"x", 20}, {"y", 4}, {"polyline", {{{"x", 0}, {"y", 0}}, {{"x", 8}, {"y", 8}}}}};
    props.push_back({{"name", "glyph"}, {"type", "string"}, {"value", "M"}});
    o["properties"] = props;
    return o;
  };
  auto addObject = [](json& m, json o) { m["layers"][1]["objects"].push_back(std::move(o)); };
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    const char* error;
  };
  // Each change breaks one thing in a new copy of the base map. The expected messages name the
  // place as well as the fault: layer and cell for tiles, layer and object for drawn objects, or
  // the map's property.
  const Case cases[] = {
      {"a tile without a glyph", [](json& m) { m["layers"][0]["data"][2] = 7; },
       "a.tmj: layer \"map\": cell 2,0: tile 7 has no \"glyph\" property"},
      {"a glyph in no legend",
       [](json& m) { m["tilesets"][0]["tiles"][0]["properties"][0]["value"] = "K"; },
       "a.tmj: layer \"map\": cell 0,0: glyph \"K\" is in no legend file"},
      {"a point on a wall",
       [&](json& m) {
         json o = lift(json::array());
         // 16 pixels on from x 20 is 36, which is column 4, the right wall; y 4 + 8 = 12 is row 1.
         o["polyline"][1] = {{"x", 16}, {"y", 8}};
         addObject(m, o);
       },
       "a.tmj: layer \"things\": object 3 \"Lift\": point 2 lies on cell 4,1, which holds \"#\""},
      {"a setting that is not JSON",
       [&](json& m) { addObject(m, lift({{{"name", "name"}, {"type", "string"}, {"value", "Lift"}}})); },
       "a.tmj: layer \"things\": object 3 \"Lift\": property \"name\": a string property holds a JSON value"},
      {"a setting for a missing component",
       [&](json& m) { addObject(m, lift({{{"name", "Light2D.range"}, {"type", "int"}, {"value", 2}}})); },
       "a.tmj: layer \"things\": object 3 \"Lift\": property \"Light2D.range\": field path \"Light2D.range\""},
      {"a rectangle off the grid",
       [&](json& m) {
         addObject(m, {{"id", 4}, {"name", "Pool"}, {"x", 11}, {"y", 0}, {"width", 8}, {"height", 8},
                       {"properties", {{{"name", "glyph"}, {"type", "string"}, {"value", "W"}}}}});
       },
       "a.tmj: layer \"things\": object 4 \"Pool\": the rectangle is not on the grid of 8x8 cells"},
      {"a rectangle over a wall",
       [&](json& m) {
         // 24 to 40 covers columns 3 and 4, and column 4 of row 1 is the wall.
         addObject(m, {{"id", 4}, {"name", "Pool"}, {"x", 24}, {"y", 8}, {"width", 16}, {"height", 8},
                       {"properties", {{{"name", "glyph"}, {"type", "string"}, {"value", "W"}}}}});
       },
       "a.tmj: layer \"things\": object 4 \"Pool\": cell 4,1: the cell holds \"#\" already (from layer \"map\")"},
      {"an ellipse",
       [&](json& m) { addObject(m, {{"id", 5}, {"name", "Blob"}, {"x", 8}, {"y", 8}, {"ellipse", true}}); },
       "a.tmj: layer \"things\": object 5 \"Blob\": levels use rectangles, polylines and points"},
      {"a settings rectangle without settings",
       [&](json& m) { addObject(m, {{"id", 6}, {"x", 8}, {"y", 0}, {"width", 8}, {"height", 8}}); },
       "a.tmj: layer \"things\": object 6: a rectangle without a \"glyph\" holds settings"},
      {"an unknown level setting",
       [](json& m) { m["properties"].push_back({{"name", "colour"}, {"type", "string"}, {"value", "red"}}); },
       "a.tmj: map property \"colour\": unknown level setting"},
      {"a bad colour",
       [](json& m) { m["properties"].push_back({{"name", "background"}, {"type", "string"}, {"value", "red"}}); },
       "a.tmj: map property \"background\": expected a colour"},
      {"no name", [](json& m) { m["properties"] = json::array(); }, "a.tmj: the map needs a \"name\" property"},
      {"an infinite map", [](json& m) { m["infinite"] = true; }, "a.tmj: the map is infinite"},
      {"a missing tileset", [](json& m) { m["tilesets"] = {{{"firstgid", 1}, {"source", "nope.tsj"}}}; },
       "a.tmj: tileset \"nope.tsj\": file not found"},
      {"a layer of another size", [](json& m) { m["layers"][0]["width"] = 4; },
       "a.tmj: layer \"map\": the layer is 4x3 cells, the map 5x3"},
      {"a turn without an angle",
       [&](json& m) { addObject(m, {{"id", 7}, {"name", "Turn"}, {"x", 20}, {"y", 4}, {"point", true}}); },
       "a.tmj: layer \"things\": object 7 \"Turn\": a point turns the map from its column on"},
  };
  for (const Case& c : cases) {
    ObjectProject p("tiled_errors");
    json m = base();
    c.change(m);
    WriteFile(p.root / "assets/levels/maps/a.tmj", m.dump());
    GenResult g = p.Run();
    EXPECT_EQ(g.status, 2) << c.what;
    EXPECT_NE(g.err.find(c.error), std::string::npos) << c.what << ": " << g.err;
  }
  // The clean base map itself is fine, and a level with both an ASCII and a Tiled map is not.
  ObjectProject p("tiled_errors");
  WriteFile(p.root / "assets/levels/maps/a.tmj", base().dump());
  GenResult ok = p.Run();
  EXPECT_EQ(ok.status, 0) << ok.err;
  // The ASCII map is added to the project that has just run without errors, so the second map
  // alone causes the failure.
  p.Map("a", "name: A\nmap:\nS\n#\n");
  GenResult both = p.Run();
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("level \"a\" has two maps, assets/levels/maps/a.txt and assets/levels/maps/a.tmj"),
            std::string::npos)
      << both.err;
}

// The tileset follows the legends: rewritten, it keeps the numbers of the tiles it had (maps
// drawn with them stay right) and gives new glyphs numbers after them.
TEST(LevelGenerator, TheTilesetKeepsItsTileNumbersAndGainsNewGlyphs) {
  ObjectProject p("tiled_tileset");
  auto tile = [](int id, const char* g) {
    return json{{"id", id}, {"properties", {{{"name", "glyph"}, {"type", "string"}, {"value", g}}}}};
  };
  // The old tileset has the ids 0 and 3 with a gap between them. New glyphs must come after 3 and
  // not fill 1 and 2, since maps store these numbers and may still hold one that the tileset no
  // longer lists.
  WriteFile(p.root / "assets/levels/maps/legend.tsj",
            json{{"type", "tileset"}, {"tiles", {tile(0, "S"), tile(3, "#")}}}.dump());
  const fs::path tool = fs::path(BW_SOURCE_DIR) / "tools" / "levelgen.py";
  const std::string cmd = "\"" + Python() + "\" \"" + tool.string() + "\" --root \"" + p.root.string() + "\" --tileset > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const json ts = json::parse(ReadFile(p.root / "assets/levels/maps/legend.tsj"));
  std::map<std::string, int> ids;
  for (const json& t : ts["tiles"]) ids[t["properties"][0]["value"].get<std::string>()] = t["id"].get<int>();
  EXPECT_EQ(ids["S"], 0);
  EXPECT_EQ(ids["#"], 3);
  // The level flow's "=" and the objects' drawn glyphs are new; path glyphs get no tile.
  for (const char* g : {"=", "H", "-", "W", "L", "P"}) {
    ASSERT_TRUE(ids.count(g)) << g;
    EXPECT_GT(ids[g], 3) << g;
  }
  EXPECT_FALSE(ids.count("M") || ids.count("Z")) << "lines are drawn as polylines, not tiles";
  EXPECT_EQ(ts["image"], "legend.png");
  EXPECT_TRUE(fs::exists(p.root / "assets/levels/maps/legend.png"));
  EXPECT_GE(ts["tilecount"].get<int>(), static_cast<int>(ids.size()));
}

// Three levels, a character carrying two modules from templates, and the grants.
struct AbilityProject : MiniProject {
  AbilityProject() : MiniProject("abilities") {
    Config({"a", "b", "c"});
    // Subtracting 32 turns a lower-case ASCII letter into its capital, so map a gets the level
    // name A, which is what the grants refer to.
    for (const char* n : {"a", "b", "c"}) Map(n, std::string("name: ") + static_cast<char>(n[0] - 32) + "\nmap:\nS\n#\n");
    // The slots name templates, DashT and SprintT, but grants and locks use the m_ModuleName
    // inside the template, Dash and Sprint.
    WriteFile(root / "assets/levels/objects/core.json", R"({"objects": [{"id": "core", "name": "Core", "components": [
        {"type": "AbilityModuleManager", "m_AbilitySlots": [{"m_AbilityModuleZendel": "DashT"},
                                                            {"m_AbilityModuleZendel": ""},
                                                            {"m_AbilityModuleZendel": "SprintT"}]}]}]})");
    WriteFile(root / "assets/levels/templates/modules.json", R"({"templates": {
        "DashT": {"name": "Dash", "components": [{"type": "DashModule", "m_ModuleName": "Dash"}]},
        "SprintT": {"name": "Sprint", "components": [{"type": "SprintModule", "m_ModuleName": "Sprint"}]}}})");
  }
  void Grants(const std::string& text) { WriteFile(root / "assets/levels/abilities.json", text); }
};

TEST(LevelGenerator, EachLevelLocksEveryModuleItAndTheLevelsBeforeItDoNotGrant) {
  AbilityProject p;
  // Sprint comes with level B and Dash with C, and a grant lasts for the levels after it: A locks
  // both, B locks Dash alone and C locks neither.
  p.Grants(R"({"grants": {"B": ["Sprint"], "C": ["Dash"]}})");
  json scene;
  GenResult g = p.Run(&scene);
  ASSERT_EQ(g.status, 0) << g.err;
  // The lists follow the order of the character's slots, Dash before Sprint, and not the order of
  // the grants. Unlocked modules are listed too, with m_Lock false.
  const json want[] = {json::parse(R"([{"m_AbilityName": "Dash", "m_Lock": true}, {"m_AbilityName": "Sprint", "m_Lock": true}])"),
                       json::parse(R"([{"m_AbilityName": "Dash", "m_Lock": true}, {"m_AbilityName": "Sprint", "m_Lock": false}])"),
                       json::parse(R"([{"m_AbilityName": "Dash", "m_Lock": false}, {"m_AbilityName": "Sprint", "m_Lock": false}])")};
  int seen = 0;
  for (const json& o : scene["objects"]) {
    const std::string id = o.value("id", "");
    // rfind with position 0 tests for a prefix, so objects such as core are passed over.
    if (id.rfind("level", 0) != 0) continue;
    // The sixth character is the level's number, which works while there are at most ten levels.
    const size_t i = static_cast<size_t>(id[5] - '0');
    const json* lock = nullptr;
    for (const json& c : o["components"])
      if (c["type"] == "LevelStartAbilityLock") lock = &c;
    ASSERT_TRUE(lock) << id;
    EXPECT_EQ((*lock)["m_List"]["m_List"], want[i]) << id;
    EXPECT_EQ((*lock)["m_Character"], json::parse(R"({"ref": "core", "component": "GroundedCharacterController"})"));
    ++seen;
  }
  // Makes sure that the filter on the ids let the three levels through and that their checks did
  // run.
  EXPECT_EQ(seen, 3);
}

TEST(LevelGenerator, BadGrantsAreReportedWithTheirFile) {
  // Levels A, B and C and the modules Dash and Sprint exist, so the other names are the mistakes.
  // In the third case both names are good, but A's grant still holds in C, so naming Dash there
  // again is an error.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"grants": {"Nowhere": []}})", "abilities.json: \"grants\": \"Nowhere\": no level of that name"},
      {R"({"grants": {"A": ["Fly"]}})", "abilities.json: \"grants\": \"A\": \"Fly\" is no module of the character (modules: Dash, Sprint)"},
      {R"({"grants": {"A": ["Dash"], "C": ["Dash"]}})", "\"C\": \"Dash\" is granted already by \"A\""},
      {R"({"grants": {"A": "Dash"}})", "\"A\": expected a list of module names"},
      {R"({"character": "hero", "grants": {}})", "\"character\": no object with id \"hero\""},
      {R"({"grant": {}})", "abilities.json: unknown key \"grant\""},
  };
  for (const auto& [text, error] : cases) {
    AbilityProject p;
    p.Grants(text);
    GenResult g = p.Run();
    EXPECT_EQ(g.status, 2) << text;
    EXPECT_NE(g.err.find(error), std::string::npos) << text << ": " << g.err;
  }
}
}  // namespace
}  // namespace bw
