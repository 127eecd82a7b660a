// The per-fixed-step trace of a run (--trace FILE). Subsystems contribute fields to each
// line through contributors registered at start-up; the recorder writes one JSON object
// per fixed step (after that step's physics) with the fields in a fixed order.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

class CapturingLogSink;

namespace trace {

// Numbers are written in the shortest form that reads back exactly (floats as floats),
// independent of the locale, so two identical runs give identical files. NaN and
// infinities have no JSON form and are written as null.
class Line {
 public:
  void Int(std::string_view key, long long v);
  void Float(std::string_view key, double v);
  void Bool(std::string_view key, bool v);
  void String(std::string_view key, std::string_view v);
  void Null(std::string_view key);
  void Floats(std::string_view key, std::initializer_list<float> v);
  void Strings(std::string_view key, const std::vector<std::string>& v);
  // Already-formatted JSON (a contributor's own array or object).
  void Raw(std::string_view key, std::string json);
  // The finished JSON object: step, time, level, pos, up, vel, grounded, wallCount, edge,
  // module, sprite, flowers, events, log first (those present), then any other keys
  // in the order they were first set.
  std::string ToJson() const;
  bool Has(std::string_view key) const;
  void Clear() { m_Fields.clear(); }

 private:
  void Put(std::string_view key, std::string json);
  std::vector<std::pair<std::string, std::string>> m_Fields;
};

// JSON text helpers shared with contributors.
std::string FormatNumber(double v);
std::string QuoteString(std::string_view s);

using Contributor = void (*)(Scene& scene, Line& line);
// Lower order runs first; a later contributor's field replaces an earlier one's.
void AddContributor(int order, Contributor fn);
void Contribute(Scene& scene, Line& line);

// Registers from a static initialiser: static bw::trace::Registration r(10, &Fill);
struct Registration {
  Registration(int order, Contributor fn) { AddContributor(order, fn); }
};

// The scene service that writes the lines (ServiceSlot::App, so it runs after physics).
// Each line: "step" (1-based fixed-step count), "time" (fixed-step time, s), the
// contributors' fields, and "log": the log lines since the previous line, each as
// "level: text" (level is info, warning or error).
class Recorder : public SceneService {
 public:
  // Writes to `path`; "" keeps the lines in memory only (tests). Returns null and
  // fills `error` when the file cannot be created.
  static Recorder* Install(Scene& scene, const std::string& path, std::string& error);
  static Recorder* Find(Scene& scene);
  ~Recorder() override;

  void AfterFixedStep(Scene& scene) override;
  // Flushes and closes the file; false on a write error.
  bool Close();
  // Lines kept in memory (memory mode only).
  const std::vector<std::string>& lines() const { return m_Lines; }
  long long linesWritten() const { return m_Count; }
  bool writeFailed() const { return m_Failed; }

 private:
  Recorder() = default;
  std::FILE* m_File = nullptr;
  bool m_Memory = false;
  bool m_Failed = false;
  long long m_Count = 0;
  std::vector<std::string> m_Lines;
  std::unique_ptr<CapturingLogSink> m_Log;
  Line m_Line;
};

}  // namespace trace
}  // namespace bw
