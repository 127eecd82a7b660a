// The examples of docs/ run as they are written. A fenced block right after a marker line
// is checked by its kind:
//   <!-- file: PATH -->      a whole scene file: the same JSON as PATH, which loads clean
//   <!-- excerpt: PATH -->   a piece of PATH, as written there (blanks aside)
//   <!-- scene: NAME -->     a scene; it loads clean unless an errors block of NAME follows
//   <!-- errors: NAME -->    the loader's lines for scene NAME, exactly
//   <!-- settings -->        a "settings" member: a scene of just these settings loads clean
//   <!-- input: NAME -->     an input script (NAME.json in commands); it parses clean
//   <!-- command: NAME -->   a command line of bloomwick; run by the scenarios below
//   <!-- store: NAME -->     the preference store after the run of the same NAME
// Then docs/small-scene.md is played as a reviewer would play it: its command lines run
// through the real entry point, and the trace and the store are what the page says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "app/input_script.h"
#include "app/runner.h"
#include "platform/diag/trace.h"
#include "platform/io/input.h"
#include "platform/scene/core.h"
#include "platform/scene/scene_io.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct DocBlock {
  std::string doc;  // file name under docs/
  int line = 0;     // of the marker
  std::string kind, name, text;
  std::string Where() const { return "docs/" + doc + ":" + std::to_string(line); }
};

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<DocBlock> AllBlocks() {
  std::vector<DocBlock> out;
  const std::regex marker(R"(^<!-- ([a-z-]+)(?:: (\S+))? -->$)");
  std::vector<fs::path> docs;
  for (auto& e : fs::directory_iterator(fs::path(BW_SOURCE_DIR) / "docs"))
    if (e.path().extension() == ".md") docs.push_back(e.path());
  std::sort(docs.begin(), docs.end());
  for (const fs::path& p : docs) {
    std::istringstream in(ReadText(p));
    std::string line;
    int n = 0;
    DocBlock* open = nullptr;
    bool inFence = false;
    while (std::getline(in, line)) {
      ++n;
      std::smatch m;
      if (!inFence && std::regex_match(line, m, marker)) {
        if (m[1] == "example-scene") continue;  // scene-format.md's own test reads it
        out.push_back({p.filename().string(), n, m[1], m[2], ""});
        open = &out.back();
        continue;
      }
      if (line.rfind("```", 0) == 0) {
        if (inFence) {
          inFence = false;
          open = nullptr;
        } else {
          inFence = true;
        }
        continue;
      }
      if (inFence && open) open->text += line + "\n";
    }
  }
  return out;
}

const DocBlock* Find(const std::vector<DocBlock>& all, const std::string& kind, const std::string& name) {
  for (auto& b : all)
    if (b.kind == kind && b.name == name) return &b;
  return nullptr;
}

