// The layering, checked over the sources so it cannot decay silently:
// - the platform facilities include only those before them in the order base, scene,
//   physics, io, render, ui, diag; a facility's internal/ headers only from that facility
//   (or from the sources the shared list below names); no game header in src/platform;
// - no SDL, Bullet, Box2D or nlohmann header in game code or in a public platform header;
// - each game subsystem includes the platform's public headers and the game folders its
//   row below allows (today's edges: a new one is a design decision, made here);
// - app, which wires everything together, may include anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kFacilities = {"base", "scene", "physics", "io", "render", "ui", "diag"};

// Game folder -> the other game folders it may include.
const std::map<std::string, std::set<std::string>> kGameIncludes = {
    {"abilities", {"character", "input", "level_objects"}},
    {"camera", {"game_flow", "level_objects"}},  // the view glides through a world turn, measuring where the world will stand
    {"character", {"abilities", "input"}},
    {"game_flow", {"character", "input", "light", "ui"}},
    {"input", {"abilities", "character"}},  // the on-screen controls show the buttons of unlocked abilities
    {"level_objects", {"abilities", "character", "game_flow", "input"}},  // world turning moves the character; doors read its buttons; effects read the jetpack and the dash
    {"light", {"character", "game_flow", "ui"}},
    {"prototypes", {"game_flow", "ui"}},
    {"ui", {"game_flow", "light"}},
};

// Library-facing headers that another facility's sources share, by name: the JSON parse
// that notes repeated keys serves the scene loader as well as base.
const std::map<std::string, std::set<std::string>> kSharedInternal = {
    {"platform/base/internal/json_keys.h", {"scene"}},
};

const std::regex kLibraryHeader(R"(^(SDL[^/]*\.h|SDL2/.*|bt[A-Z].*\.h|Bullet[A-Za-z]*/.*|LinearMath/.*|box2d/.*|nlohmann/.*)$)");

struct Include {
  std::string file;  // relative to the source root, e.g. "src/ui/top_bar_controller.cpp"
  int line;
  std::string path;  // as written
  bool angled;
};

// Where a source file sits: "platform" with its facility (and whether it is internal), a
// game folder, or "app".
struct Place {
  std::string folder;    // "platform", "app" or the game folder
  std::string facility;  // platform only
  bool internal = false;
  bool header = false;
};

Place PlaceOf(const std::string& rel) {
  // rel: "src/<folder>/..."
  std::vector<std::string> parts;
  for (const auto& p : fs::path(rel)) parts.push_back(p.string());
  Place pl;
  pl.folder = parts.size() > 1 ? parts[1] : "";
  if (pl.folder == "platform" && parts.size() > 3) {
    pl.facility = parts[2];
    pl.internal = parts.size() > 4 && parts[3] == "internal";
  }
  pl.header = fs::path(rel).extension() == ".h";
  return pl;
}

// The folder an include names, with the same reading: "platform/render/internal/x.h".
Place TargetOf(const std::string& inc) {
  return PlaceOf("src/" + inc);
}

