// The scene loader on arbitrary bytes: it reports, it never crashes.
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
  bw::SceneLoadOptions opt;
  opt.awaken = false;
  bw::SceneLoadResult r = bw::LoadSceneText(text, "fuzz.json", scene, opt);
  // Every error renders to a line.
  for (auto& e : r.errors) (void)e.ToString().size();
  return 0;
}