std::string Squeeze(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

std::vector<std::string> CommandLines(const DocBlock& b);

TEST(DocExamples, EveryMarkedBlockHolds) {
  const std::vector<DocBlock> all = AllBlocks();
  ASSERT_FALSE(all.empty());
  std::set<std::string> kinds;
  for (const DocBlock& b : all) {
    SCOPED_TRACE(b.Where() + " (" + b.kind + ")");
    kinds.insert(b.kind);
    EXPECT_FALSE(b.text.empty()) << "a marker needs a fenced block right after it";
    if (b.kind == "file") {
      const fs::path path = fs::path(BW_SOURCE_DIR) / b.name;
      ASSERT_TRUE(fs::exists(path)) << b.name;
      EXPECT_EQ(json::parse(b.text), json::parse(ReadText(path))) << "the page and " << b.name << " differ";
      Scene scene;
      SceneLoadOptions opt;
      opt.awaken = false;
      SceneLoadResult r = LoadSceneFile(path.string(), scene, opt);
      EXPECT_TRUE(r.ok()) << r.Report();
    } else if (b.kind == "excerpt") {
      EXPECT_NE(Squeeze(ReadText(fs::path(BW_SOURCE_DIR) / b.name)).find(Squeeze(b.text)), std::string::npos)
          << "not in " << b.name;
    } else if (b.kind == "scene") {
      Scene scene;
      SceneLoadOptions opt;
      opt.awaken = false;
      SceneLoadResult r = LoadSceneText(b.text, b.name, scene, opt);
      if (const DocBlock* e = Find(all, "errors", b.name)) {
        std::vector<std::string> got;
        for (auto& err : r.errors) got.push_back(err.ToString());
        EXPECT_EQ(got, Lines(e->text)) << "the errors of " << e->Where();
      } else {
        EXPECT_TRUE(r.ok()) << r.Report();
      }
    } else if (b.kind == "errors") {
      EXPECT_NE(Find(all, "scene", b.name), nullptr) << "no scene block named " << b.name;
    } else if (b.kind == "settings") {
      Scene scene;
      SceneLoadOptions opt;
      opt.awaken = false;
      SceneLoadResult r = LoadSceneText("{" + b.text + "}", b.Where(), scene, opt);
      EXPECT_TRUE(r.ok()) << r.Report();
      Input& in = Input::Of(scene);
      std::string err;
      EXPECT_TRUE(in.LoadBindings(SceneInputBindingsJson(scene), err)) << err;
    } else if (b.kind == "input") {
      InputScript script;
      std::vector<std::string> errors;
      EXPECT_TRUE(script.Parse(b.text, b.name + ".json", errors)) << ::testing::PrintToString(errors);
      EXPECT_FALSE(script.empty());
      // Its buttons and axes are ones the default bindings define.
      Scene scene;
      LoadSceneText("{}", "empty", scene);
      Input& in = Input::Of(scene);
      std::string err;
      ASSERT_TRUE(in.LoadBindings(SceneInputBindingsJson(scene), err)) << err;
      EXPECT_TRUE(script.CheckNames(in, errors)) << ::testing::PrintToString(errors);
    } else if (b.kind == "store") {
      EXPECT_TRUE(json::parse(b.text).is_object());
    } else if (b.kind == "command") {
      for (const std::string& l : CommandLines(b)) EXPECT_EQ(l.rfind("bloomwick ", 0), 0u) << "a command starts with bloomwick";
    } else {
      ADD_FAILURE() << "unknown marker kind " << b.kind;
    }
  }
  // The page that builds a level by hand keeps its examples checked.
  for (const char* k : {"file", "excerpt", "scene", "errors", "input", "command", "store", "settings"})
    EXPECT_TRUE(kinds.count(k)) << "no block of kind " << k << " in docs/";
}

// A documented command line, run through the game's entry point in a folder of its own:
// an input script it names is the doc's input block of that name, and the files it writes
// go to the folder.
struct DocRun {
  fs::path dir;
  int exitCode = -1;
  std::vector<json> trace;
  json store;
};

// The command lines of a block: one a line, a trailing backslash going on to the next.
std::vector<std::string> CommandLines(const DocBlock& b) {
  std::string text = b.text;
  for (size_t p; (p = text.find("\\\n")) != std::string::npos;) text.replace(p, 2, " ");
  return Lines(text);
}

DocRun RunLine(const std::vector<DocBlock>& all, const std::string& line, const std::string& label) {
  DocRun r;
  r.dir = fs::temp_directory_path() / ("bw-doc-" + label + "-" + std::to_string(::getpid()));
  fs::remove_all(r.dir);
  fs::create_directories(r.dir);
  std::istringstream words(line);
  std::vector<std::string> args;
  std::string tracePath, prefsPath;
  for (std::string w; words >> w;) {
    const bool file = w.ends_with(".json") || w.ends_with(".jsonl") || w.ends_with(".png");
    if (file && !args.empty() && !fs::exists(fs::path(BW_SOURCE_DIR) / w)) {
      const std::string stem = w.substr(0, w.rfind('.'));
      if (const DocBlock* in = Find(all, "input", stem)) std::ofstream(r.dir / w) << in->text;
      if (args.back() == "--trace") tracePath = (r.dir / w).string();
      if (args.back() == "--prefs") prefsPath = (r.dir / w).string();
      w = (r.dir / w).string();
    }
    args.push_back(w);
  }
  // Runs that name no store of their own leave the player's store alone.
  if (prefsPath.empty()) {
    args.push_back("--prefs");
    args.push_back((r.dir / "unused-prefs.json").string());
  }
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  r.exitCode = Main(static_cast<int>(argv.size()), argv.data());
  if (!tracePath.empty()) {
    std::istringstream lines(ReadText(tracePath));
    for (std::string l; std::getline(lines, l);) r.trace.push_back(json::parse(l));
  }
  if (!prefsPath.empty() && fs::exists(prefsPath)) r.store = json::parse(ReadText(prefsPath));
  return r;
}

DocRun RunCommand(const std::vector<DocBlock>& all, const std::string& name) {
  const DocBlock* cmd = Find(all, "command", name);
  EXPECT_NE(cmd, nullptr) << "no command block " << name;
  if (!cmd) return {};
  std::vector<std::string> lines = CommandLines(*cmd);
  EXPECT_EQ(lines.size(), 1u) << cmd->Where();
  return RunLine(all, lines.at(0), name);
}

TEST(DocExamples, EveryDocumentedHeadlessCommandSucceeds) {
  const std::vector<DocBlock> all = AllBlocks();
  int runs = 0;
  for (const DocBlock& b : all) {
    if (b.kind != "command") continue;
    for (const std::string& line : CommandLines(b)) {
      if (line.find("--headless") == std::string::npos) continue;  // a window: for people
      SCOPED_TRACE(b.Where() + ": " + line);
      DocRun r = RunLine(all, line, b.name + std::to_string(runs++));
      EXPECT_EQ(r.exitCode, 0);
      for (auto& e : fs::directory_iterator(r.dir))
        EXPECT_GT(fs::file_size(e.path()), 0u) << e.path() << " is empty";
      fs::remove_all(r.dir);
    }
  }
  EXPECT_GE(runs, 5);
}

const json& Step(const DocRun& r, int step) {
  static const json none;
  for (const json& l : r.trace)
    if (l.value("step", 0) == step) return l;
  ADD_FAILURE() << "no trace line for step " << step;
  return none;
}

// The first and last step (inclusive) on which `field` names `value`.
std::pair<int, int> Span(const DocRun& r, const char* field, const std::string& value) {
  int first = -1, last = -1;
  for (const json& l : r.trace)
    if (l.contains(field) && l[field].is_string() && l[field] == value) {
      if (first < 0) first = l["step"];
      last = l["step"];
    }
  return {first, last};
}

TEST(DocExamples, TheSmallLevelWalksToItsGoalAndStoresItsScore) {
  const std::vector<DocBlock> all = AllBlocks();
  DocRun r = RunCommand(all, "walk");
  ASSERT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.trace.size(), 250u) << "301 frames of 1/60 s are 250 fixed steps";
  const json sleeping = json::array({"Sleep", "Sleep", "Sleep"});
  EXPECT_EQ(Step(r, 1)["level"], 0);
  EXPECT_EQ(Step(r, 1)["events"], json::array({"OnLevelStart"}));
  EXPECT_EQ(Step(r, 1)["flowers"], sleeping);
  EXPECT_EQ(Step(r, 3)["grounded"], false);
  EXPECT_EQ(Step(r, 4)["grounded"], true);
  EXPECT_EQ(Step(r, 25)["flowers"], sleeping);
  EXPECT_EQ(Step(r, 26)["flowers"], json::array({"Raising", "Raising", "Raising"}));
  EXPECT_EQ(Step(r, 75)["flowers"][0], "Raising");
  EXPECT_EQ(Step(r, 76)["flowers"], json::array({"Active", "Active", "Active"}));
  const json awake = "info: flower active and AwakeEffect";
  EXPECT_EQ(Step(r, 76)["log"], json::array({awake, awake, awake}));
  EXPECT_EQ(Step(r, 103)["log"], json::array({"info: StartGoalAnim Idle"}));
  EXPECT_NEAR(Step(r, 103)["pos"][0].get<double>(), 11, 0.5);
  EXPECT_EQ(Step(r, 151)["level"], 0);
  EXPECT_EQ(Step(r, 152)["level"], 1);
  EXPECT_EQ(Step(r, 152)["events"], json::array({"OnLevelFinished", "OnLevelStart", "OnCutSceneStart"}));
  EXPECT_EQ(Step(r, 152)["pos"], json::array({40, 1.25, 0}));
  EXPECT_EQ(Step(r, 182)["events"], json::array({"OnCutSceneEnd"}));
  // Nothing went wrong on the way.
  for (const json& l : r.trace)
    for (const json& line : l["log"]) EXPECT_NE(line.get<std::string>().rfind("error:", 0), 0u) << line;
  int stores = 0;
  for (const DocBlock& b : all)
    if (b.kind == "store" && b.name == "walk") {
      ++stores;
      EXPECT_EQ(r.store, json::parse(b.text)) << b.Where();
    }
  EXPECT_GE(stores, 1);
  fs::remove_all(r.dir);
}