std::vector<Include> ScanSources() {
  const fs::path root(BW_SOURCE_DIR);
  const std::regex directive(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
  std::vector<Include> out;
  for (const auto& e : fs::recursive_directory_iterator(root / "src")) {
    if (!e.is_regular_file()) continue;
    const auto ext = e.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string rel = fs::relative(e.path(), root).generic_string();
    std::ifstream in(e.path());
    std::string text;
    int n = 0;
    while (std::getline(in, text)) {
      ++n;
      std::smatch m;
      if (std::regex_search(text, m, directive)) out.push_back({rel, n, m[2].str(), m[1].str() == "<"});
    }
  }
  std::sort(out.begin(), out.end(), [](const Include& a, const Include& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  return out;
}

int FacilityIndex(const std::string& f) {
  auto it = std::find(kFacilities.begin(), kFacilities.end(), f);
  return it == kFacilities.end() ? -1 : static_cast<int>(it - kFacilities.begin());
}

// Empty when the include is allowed; otherwise why not.
std::string Violation(const Include& inc) {
  const Place from = PlaceOf(inc.file);
  const bool library = std::regex_match(inc.path, kLibraryHeader);
  if (from.folder == "app") return "";
  if (library) {
    if (from.folder != "platform") return "a library header in game code";
    if (from.header && !from.internal) return "a library header in a public platform header (keep it in internal/)";
    return "";
  }
  // Our own headers are included by their path from src/ ("platform/..." or "<folder>/...").
  const bool ours = !inc.angled && fs::exists(fs::path(BW_SOURCE_DIR) / "src" / inc.path);
  if (!ours) {
    if (!inc.angled) return "not a path from src/ (include our headers as \"folder/file.h\")";
    return "";  // the standard library and the system
  }
  const Place to = TargetOf(inc.path);
  if (from.folder == "platform") {
    if (to.folder != "platform") return "a game header in the platform layer";
    const int a = FacilityIndex(from.facility), b = FacilityIndex(to.facility);
    if (a < 0) return "platform/" + from.facility + " is not a facility of the table";
    if (b < 0) return "platform/" + to.facility + " is not a facility of the table";
    if (to.internal && from.header && !from.internal) return "an internal header in a public platform header";
    if (to.internal && to.facility != from.facility) {
      auto shared = kSharedInternal.find(inc.path);
      if (shared == kSharedInternal.end() || !shared->second.count(from.facility) || from.header)
        return "another facility's internal header";
    }
    if (b > a) return "platform/" + from.facility + " comes before platform/" + to.facility;
    return "";
  }
  auto row = kGameIncludes.find(from.folder);
  if (row == kGameIncludes.end()) return "src/" + from.folder + " has no row in the include table";
  if (to.folder == "platform") return to.internal ? "a platform internal header in game code" : "";
  if (to.folder == from.folder) return "";
  if (to.folder == "app") return "game code including app";
  if (!row->second.count(to.folder)) return from.folder + " may not include " + to.folder;
  return "";
}

TEST(IncludeRules, EveryIncludeInSrcFollowsTheLayering) {
  const auto includes = ScanSources();
  ASSERT_GT(includes.size(), 200u) << "the scan found too few includes under " << BW_SOURCE_DIR;
  std::string report;
  for (const Include& inc : includes) {
    std::string why = Violation(inc);
    if (!why.empty()) report += inc.file + ":" + std::to_string(inc.line) + ": #include " + (inc.angled ? "<" : "\"") +
                                inc.path + (inc.angled ? ">" : "\"") + ": " + why + "\n";
  }
  EXPECT_TRUE(report.empty()) << report;
}

TEST(IncludeRules, TheTableHasNoUnusedEdges) {
  // A row that allows more than the code uses lets the layering loosen unnoticed: an edge
  // nobody needs any more is deleted from the table.
  std::map<std::string, std::set<std::string>> used;
  for (const Include& inc : ScanSources()) {
    const Place from = PlaceOf(inc.file);
    if (inc.angled || !kGameIncludes.count(from.folder)) continue;
    if (!fs::exists(fs::path(BW_SOURCE_DIR) / "src" / inc.path)) continue;
    const Place to = TargetOf(inc.path);
    if (to.folder != from.folder && to.folder != "platform") used[from.folder].insert(to.folder);
  }
  for (const auto& [folder, allowed] : kGameIncludes) {
    EXPECT_TRUE(fs::is_directory(fs::path(BW_SOURCE_DIR) / "src" / folder)) << "src/" << folder << " is gone";
    for (const std::string& to : allowed)
      EXPECT_TRUE(used[folder].count(to)) << folder << " -> " << to << " is allowed but no longer used";
  }
}

TEST(IncludeRules, TheCheckCatchesEachKindOfBreach) {
  // The rule itself, on includes that break it (the including files need not exist; the
  // included ones do, as that is how our own headers are told from the system's).
  struct Case {
    const char* file;
    const char* include;
    bool angled;
    const char* why;  // empty: allowed
  };
  const Case cases[] = {
      {"src/platform/scene/core.cpp", "platform/base/log.h", false, ""},
      {"src/platform/scene/core.cpp", "platform/render/render.h", false, "platform/scene comes before platform/render"},
      {"src/platform/render/render.cpp", "platform/render/internal/render_impl.h", false, ""},
      {"src/platform/ui/ui.cpp", "platform/render/internal/render_impl.h", false, "another facility's internal header"},
      {"src/platform/scene/scene_io.cpp", "platform/base/internal/json_keys.h", false, ""},
      {"src/platform/scene/scene_io.h", "platform/base/internal/json_keys.h", false, "an internal header in a public platform header"},
      {"src/platform/render/render.h", "platform/render/internal/render_impl.h", false, "an internal header in a public platform header"},
      {"src/platform/io/prefs.cpp", "platform/base/internal/json_keys.h", false, "another facility's internal header"},
      {"src/platform/base/log.cpp", "character/character_art.h", false, "a game header in the platform layer"},
      {"src/platform/render/render.h", "SDL.h", true, "a library header in a public platform header (keep it in internal/)"},
      {"src/platform/render/render.cpp", "SDL.h", true, ""},
      {"src/platform/physics/internal/bullet.h", "btBulletDynamicsCommon.h", true, ""},
      {"src/character/character_art.cpp", "box2d/box2d.h", true, "a library header in game code"},
      {"src/ui/top_bar_controller.cpp", "nlohmann/json.hpp", true, "a library header in game code"},
      {"src/light/flower.cpp", "platform/render/internal/render_impl.h", false, "a platform internal header in game code"},
      {"src/camera/vcam_zone.cpp", "light/flower.h", false, "camera may not include light"},
      {"src/ui/top_bar_controller.cpp", "light/flower.h", false, ""},
      {"src/light/flower.cpp", "app/runner.h", false, "game code including app"},
      {"src/app/main.cpp", "nlohmann/json.hpp", true, ""},
      {"src/newthing/a.cpp", "platform/base/log.h", false, "src/newthing has no row in the include table"},
      {"src/light/flower.cpp", "flower.h", false, "not a path from src/ (include our headers as \"folder/file.h\")"},
      {"src/light/flower.cpp", "vector", true, ""},
  };
  for (const Case& c : cases) {
    std::string why = Violation(Include{c.file, 1, c.include, c.angled});
    EXPECT_EQ(why, c.why) << c.file << " including " << c.include;
  }
}

}  // namespace
