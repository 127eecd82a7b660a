/*
 * Holds integer and string values in memory and mirrors them to one JSON file. The constructor
 * runs Load, which resolves symbolic links into m_Target, checks and reads the file, and either
 * fills m_Values or records in m_Problem why it could not. Setters mark the store dirty only on a
 * real change; Save then writes the whole map to a temporary file and renames it over m_Target.
 * m_Problem ties the two halves together: once Load has set it, Save refuses for the rest of the
 * object's life.
 */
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

// "/a/b" gives "/a", "/a" gives "/", and a bare "prefs.json" gives ".", so the result can always
// be opened as a folder.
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

// mkdir -p; true when the folder exists afterwards, else errno says why.
bool MakeDirs(const std::string& dir) {
  // The recursion ends here: DirName shortens the path step by step until it is "." or "/".
  if (dir.empty() || dir == "." || dir == "/") return true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  // Parents come first, because mkdir creates one level only. With just "/a" present, "/a/b/c"
  // makes "/a/b" and then "/a/b/c".
  if (!MakeDirs(DirName(dir))) return false;
  if (::mkdir(dir.c_str(), 0755) == 0) return true;
  // Another process may have created the name since the stat above, so EEXIST counts as success if
  // a folder is there now.
  if (errno != EEXIST) return false;
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The file a path names once symbolic links are followed, so a save replaces the file
// the link points at and leaves the link itself alone. A dangling link names the file
// it would point at. False (errno set) on a loop of links.
bool FollowLinks(const std::string& path, std::string& out) {
  std::string p = path;
  // The hop limit turns a loop such as a -> b -> a into ELOOP instead of an endless walk.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    // Any lstat failure also ends the walk with success; Load's own stat then meets the error and
    // sorts it out.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = p;
      return true;
    }
    char buf[4096];
    ssize_t n = ::readlink(p.c_str(), buf, sizeof buf - 1);
    if (n <= 0) {
      out = p;
      return true;
    }
    // readlink does not terminate the buffer, so the length has to come from n.
    std::string target(buf, static_cast<size_t>(n));
    // A relative target counts from the link's folder, not the working directory: "/a/p.json" ->
    // "../b/p.json" becomes "/a/../b/p.json".
    p = target[0] == '/' ? target : DirName(p) + "/" + target;
  }
  errno = ELOOP;
  return false;
}

// write may take only part of the data or be interrupted by a signal, so this continues from `off`
// until everything is handed over. Empty data succeeds without a call.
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
    // The whole rest of the name must be a positive number, so "prefs.json.tmp-12x" is left alone.
    // Zero and negative values must not reach kill, where they address process groups.
    if (!end || *end || pid <= 0) continue;
    if (pid == ::getpid()) continue;
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means it exists
    // but belongs to another user, so its file may still be in use.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;  // still running
    ::unlink((dir + "/" + name).c_str());
  }
  ::closedir(d);
}

// One hook for the whole process, shared by every store.
Prefs::CrashHook g_CrashHook = nullptr;

void AtStage(const char* stage) {
  if (g_CrashHook) g_CrashHook(stage);
}

}  // namespace

void Prefs::SetCrashHookForTests(CrashHook hook) { g_CrashHook = hook; }

Prefs& Prefs::Of(Scene& scene) {
  // The cast is unchecked: only a Prefs may be put in this slot.
  if (auto* p = static_cast<Prefs*>(scene.service(ServiceSlot::Prefs))) return *p;
  return Install(scene, "");
}

Prefs& Prefs::Install(Scene& scene, const std::string& path) {
  auto p = std::make_unique<Prefs>(path);
  // Taken before the move; the object stays at the same heap address when its unique_ptr changes
  // hands.
  Prefs& ref = *p;
  scene.SetService(ServiceSlot::Prefs, std::move(p));
  return ref;
}

