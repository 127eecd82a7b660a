// Log lines at three levels. The game's own texts are logged exactly as written;
// tests read them back through a capturing sink.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

enum class LogLevel : int { Info = 0, Warning = 1, Error = 2 };

struct LogLine {
  LogLevel level;
  std::string text;
  // The game's own account of its flow ("EndCutScene", "GetCurrentScore 3"): kept in
  // sinks and traces at its level, but no fault, so the terminal shows it only when verbose.
  bool chatter = false;
};

// A name or value cut for an error message, so a huge one is not repeated whole in
// every line: at most `limit` bytes (never inside a UTF-8 character), then "..." and the
// full size.
std::string ClipForMessage(std::string_view s, size_t limit = 80);

namespace log {
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Write(LogLevel level, std::string_view text);
// A line at `level` that reports no fault (see LogLine::chatter).
void Chatter(LogLevel level, std::string_view text);

// Lines below this level are not printed to stderr (sinks still see every line), nor are
// chatter lines unless the console is verbose.
void SetConsoleLevel(LogLevel l);
void SetConsoleVerbose(bool on);
void SetConsoleEnabled(bool on);
const char* LevelName(LogLevel l);
bool ParseLevel(std::string_view s, LogLevel& out);

using SinkId = int;
SinkId AddSink(std::function<void(const LogLine&)> sink);
void RemoveSink(SinkId id);
}  // namespace log

// Collects every line while alive; for tests and for the trace.
class CapturingLogSink {
 public:
  CapturingLogSink();
  ~CapturingLogSink();
  CapturingLogSink(const CapturingLogSink&) = delete;
  CapturingLogSink& operator=(const CapturingLogSink&) = delete;
  const std::vector<LogLine>& lines() const { return m_Lines; }
  bool Contains(std::string_view text) const;
  bool Contains(LogLevel level, std::string_view text) const;
  int Count(std::string_view text) const;
  void Clear() { m_Lines.clear(); }
  std::vector<LogLine> Take() { auto l = std::move(m_Lines); m_Lines.clear(); return l; }

 private:
  log::SinkId m_Id;
  std::vector<LogLine> m_Lines;
};

}  // namespace bw
