/*
 * Sends each log line to stderr and to registered callbacks. The public calls wrap their text in a
 * LogLine and pass it to Emit, which reads the settings and sinks from one shared LogState under
 * its mutex, then prints and calls the sinks after letting go of it. CapturingLogSink is such a
 * callback tied to an object's lifetime: it registers on construction and unregisters by id on
 * destruction.
 */
#include "platform/base/log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace bw {

std::string ClipForMessage(std::string_view s, size_t limit) {
  if (s.size() <= limit) return std::string(s);
  // s[cut] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx) the cut
  // moves back: with limit 80 and a two-byte character at 79 and 80, it ends at 79 and the whole
  // character goes.
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return std::string(s.substr(0, cut)) + "... (" + std::to_string(s.size()) + " bytes)";
}
namespace {
struct LogState {
  std::mutex mu;
  LogLevel consoleLevel = LogLevel::Info;
  bool consoleOn = true;
  bool consoleVerbose = false;
  int nextId = 1;
  std::vector<std::pair<int, std::function<void(const LogLine&)>>> sinks;
};
LogState& State() {
  static LogState s;
  return s;
}
}  // namespace

namespace log {
const char* LevelName(LogLevel l) {
  switch (l) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    default: return "error";
  }
}
bool ParseLevel(std::string_view s, LogLevel& out) {
  if (s == "info") out = LogLevel::Info;
  else if (s == "warning") out = LogLevel::Warning;
  else if (s == "error") out = LogLevel::Error;
  else return false;
  return true;
}
static void Emit(LogLine line) {
  LogLevel level = line.level;
  // The sinks are copied under the lock and called outside it, because the mutex is not recursive:
  // a sink that logs or adds another sink would otherwise deadlock.
  std::vector<std::function<void(const LogLine&)>> sinks;
  bool print;
  {
    auto& st = State();
    std::lock_guard<std::mutex> lock(st.mu);
    print = st.consoleOn && level >= st.consoleLevel && (!line.chatter || st.consoleVerbose);
    for (auto& s : st.sinks) sinks.push_back(s.second);
  }
  if (print) std::fprintf(stderr, "[%s] %s\n", LevelName(level), line.text.c_str());
  for (auto& s : sinks) s(line);
}
void Write(LogLevel level, std::string_view text) { Emit(LogLine{level, std::string(text), false}); }
void Chatter(LogLevel level, std::string_view text) { Emit(LogLine{level, std::string(text), true}); }
void Info(std::string_view t) { Write(LogLevel::Info, t); }
void Warning(std::string_view t) { Write(LogLevel::Warning, t); }
void Error(std::string_view t) { Write(LogLevel::Error, t); }
void SetConsoleLevel(LogLevel l) {
  std::lock_guard<std::mutex> lock(State().mu);
  State().consoleLevel = l;
}
void SetConsoleVerbose(bool on) {
  std::lock_guard<std::mutex> lock(State().mu);
  State().consoleVerbose = on;
}
void SetConsoleEnabled(bool on) {
  std::lock_guard<std::mutex> lock(State().mu);
  State().consoleOn = on;
}
SinkId AddSink(std::function<void(const LogLine&)> sink) {
  auto& st = State();
  std::lock_guard<std::mutex> lock(st.mu);
  // Ids only count up and are not reused after a removal, so an old id cannot remove a newer sink.
  int id = st.nextId++;
  st.sinks.emplace_back(id, std::move(sink));
  return id;
}
void RemoveSink(SinkId id) {
  auto& st = State();
  std::lock_guard<std::mutex> lock(st.mu);
  for (auto it = st.sinks.begin(); it != st.sinks.end(); ++it)
    if (it->first == id) {
      st.sinks.erase(it);
      return;
    }
}
}  // namespace log

CapturingLogSink::CapturingLogSink() {
  // The callback holds this object's address, which is why the class cannot be copied.
  m_Id = log::AddSink([this](const LogLine& l) { m_Lines.push_back(l); });
}
CapturingLogSink::~CapturingLogSink() { log::RemoveSink(m_Id); }
bool CapturingLogSink::Contains(std::string_view text) const { return Count(text) > 0; }
bool CapturingLogSink::Contains(LogLevel level, std::string_view text) const {
  for (auto& l : m_Lines)
    if (l.level == level && l.text == text) return true;
  return false;
}
// Matches the whole text of a line, not a part of it.
int CapturingLogSink::Count(std::string_view text) const {
  int n = 0;
  for (auto& l : m_Lines)
    if (l.text == text) ++n;
  return n;
}

}  // namespace bw
