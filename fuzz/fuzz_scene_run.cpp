// The scene loader, then the scene itself: what loads without errors is woken and run for
// a few frames (creation, templates instantiated at wake, fixed steps, updates). A scene
// that loads must not crash the game.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/log.h"
#include "platform/scene/scene_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (bw::log::SetConsoleEnabled(false), true);
  (void)quiet;
  std::string text(reinterpret_cast<const char*>(data), size);
  bw::Scene scene;
  bw::SceneLoadResult r = bw::LoadSceneText(text, "fuzz.json", scene);
  if (!r.ok()) return 0;
  for (int frame = 0; frame < 4; ++frame) scene.RunFrame(1.0f / 60);
  return 0;
}
