// Whole-game runs through the real runner, headless: the shipped scene (or the shipped
// scene started at one level), an input script, and the trace kept in memory.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/diag/trace.h"
#include "support/headless_run.h"

namespace bw::scenario {

using json = nlohmann::json;

inline std::string SourcePath(const std::string& rel) { return std::string(BW_SOURCE_DIR) + "/" + rel; }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The level maps in play order, as the level generator reads them.
inline std::vector<std::string> LevelMaps() {
  json cfg = json::parse(ReadFile(SourcePath("assets/levels/game.json")));
  return cfg.at("levels").get<std::vector<std::string>>();
}

// The shipped scene with the level manager's first level set to `level`.
inline std::string SceneStartingAt(int level) {
  json scene = json::parse(ReadFile(SourcePath("assets/scenes/game.json")));
  for (json& o : scene["objects"])
    for (json& c : o["components"])
      if (c.value("type", "") == "InSceneLevelManager") c["firstLevel"] = level;
  return scene.dump();
}

// `sceneText` with the character's controller retuned: walk limits (ground and air) and
// jump velocity scaled by these factors.
inline std::string Retuned(const std::string& sceneText, float walk, float jump) {
  json scene = json::parse(sceneText);
  for (json& o : scene["objects"])
    for (json& c : o["components"])
      if (c.value("type", "") == "GroundedCharacterController") {
        for (const char* f : {"m_WalkForceApplyLimit", "m_AirForceApplyLimit"}) c[f] = c.at(f).get<float>() * walk;
        c["m_JumpVelocity"] = c.at("m_JumpVelocity").get<float>() * jump;
      }
  return scene.dump();
}

struct Played {
  std::vector<json> lines;
  std::string error;
};

// Plays `inputPath` on the scene to the script's natural end (one second past its last
// action). `everyFrame` sees the session after each frame.
inline Played Play(const std::string& sceneText, const std::string& inputPath,
                const std::function<void(Session&)>& everyFrame = nullptr) {
  RunOptions o = test::HeadlessRun();
  o.sceneText = sceneText;
  o.inputPath = inputPath;
  Played r;
  Session s;
  if (!s.Open(o, r.error)) return r;
  const int frames = s.plannedFrames();
  for (int i = 0; i < frames; ++i) {
    s.Frame();
    if (everyFrame) everyFrame(s);
  }
  r.lines = test::TraceLines(s);
  return r;
}

// Level events of the run in order, with the level that was current on their line.
struct Event {
  int step;
  int level;
  std::string name;
};
inline std::vector<Event> Events(const std::vector<json>& lines) {
  std::vector<Event> out;
  for (const json& l : lines)
    for (const json& e : l.value("events", json::array()))
      out.push_back({l.value("step", 0), l.value("level", -1), e.get<std::string>()});
  return out;
}

// Distinct levels in the order they became current.
inline std::vector<int> LevelsEntered(const std::vector<json>& lines) {
  std::vector<int> out;
  for (const json& l : lines) {
    int lv = l.value("level", -1);
    if (out.empty() || out.back() != lv) out.push_back(lv);
  }
  return out;
}

inline bool IsGood(const std::string& status) {
  return status == "Active" || status == "Falling" || status == "Reverting";
}

}  // namespace bw::scenario
