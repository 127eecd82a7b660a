// Operations are declared with t.Operation beside the fields, not dispatched by hand: no
// component in src overrides Invoke or InvokeFloat, except the sprite animation player,
// whose operation names are its states' names, which are data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(Declarations, NoComponentDispatchesOperationsByHand) {
  const std::set<std::string> allowed = {"src/platform/render/sprite_anim.h", "src/platform/render/sprite_anim.cpp"};
  const std::regex override_(R"(\bbool\s+(\w+::)?Invoke(Float)?\s*\(\s*std::string_view[^)]*\)\s*(override|\{))");
  const fs::path root(BW_SOURCE_DIR);
  std::string report;
  for (const auto& e : fs::recursive_directory_iterator(root / "src")) {
    if (!e.is_regular_file() || (e.path().extension() != ".h" && e.path().extension() != ".cpp")) continue;
    const std::string rel = fs::relative(e.path(), root).generic_string();
    if (allowed.count(rel) || rel == "src/platform/scene/core.cpp") continue;
    std::ifstream in(e.path());
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      ++n;
      if (std::regex_search(line, override_))
        report += rel + ":" + std::to_string(n) + ": a hand-written dispatcher; declare t.Operation(\"Name\", &T::Method) instead\n";
    }
  }
  EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