// m_Target copies m_Path, not the moved-from `path`, and so relies on m_Path being declared first
// in the class.
Prefs::Prefs(std::string path) : m_Path(std::move(path)), m_Target(m_Path) {
  if (!m_Path.empty()) Load();
}

Prefs::~Prefs() {
  if (m_Dirty) Save();
}

std::string Prefs::DefaultPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored and HOME is tried next.
  if (xdg && *xdg == '/') return std::string(xdg) + "/bloomwick/prefs.json";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/bloomwick/prefs.json";
  // With neither variable usable, the file lands in the working directory.
  return "bloomwick-prefs.json";
}

int Prefs::GetInt(std::string_view key, int defaultValue) const {
  auto it = m_Values.find(key);
  if (it == m_Values.end()) return defaultValue;
  // Nothing is converted: a key stored as the string "5" returns the default here.
  if (auto* v = std::get_if<int>(&it->second)) return *v;
  return defaultValue;
}

bool Prefs::HasInt(std::string_view key) const {
  auto it = m_Values.find(key);
  return it != m_Values.end() && std::holds_alternative<int>(it->second);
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
    // Setting the same value again leaves the store clean, so code that does it every frame causes
    // no disk writes. A key holding a string falls through and changes type.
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

// The strict form of Read: one wrong value fails the whole text. Only the first reason is
// reported, and `out` is emptied so that no partial result escapes.
bool Prefs::Parse(std::string_view text, Values& out, std::string& error) {
  std::vector<std::string> wrong;
  if (!Read(text, out, error, wrong)) return false;
  if (wrong.empty()) return true;
  error = wrong.front();
  out.clear();
  return false;
}

bool Prefs::Read(std::string_view text, Values& out, std::string& error, std::vector<std::string>& wrongKeys,
                 std::set<std::string, std::less<>>* wrongKeyNames) {
  out.clear();
  wrongKeys.clear();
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
    std::string why;
    if (v.is_number_integer()) {
      // The unsigned case is compared as unsigned, because 18446744073709551615 read as int64_t
      // would become -1 and pass. 2147483647 fits; 2147483648 is listed as wrong.
      bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= static_cast<uint64_t>(INT_MAX)
                                         : (v.get<int64_t>() >= INT_MIN && v.get<int64_t>() <= INT_MAX);
      if (fits)
        out.emplace(it.key(), static_cast<int>(v.get<int64_t>()));
      else
        why = "integer out of the 32-bit range";
    } else if (v.is_string()) {
      out.emplace(it.key(), v.get<std::string>());
    } else {
      why = std::string("expected an integer or a string, got ") +
            (v.is_number() ? "a number with a fraction" : v.is_boolean() ? "a boolean" : v.is_null() ? "null"
                                                                        : v.is_array() ? "a list" : "an object");
    }
    // A wrong value does not stop the loop; the keys after it are still read.
    if (!why.empty()) {
      wrongKeys.push_back("key \"" + it.key() + "\": " + why);
      if (wrongKeyNames) wrongKeyNames->insert(it.key());
    }
  }
  return true;
}

std::string Prefs::Serialize(const Values& values) {
  // Starts as an object so that an empty store is written as {}. A default json value would be
  // written as null, which Read rejects.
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

namespace {

// A name for a copy beside `path` that does not exist yet.
std::string FreeAsideName(const std::string& path) {
  std::string aside = path + ".corrupt-" + Timestamp();
  // The timestamp has one-second steps, so a second copy within the same second gets "-1", the
  // next "-2" and so on.
  for (int n = 1; ::access(aside.c_str(), F_OK) == 0 && n < 1000; ++n)
    aside = path + ".corrupt-" + Timestamp() + "-" + std::to_string(n);
  return aside;
}

// Writes a new file (never replacing one) and syncs it.
bool WriteNewFile(const std::string& path, const std::string& data) {
  // O_EXCL makes open fail if the name already exists, even as a symbolic link.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // The copy must be on disk before a later save may replace the original, hence the fsync.
  bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
  int e = errno;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(path.c_str());
    errno = e;
  }
  return ok;
}

}  // namespace

