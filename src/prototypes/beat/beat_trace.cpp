// The trace's "beat" field: the last beat tick, its kind, how many beat ticks and beats
// ran, and the play speed with its target.
#include <string>

#include "platform/diag/trace.h"
#include "prototypes/beat/beat_manager_old.h"

namespace bw {
namespace {
void FillBeat(Scene& scene, trace::Line& line) {
  BeatManagerOld* m = BeatManagerOld::instance;
  if (!m || &m->scene() != &scene) return;
  std::string json = "{\"tick\":" + std::to_string(m->lastBeat().tick) + ",\"type\":" +
                     trace::QuoteString(BeatTypeName(m->lastBeat().type)) + ",\"ticks\":" + std::to_string(m->beatTickCount()) +
                     ",\"beats\":" + std::to_string(m->beatCount()) + ",\"speed\":" + trace::FormatNumber(m->m_PlaySpeed) +
                     ",\"target\":" + trace::FormatNumber(m->GetTargetPlaySpeed()) + "}";
  line.Raw("beat", std::move(json));
}
const trace::Registration g_BeatTrace(60, &FillBeat);
}  // namespace
}  // namespace bw
