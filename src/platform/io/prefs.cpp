#include "platform/io/prefs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/base/log.h"

namespace bw {

using json = nlohmann::json;

namespace {

std::string DirName(const std::string& path) {
  size_t s = path.find_last_of('/');
  if (s == std::string::npos) return ".";
  if (s == 0) return "/";
  return path.substr(0, s);
}

std::string BaseName(const std::string& path) {
  size_t s = path.find_last_of('/');
  return s == std::string::npos ? path : path.substr(s + 1);
}

// mkdir -p; true when the folder exists afterwards.
bool MakeDirs(const std::string& dir) {
  if (dir.empty() || dir == "." || dir == "/") return true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!MakeDirs(DirName(dir))) return false;
  return ::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const std::string& data) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    off += static_cast<size_t>(n);
  }
  return true;
}

std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Temp files of writers that died mid-write ("prefs.json.tmp-<pid>"); the live
// file is always whole, so these are only litter.
void RemoveStaleTemps(const std::string& path) {
  std::string dir = DirName(path), prefix = BaseName(path) + ".tmp-";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (!end || *end || pid <= 0) continue;
    if (pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;  // still running
    ::unlink((dir + "/" + name).c_str());
  }
  ::closedir(d);
}

Prefs::CrashHook g_CrashHook = nullptr;

void AtStage(const char* stage) {
  if (g_CrashHook) g_CrashHook(stage);
}

}  // namespace

void Prefs::SetCrashHookForTests(CrashHook hook) { g_CrashHook = hook; }

Prefs& Prefs::Of(Scene& scene) {
  if (auto* p = dynamic_cast<Prefs*>(scene.service(ServiceSlot::Prefs))) return *p;
  return Install(scene, "");
}

Prefs& Prefs::Install(Scene& scene, const std::string& path) {
  auto p = std::make_unique<Prefs>(path);
  Prefs& ref = *p;
  scene.SetService(ServiceSlot::Prefs, std::move(p));
  return ref;
}

Prefs::Prefs(std::string path) : m_Path(std::move(path)) {
  if (!m_Path.empty()) Load();
}

Prefs::~Prefs() {
  if (m_Dirty) Save();
}

std::string Prefs::DefaultPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/bloomwick/prefs.json";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/bloomwick/prefs.json";
  return "bloomwick-prefs.json";
}

int Prefs::GetInt(std::string_view key, int defaultValue) const {
  auto it = m_Values.find(key);
  if (it == m_Values.end()) return defaultValue;
  if (auto* v = std::get_if<int>(&it->second)) return *v;
  return defaultValue;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) const {
  auto it = m_Values.find(key);
  if (it == m_Values.end()) return std::string(defaultValue);
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  return std::string(defaultValue);
}

void Prefs::SetInt(std::string_view key, int value) {
  auto it = m_Values.find(key);
  if (it != m_Values.end()) {
    if (auto* v = std::get_if<int>(&it->second); v && *v == value) return;
    it->second = value;
  } else {
    m_Values.emplace(std::string(key), value);
  }
  MarkDirty();
}

void Prefs::SetString(std::string_view key, std::string_view value) {
  auto it = m_Values.find(key);
  if (it != m_Values.end()) {
    if (auto* v = std::get_if<std::string>(&it->second); v && *v == value) return;
    it->second = std::string(value);
  } else {
    m_Values.emplace(std::string(key), std::string(value));
  }
  MarkDirty();
}

bool Prefs::HasKey(std::string_view key) const { return m_Values.find(key) != m_Values.end(); }

void Prefs::DeleteKey(std::string_view key) {
  auto it = m_Values.find(key);
  if (it == m_Values.end()) return;
  m_Values.erase(it);
  MarkDirty();
}

void Prefs::DeleteAll() {
  if (m_Values.empty()) return;
  m_Values.clear();
  MarkDirty();
}

bool Prefs::Parse(std::string_view text, Values& out, std::string& error) {
  out.clear();
  json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    error = "not valid JSON";
    return false;
  }
  if (!doc.is_object()) {
    error = "expected a JSON object of key to value";
    return false;
  }
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const json& v = *it;
    if (v.is_number_integer()) {
      bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= static_cast<uint64_t>(INT_MAX)
                                         : (v.get<int64_t>() >= INT_MIN && v.get<int64_t>() <= INT_MAX);
      if (!fits) {
        error = "key \"" + it.key() + "\": integer out of the 32-bit range";
        return false;
      }
      out.emplace(it.key(), static_cast<int>(v.get<int64_t>()));
    } else if (v.is_string()) {
      out.emplace(it.key(), v.get<std::string>());
    } else {
      error = "key \"" + it.key() + "\": expected an integer or a string";
      return false;
    }
  }
  return true;
}

std::string Prefs::Serialize(const Values& values) {
  json doc = json::object();
  for (auto& [k, v] : values) {
    if (auto* i = std::get_if<int>(&v))
      doc[k] = *i;
    else
      doc[k] = std::get<std::string>(v);
  }
  // Invalid UTF-8 in a stored string must not make the save throw.
  return doc.dump(1, '\t', false, json::error_handler_t::replace) + "\n";
}

void Prefs::Load() {
  m_Values.clear();
  RemoveStaleTemps(m_Path);
  std::ifstream in(m_Path, std::ios::binary);
  if (!in) return;  // a first run: nothing stored yet
  std::stringstream ss;
  ss << in.rdbuf();
  in.close();
  std::string error;
  Values parsed;
  if (Parse(ss.str(), parsed, error)) {
    m_Values = std::move(parsed);
    return;
  }
  // Keep the damaged file for the player (or us) to look at, and start afresh.
  std::string aside = m_Path + ".corrupt-" + Timestamp();
  for (int n = 1; ::access(aside.c_str(), F_OK) == 0 && n < 1000; ++n)
    aside = m_Path + ".corrupt-" + Timestamp() + "-" + std::to_string(n);
  if (std::rename(m_Path.c_str(), aside.c_str()) == 0) {
    m_SetAside = aside;
    log::Warning("Preference file " + m_Path + " is corrupt (" + error + "); moved it to " + aside +
                 " and starting with an empty store");
  } else {
    log::Warning("Preference file " + m_Path + " is corrupt (" + error + ") and could not be moved aside (" +
                 std::strerror(errno) + "); starting with an empty store");
  }
}

bool Prefs::Save() {
  if (m_Path.empty()) {
    m_Dirty = false;
    return true;
  }
  auto fail = [&](const std::string& what) {
    // Stays dirty so a later frame retries; one log line per run of failures.
    if (!m_FailureLogged) log::Error("Could not save preferences to " + m_Path + ": " + what + ": " + std::strerror(errno));
    m_FailureLogged = true;
    return false;
  };
  std::string dir = DirName(m_Path);
  if (!MakeDirs(dir)) return fail("cannot create the folder " + dir);
  std::string data = Serialize(m_Values);
  std::string tmp = m_Path + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create " + tmp);
  const size_t half = data.size() / 2;
  bool wrote = WriteAll(fd, data.substr(0, half));
  AtStage("mid-write");
  wrote = wrote && WriteAll(fd, data.substr(half));
  if (!wrote || ::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    errno = e;
    return fail("cannot write " + tmp);
  }
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return fail("cannot write " + tmp);
  }
  AtStage("before-rename");
  if (std::rename(tmp.c_str(), m_Path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return fail("cannot replace the file");
  }
  // The rename is durable only once the folder's entry is on disk.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  m_Dirty = false;
  m_FailureLogged = false;
  return true;
}

}  // namespace bw