// Each way out leaves loaded values, an empty store that may be saved, or an m_Problem that blocks
// saving. m_Dirty is not touched, so loading alone never leads to a rewrite of the file.
void Prefs::Load() {
  m_Values.clear();
  m_SetAsideKeys.clear();
  m_Problem = LoadProblem::None;
  m_LoadError.clear();
  auto problem = [&](LoadProblem p, const std::string& why) {
    m_Problem = p;
    m_LoadError = "Preference file " + m_Path + " " + why;
    // A path that is not a file stops the start; the runner reports that one.
    if (p == LoadProblem::Unreadable) log::Error(m_LoadError);
  };
  if (!FollowLinks(m_Path, m_Target)) {
    // FollowLinks sets no result when it fails.
    m_Target = m_Path;
    return problem(LoadProblem::NotAFile, std::string("cannot be followed: ") + std::strerror(errno));
  }
  struct stat st {};
  if (::stat(m_Target.c_str(), &st) != 0) {
    // Missing, or a file where a folder of the path should be: nothing stored yet (a
    // save reports the second).
    if (errno == ENOENT || errno == ENOTDIR) return;
    return problem(LoadProblem::Unreadable,
                   std::string("cannot be read (") + std::strerror(errno) + "); playing on without saving over it");
  }
  if (!S_ISREG(st.st_mode))
    return problem(LoadProblem::NotAFile, std::string("is ") + KindOf(st.st_mode) +
                                              ", not a regular file; it is left untouched");
  // Works on m_Target because Save names its temporary files after it, in the same folder.
  RemoveStaleTemps(m_Target);
  // Non-blocking, so a FIFO swapped in after the check cannot stall the start.
  int fd = ::open(m_Target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // The file vanished after the stat, which is the same as never having had one.
    if (errno == ENOENT) return;
    return problem(LoadProblem::Unreadable,
                   std::string("cannot be read (") + std::strerror(errno) + "); playing on without saving over it");
  }
  std::string text;
  int readErrno = 0;
  // Checked again on the open descriptor, because the path may name something else by now while
  // the descriptor cannot change.
  if (::fstat(fd, &st) != 0) {
    readErrno = errno;
  } else if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return problem(LoadProblem::NotAFile, std::string("is ") + KindOf(st.st_mode) +
                                              ", not a regular file; it is left untouched");
  } else if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
    ::close(fd);
    return problem(LoadProblem::Unreadable, "is " + std::to_string(st.st_size) + " bytes, more than a store can be (" +
                                                std::to_string(kMaxFileBytes) +
                                                "); playing on without reading or saving over it");
  } else {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        readErrno = errno;
        break;
      }
      if (n == 0) break;
      text.append(buf, static_cast<size_t>(n));
      if (text.size() > kMaxFileBytes) {  // grew while we read
        readErrno = EFBIG;
        break;
      }
    }
  }
  ::close(fd);
  if (readErrno != 0)
    return problem(LoadProblem::Unreadable,
                   std::string("cannot be read (") + std::strerror(readErrno) + "); playing on without saving over it");

  std::string error;
  std::vector<std::string> wrong;
  Values parsed;
  // True even when some keys are wrong; their names go to m_SetAsideKeys, which WasSetAside
  // answers from.
  if (Read(text, parsed, error, wrong, &m_SetAsideKeys)) {
    // Done before the copy is attempted, so the good keys stay readable even if the copy fails and
    // saving is blocked.
    m_Values = std::move(parsed);
    if (wrong.empty()) return;
    // Keep what can be read; the original stays beside it for the player (or us).
    std::string list;
    // Keeps the log line bounded: with 23 wrong keys, 20 are listed, followed by "; and 3 more".
    for (size_t i = 0; i < wrong.size() && i < 20; ++i) list += (i ? "; " : "") + wrong[i];
    if (wrong.size() > 20) list += "; and " + std::to_string(wrong.size() - 20) + " more";
    std::string aside = FreeAsideName(m_Target);
    // The original stays in place, wrong keys included, until the first save replaces it without
    // them.
    if (WriteNewFile(aside, text)) {
      m_SetAside = aside;
      log::Warning("Preference file " + m_Path + ": left out " + std::to_string(wrong.size()) + " key(s) (" + list +
                   "); kept the other " + std::to_string(m_Values.size()) + "; the original file is copied to " + aside);
    } else {
      // Without a copy the wrong keys must not be saved away: play on, save nothing.
      problem(LoadProblem::Unreadable, "has key(s) of the wrong type (" + list +
                                           ") and no copy could be kept (" + std::strerror(errno) +
                                           "); playing on without saving over it");
    }
    return;
  }
  // Keep the damaged file for the player (or us) to look at, and start afresh.
  std::string aside = FreeAsideName(m_Target);
  // The rename frees the path and m_Problem stays None, so the next save creates a new file there.
  // A symbolic link leading to it is not moved.
  if (std::rename(m_Target.c_str(), aside.c_str()) == 0) {
    m_SetAside = aside;
    log::Warning("Preference file " + m_Path + " is corrupt (" + error + "); moved it to " + aside +
                 " and starting with an empty store");
  } else {
    problem(LoadProblem::Unreadable, "is corrupt (" + error + ") and could not be moved aside (" +
                                         std::strerror(errno) + "); playing on without saving over it");
  }
}