TEST(DocExamples, SecondJumpDashLadderAndZiplineRunWhereThePageSays) {
  const std::vector<DocBlock> all = AllBlocks();
  DocRun jumps = RunCommand(all, "jumps");
  ASSERT_EQ(jumps.exitCode, 0);
  EXPECT_EQ(Span(jumps, "ran", "DoubleJump"), std::make_pair(43, 43));
  EXPECT_EQ(Step(jumps, 43)["vel"], json::array({0, 17}));
  EXPECT_EQ(Span(jumps, "ran", "Dash"), std::make_pair(101, 101));
  EXPECT_EQ(Step(jumps, 101)["vel"], json::array({16, 0}));
  fs::remove_all(jumps.dir);

  DocRun moves = RunCommand(all, "moves");
  ASSERT_EQ(moves.exitCode, 0);
  EXPECT_EQ(Span(moves, "module", "LadderClimb"), std::make_pair(31, 100));
  EXPECT_EQ(Step(moves, 60)["pos"][0], 3);
  EXPECT_EQ(Step(moves, 60)["vel"], json::array({0, 4.5}));
  EXPECT_EQ(Step(moves, 101)["ran"], "LadderClimb");
  EXPECT_EQ(Step(moves, 101)["pos"][1], 4.5);
  EXPECT_EQ(Span(moves, "module", "Zipline"), std::make_pair(196, 212));
  EXPECT_EQ(Step(moves, 213)["ran"], "Zipline");
  EXPECT_GT(Step(moves, 213)["pos"][0].get<double>(), 16);
  fs::remove_all(moves.dir);
}

