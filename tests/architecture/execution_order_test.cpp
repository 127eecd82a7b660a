// The cycle's order: input is read before the modules choose, the modules before the
// character's step, the character before moving scenery, scenery before the moving-point
// solver carries the character along, and the volume check after every move of the step;
// visuals, the camera and the camera brain follow. Each component type sits in its band,
// named in its declaration, never a bare number.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

TEST(ExecutionOrder, TheBandsRunInTheCyclesOrder) {
  struct Band {
    const char* name;
    int order;
  };
  const Band chain[] = {
      {"GameFlow", order::GameFlow},
      {"Input", order::Input},
      {"LightRegistry", order::LightRegistry},
      {"Detection", order::Detection},
      {"Default", order::Default},
      {"LevelUI", order::LevelUI},
      {"Modules", order::Modules},
      {"Character", order::Character},
      {"CharacterPush", order::CharacterPush},
      {"Movers", order::Movers},
      {"MoverFollowers", order::MoverFollowers},
      {"MovingPointSolver", order::MovingPointSolver},
      {"VolumeIntegrity", order::VolumeIntegrity},
      {"Visuals", order::Visuals},
      {"Camera", order::Camera},
      {"Timeline", order::Timeline},
      {"CameraBrain", order::CameraBrain},
  };
  for (size_t i = 1; i < std::size(chain); ++i)
    EXPECT_LT(chain[i - 1].order, chain[i].order) << chain[i - 1].name << " must run before " << chain[i].name;
  // The UI's own widgets and windows settle before the level reads them.
  EXPECT_LT(order::UIWidgets, order::UIWindows);
  EXPECT_LT(order::UIWindows, order::Default);
  // Room inside the level-UI band for looks that follow the flower sets.
  EXPECT_LT(order::LevelUI + 10, order::Modules);
}

int OrderOf(const char* type) {
  const ComponentType* t = TypeRegistry::Get().Find(type);
  EXPECT_NE(t, nullptr) << type << " is not registered";
  return t ? t->executionOrder : 0;
}

TEST(ExecutionOrder, TheShippedTypesSitInTheirBands) {
  struct Case {
    const char* type;
    int band;
  };
  const Case cases[] = {
      {"GameManager", order::GameFlow},
      {"PlayerInput", order::Input},
      {"DetectedableLightManager", order::LightRegistry},
      {"lightDetector", order::Detection},
      {"InSceneLevelManager", order::Default},
      {"Flower", order::Default},
      {"FlowerSetContorller", order::LevelUI},
      {"AbilityModuleManager", order::Modules},
      {"GroundedCharacterController", order::Character},
      {"HoverCharacterController", order::Character},
      {"CharacterPusher", order::CharacterPush},
      {"RunnerDemoPathMover", order::Movers},
      {"Zipline", order::MoverFollowers},
      {"CapsuleMovingColliderSolver", order::MovingPointSolver},
      {"CapsuleVolumeIntegrity", order::VolumeIntegrity},
      {"FixedUpdateRenderInterpolator", order::Visuals},
      {"SpriteAnimator", order::Visuals},
      {"BasicCameraTracker", order::Camera},
      {"TimelinePlayer", order::Timeline},
      {"CameraBrain", order::CameraBrain},
  };
  for (const Case& c : cases) EXPECT_EQ(OrderOf(c.type), c.band) << c.type;

  // One step of the character, type by type.
  const char* step[] = {"PlayerInput",        "AbilityModuleManager",        "GroundedCharacterController",
                        "RunnerDemoPathMover", "CapsuleMovingColliderSolver", "CapsuleVolumeIntegrity",
                        "SpriteAnimator",     "BasicCameraTracker",          "CameraBrain"};
  for (size_t i = 1; i < std::size(step); ++i)
    EXPECT_LT(OrderOf(step[i - 1]), OrderOf(step[i])) << step[i - 1] << " must run before " << step[i];
}

TEST(ExecutionOrder, EveryDeclarationNamesItsBand) {
  // BW_COMPONENT(Type, order::Band) or order::Band + n; a bare number hides the intent.
  const std::regex decl(R"(BW_COMPONENT\(\s*(\w+)\s*,\s*([^)]*)\))");
  const std::regex named(R"(^order::\w+(\s*[+-]\s*\d+)?$)");
  const fs::path root(BW_SOURCE_DIR);
  std::string report;
  int seen = 0;
  for (const auto& e : fs::recursive_directory_iterator(root / "src")) {
    if (!e.is_regular_file() || e.path().extension() != ".cpp") continue;
    std::ifstream in(e.path());
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      ++n;
      if (line.rfind("BW_COMPONENT(", 0) != 0) continue;  // the macro's uses, not its mentions
      std::smatch m;
      if (!std::regex_search(line, m, decl)) continue;
      ++seen;
      if (!std::regex_match(m[2].str(), named))
        report += fs::relative(e.path(), root).generic_string() + ":" + std::to_string(n) + ": " + m[1].str() +
                  " runs at \"" + m[2].str() + "\"; name its band from platform/scene/execution_order.h\n";
    }
  }
  EXPECT_GT(seen, 100) << "the scan found too few declarations";
  EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
}  // namespace bw
