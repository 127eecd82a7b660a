/*
 * Writes one JSON object per fixed step, describing the scene for later comparison. After each
 * step the Recorder fills a Line with the step and time, lets the registered contributors add
 * their fields in order, appends the log text captured since the previous step, and stores the
 * result in memory or in a file. Line keeps its values as ready-made JSON text, so ToJson only has
 * to arrange and join them. Close ends the capture and reports whether all writing succeeded.
 */
#include "platform/diag/trace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include "platform/base/log.h"

namespace bw::trace {

namespace {
struct Entry {
  int order;
  Contributor fn;
};
std::vector<Entry>& Contributors() {
  // Created on first use, so contributors can register during static initialisation, whatever
  // order the source files start in.
  static std::vector<Entry> v;
  return v;
}

// Known keys are written in this order, whoever adds them first; other keys follow in the order
// they were added.
constexpr const char* kOrder[] = {"step",     "time",      "level",  "pos",    "up",     "vel",    "grounded",
                                  "wallCount", "edge",     "module", "ran",    "sprite", "flowers", "events", "log"};
}  // namespace

std::string FormatNumber(double v) {
  // JSON has no way to write NaN or infinity.
  if (!std::isfinite(v)) return "null";
  char buf[64];
  std::to_chars_result r;
  float f = static_cast<float>(v);
  // Values that came from floats print as floats: 0.1f gives "0.1", not "0.10000000149011612".
  if (static_cast<double>(f) == v)
    r = std::to_chars(buf, buf + sizeof buf, f);
  else
    r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string QuoteString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  // The byte must be unsigned: as a signed char, UTF-8 bytes from 0x80 up would be negative and
  // fall into the control-character branch below.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

// Setting a key again replaces its value and keeps its place, so an object never has duplicate
// keys. The text must already be valid JSON, as ToJson copies it unquoted.
void Line::Put(std::string_view key, std::string json) {
  for (auto& f : m_Fields)
    if (f.first == key) {
      f.second = std::move(json);
      return;
    }
  m_Fields.emplace_back(std::string(key), std::move(json));
}

void Line::Int(std::string_view key, long long v) { Put(key, std::to_string(v)); }
void Line::Float(std::string_view key, double v) { Put(key, FormatNumber(v)); }
void Line::Bool(std::string_view key, bool v) { Put(key, v ? "true" : "false"); }
void Line::String(std::string_view key, std::string_view v) { Put(key, QuoteString(v)); }
void Line::Null(std::string_view key) { Put(key, "null"); }
void Line::Raw(std::string_view key, std::string json) { Put(key, std::move(json)); }

void Line::Floats(std::string_view key, std::initializer_list<float> v) {
  std::string s = "[";
  bool first = true;
  for (float f : v) {
    if (!first) s += ",";
    first = false;
    s += FormatNumber(f);
  }
  Put(key, s + "]");
}

void Line::Strings(std::string_view key, const std::vector<std::string>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ",";
    s += QuoteString(v[i]);
  }
  Put(key, s + "]");
}

bool Line::Has(std::string_view key) const {
  for (auto& f : m_Fields)
    if (f.first == key) return true;
  return false;
}

std::string Line::ToJson() const {
  std::string s = "{";
  bool first = true;
  auto emit = [&](const std::pair<std::string, std::string>& f) {
    if (!first) s += ",";
    first = false;
    s += QuoteString(f.first);
    s += ":";
    s += f.second;
  };
  auto known = [](const std::string& k) {
    return std::find_if(std::begin(kOrder), std::end(kOrder), [&](const char* o) { return k == o; }) != std::end(kOrder);
  };
  // Two passes: first the listed keys in table order, then the rest. Keys that were not set are
  // simply left out.
  for (const char* k : kOrder)
    for (auto& f : m_Fields)
      if (f.first == k) emit(f);
  for (auto& f : m_Fields)
    if (!known(f.first)) emit(f);
  return s + "}";
}

void AddContributor(int order, Contributor fn) {
  auto& v = Contributors();
  // upper_bound places a new entry after those of equal order, so ties run in the order they were
  // registered: adding 10 to 10, 20 puts it between them.
  auto it = std::upper_bound(v.begin(), v.end(), order, [](int o, const Entry& e) { return o < e.order; });
  v.insert(it, Entry{order, fn});
}

void Contribute(Scene& scene, Line& line) {
  for (auto& e : Contributors()) e.fn(scene, line);
}

// ---------------------------------------------------------------- Recorder

Recorder* Recorder::Install(Scene& scene, const std::string& path, std::string& error) {
  std::unique_ptr<Recorder> r(new Recorder());
  // An empty path keeps the lines in memory instead of writing a file.
  if (path.empty()) {
    r->m_Memory = true;
  } else {
    r->m_File = std::fopen(path.c_str(), "wb");
    if (!r->m_File) {
      error = "cannot create the trace file " + path;
      // Leaves before the scene is touched, so a failed open installs no recorder and captures no
      // log.
      return nullptr;
    }
  }
  r->m_Log = std::make_unique<CapturingLogSink>();
  // Taken before the move: the scene owns the recorder from here on, and the caller gets a plain
  // pointer that must not be deleted.
  Recorder* raw = r.get();
  scene.SetService(ServiceSlot::App, std::move(r));
  return raw;
}

Recorder* Recorder::Find(Scene& scene) { return static_cast<Recorder*>(scene.service(ServiceSlot::App)); }

Recorder::~Recorder() { Close(); }

void Recorder::AfterFixedStep(Scene& scene) {
  m_Line.Clear();
  m_Line.Int("step", scene.time().fixedStepCount);
  // Microseconds are plenty, and 0.2 reads better than the float sum 0.19999999.
  m_Line.Float("time", std::round(static_cast<double>(scene.time().fixedTime) * 1e6) / 1e6);
  Contribute(scene, m_Line);
  std::vector<std::string> logs;
  // Empty once Close has run; the log field is then written as an empty list.
  if (m_Log) {
    for (auto& l : m_Log->lines()) logs.push_back(std::string(log::LevelName(l.level)) + ": " + l.text);
    // Cleared each step, so a message appears only in the step it belongs to.
    m_Log->Clear();
  }
  // Set after the contributors have run, so it replaces any "log" field they added.
  m_Line.Strings("log", logs);
  std::string json = m_Line.ToJson();
  ++m_Count;
  if (m_Memory) {
    m_Lines.push_back(std::move(json));
    return;
  }
  if (!m_File) return;
  json.push_back('\n');
  // A short write does not stop the run; it is remembered and reported by Close.
  if (std::fwrite(json.data(), 1, json.size(), m_File) != json.size()) m_Failed = true;
}

bool Recorder::Close() {
  // Unregisters the log sink first. A second call finds no file and returns the same result, so
  // the destructor may follow an explicit Close.
  m_Log.reset();
  if (!m_File) return !m_Failed;
  // Buffered data may reach the disk only now, so a full disk can first show up here.
  if (std::fflush(m_File) != 0) m_Failed = true;
  if (std::fclose(m_File) != 0) m_Failed = true;
  m_File = nullptr;
  return !m_Failed;
}

}  // namespace bw::trace