bool Prefs::Save() {
  if (m_Path.empty()) {
    // Nothing to write for an in-memory store; clearing the flag keeps EndOfFrame from calling
    // again each frame.
    m_Dirty = false;
    return true;
  }
  auto fail = [&](const std::string& what, bool withErrno = true) {
    // Stays dirty so a later frame retries; one log line per run of failures.
    if (!m_FailureLogged)
      log::Error("Could not save preferences to " + m_Path + ": " + what + (withErrno ? std::string(": ") + std::strerror(errno) : ""));
    m_FailureLogged = true;
    return false;
  };
  if (m_Problem != LoadProblem::None) return false;  // reported at load; the runner exits 1
  // Whatever took the file's place since the load must not be replaced either.
  struct stat st {};
  // lstat, because m_Target was resolved at load: a link found here now is refused rather than
  // replaced. A missing file is fine.
  if (::lstat(m_Target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return fail(std::string("the path is now ") + KindOf(st.st_mode) + ", not a regular file", false);
  std::string dir = DirName(m_Target);
  if (!MakeDirs(dir)) return fail("cannot create the folder " + dir);
  std::string data = Serialize(m_Values);
  // Beside the target, because rename cannot cross file systems. The process id keeps two running
  // games apart and lets RemoveStaleTemps tell whose file it is.
  std::string tmp = m_Target + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create " + tmp);
  // Split in two only so that the hook can fire with a partial file on disk: 101 bytes go out as
  // 50 and then 51.
  const size_t half = data.size() / 2;
  bool wrote = WriteAll(fd, data.substr(0, half));
  AtStage("mid-write");
  wrote = wrote && WriteAll(fd, data.substr(half));
  // The data must be on disk before the rename; otherwise a power loss could leave the real name
  // on an incomplete file.
  if (!wrote || ::fsync(fd) != 0) {
    // close and unlink may change errno, which `fail` prints, so it is put back afterwards.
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
  // Replaces the old file in one step: a reader sees either the old contents or the new, never a
  // mix.
  if (std::rename(tmp.c_str(), m_Target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return fail("cannot replace the file");
  }
  // The rename is durable only once the folder's entry is on disk.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened does not fail the save, since the new file is already in place.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  m_Dirty = false;
  // Lets the next run of failures log its own line.
  m_FailureLogged = false;
  return true;
}

}  // namespace bw
