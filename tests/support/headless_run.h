// Test helper: the options of a headless run through the real runner, with the
// preference store and the trace kept in memory, and the trace read back as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/base/log.h"
#include "platform/diag/trace.h"

namespace bw::test {

// `scene` relative to the source tree; errors only on the terminal. Tests drive play
// from the first frame, like input scripts: no title screen.
inline RunOptions HeadlessRun(const std::string& scene = "assets/scenes/game.json") {
  RunOptions o;
  o.scenePath = std::string(BW_SOURCE_DIR) + "/" + scene;
  o.headless = true;
  o.memoryPrefs = true;
  o.traceInMemory = true;
  o.logLevel = LogLevel::Error;
  o.title = RunOptions::Title::Off;
  return o;
}

inline std::vector<nlohmann::json> TraceLines(const Session& s) {
  std::vector<nlohmann::json> lines;
  if (s.recorder())
    for (const std::string& l : s.recorder()->lines()) lines.push_back(nlohmann::json::parse(l));
  return lines;
}

}  // namespace bw::test
