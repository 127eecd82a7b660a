// The level generator and the shipped scene it writes: the committed scene never drifts
// from its sources, loads without errors, and the generator merges and reports properly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/render/light2d.h"
#include "platform/scene/scene_io.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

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

struct GenResult {
  int status;
  std::string err;
};

// Runs tools/levelgen.py over `root` (the project by default) into `out`.
GenResult Generate(const fs::path& root, const fs::path& out) {
  const fs::path tool = fs::path(BW_SOURCE_DIR) / "tools" / "levelgen.py";
  const fs::path errFile = out.string() + ".err";
  std::string cmd = "python3 \"" + tool.string() + "\" --root \"" + root.string() + "\" --out \"" + out.string() +
                    "\" 2> \"" + errFile.string() + "\"";
  int rc = std::system(cmd.c_str());
  GenResult r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(errFile)};
  return r;
}

fs::path TempDir(const char* name) {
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
  ASSERT_FALSE(committed.empty());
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
    const fs::path src = fs::path(BW_SOURCE_DIR) / "assets/levels/legend/level.json";
    WriteFile(root / "assets/levels/legend/level.json", ReadFile(src));
    Config({"box"});
  }
  void Config(const std::vector<std::string>& levels) {
    json cfg = {{"settings", {{"layers", {{"8", "PlayerWall"}}}}}, {"levels", levels}};
    WriteFile(root / "assets/levels/game.json", cfg.dump());
  }
  void Map(const std::string& file, const std::string& text) { WriteFile(root / "assets/levels/maps" / (file + ".txt"), text); }
  GenResult Run(json* scene = nullptr) {
    GenResult g = Generate(root, root / "out.json");
    if (scene && g.status == 0) *scene = json::parse(ReadFile(root / "out.json"));
    return g;
  }
};

TEST(LevelGenerator, SolidCellsMergeIntoFewBoxes) {
  MiniProject p("merge");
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
    const json& size = ch["components"][1]["size"];
    boxes.push_back({ch["transform"]["position"][0].get<double>(), ch["transform"]["position"][1].get<double>(),
                     size[0].get<double>(), size[1].get<double>()});
  }
  const std::vector<std::vector<double>> expected = {
      {2.5, 3.5, 5, 1}, {0.5, 1.5, 1, 3}, {4.5, 1.5, 1, 3}, {3.5, 1, 1, 2}, {2, 0.5, 2, 1}};
  EXPECT_EQ(boxes, expected);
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
  WriteFile(p.root / "assets/levels/legend/extra.json", R"({"glyphs": {"L": {"name": "Lamp", "object": {
      "components": [{"type": "Light2D", "range": "$cell"}],
      "children": [{"id": "~glow", "name": "Glow"}]}}}})");
  WriteFile(p.root / "assets/levels/overlays/extra.json", R"({"levels": {"Beta": [
      {"cell": [2, 0], "glyph": "L"},
      {"at": [1, 4], "object": {"name": "Marker"}}]}})");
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
    EXPECT_EQ(g.status, 2) << c.what;
    EXPECT_NE(g.err.find(c.error), std::string::npos) << c.what << ": " << g.err;
  }
}

// Flowers are plants: each stands on the ground directly below its cell, so a map can
// never again draw one with its stem ending in the air.
struct FlowerProject : MiniProject {
  explicit FlowerProject(const char* name) : MiniProject(name) {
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
    for (const std::string& e : c.errors) EXPECT_NE(g.err.find(e), std::string::npos) << c.what << ": " << g.err;
    if (c.overlay) {
      for (const char* fine : {"[0]", "[2]"})
        EXPECT_EQ(g.err.find(fine), std::string::npos) << "the overlay's grounded flowers are fine: " << g.err;
    }
  }
}

}  // namespace
}  // namespace bw
