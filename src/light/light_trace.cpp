// The trace's "flowers" field: the status names of the current level's flowers.
#include <string>
#include <vector>

#include "light/flower.h"
#include "light/level_link.h"
#include "platform/diag/trace.h"

namespace bw {
namespace {
void FillFlowers(Scene& scene, trace::Line& line) {
  std::vector<std::string> names;
  for (Flower* f : level_link::CurrentLevelFlowers(scene)) names.emplace_back(FlowerStatusName(f->GetStatus()));
  line.Strings("flowers", names);
}
const trace::Registration g_FlowersTrace(40, &FillFlowers);
}  // namespace
}  // namespace bw