TEST(DocExamples, TouchesOnTheDocumentedPlacesRunAndJump) {
  const std::vector<DocBlock> all = AllBlocks();
  DocRun r = RunCommand(all, "touch");
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(Step(r, 10)["vel"][0], 0) << "the tap that brings the controls up moves nothing";
  for (int step = 11; step <= 70; ++step) EXPECT_GT(Step(r, step)["vel"][0].get<double>(), 0) << step;
  EXPECT_EQ(Step(r, 50)["grounded"], true);
  EXPECT_EQ(Step(r, 51)["vel"][1], 20);
  EXPECT_EQ(r.trace.back()["vel"], json::array({0, 0}));
  EXPECT_EQ(r.trace.back()["grounded"], true);
  fs::remove_all(r.dir);
}

TEST(DocExamples, ThornsInTheSmallLevelStartItAgain) {
  // The page's thorns, put into the small level, on the walk of the page.
  json scene = json::parse(ReadText(fs::path(BW_SOURCE_DIR) / "assets/scenes/test/small_level.json"));
  for (json& o : scene["objects"])
    if (o["id"] == "meadow")
      o["children"].push_back(json::parse(R"({"id": "thorns", "name": "Thorns", "transform": {"position": [7, 0.25]},
        "components": [{"type": "BoxCollider", "isTrigger": true, "size": [1, 0.5, 2]}, {"type": "MyDeathTrigger"}]})"));
  const std::vector<DocBlock> all = AllBlocks();
  RunOptions o;
  o.sceneText = scene.dump();
  o.scenePath = "small_level.json";
  o.inputText = Find(all, "input", "walk")->text;
  o.headless = true;
  o.memoryPrefs = true;
  o.traceInMemory = true;
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  s.Frames(120);
  std::vector<json> lines;
  for (const std::string& l : s.recorder()->lines()) lines.push_back(json::parse(l));
  int deaths = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const json& l = lines[i];
    const bool died = l["log"] == json::array({"info: Death triggered by: Thorns"});
    if (!died) continue;
    ++deaths;
    EXPECT_EQ(l["events"], json::array({"OnLevelStart"}));
    EXPECT_EQ(l["pos"], json::array({0, 1.25, 0})) << "back on the start point";
    EXPECT_EQ(l["flowers"], json::array({"Sleep", "Sleep", "Sleep"}));
    EXPECT_NE(lines[i - 1]["flowers"], l["flowers"]) << "they had woken before";
  }
  EXPECT_EQ(deaths, 1) << "one walk into the thorns in 100 steps";
}

TEST(DocExamples, TheBrokenSceneStopsTheRunWithExitTwo) {
  const std::vector<DocBlock> all = AllBlocks();
  const DocBlock* scene = Find(all, "scene", "broken_level.json");
  ASSERT_NE(scene, nullptr);
  const fs::path dir = fs::temp_directory_path() / ("bw-doc-broken-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "broken_level.json").string();
  std::ofstream(path) << scene->text;
  for (bool validate : {true, false}) {
    RunOptions o;
    o.scenePath = path;
    o.validate = validate;
    o.headless = true;
    o.memoryPrefs = true;
    RunResult res = bw::Run(o);
    EXPECT_EQ(res.exitCode, 2);
    // Every documented line, with the file as it was given.
    for (const std::string& l : Lines(Find(all, "errors", "broken_level.json")->text))
      EXPECT_NE(res.error.find(path + l.substr(l.find(':'))), std::string::npos) << l;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bw
