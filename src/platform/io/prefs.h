// The persistent key-value store of the player's progress: integers and strings.
// A JSON file, written atomically (temporary file, fsync, rename, fsync of the folder)
// at the end of every frame that changed it and at exit. The store never destroys what
// it did not write: only a regular file (or a missing one) is read, moved aside or
// replaced; a symbolic link is followed to the file it names. A file that is not JSON
// is renamed aside and play starts empty; keys holding values of the wrong type are left
// out (the original file is copied aside) and the rest is kept. A file that exists but
// cannot be read is never saved over.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

class Prefs : public SceneService {
 public:
  using Value = std::variant<int, std::string>;
  using Values = std::map<std::string, Value, std::less<>>;

  // The scene's store; an in-memory store (no file) unless the runner installed one.
  static Prefs& Of(Scene& scene);
  // Installs a store backed by `path` ("" = in memory only) as the scene's store.
  static Prefs& Install(Scene& scene, const std::string& path);
  // A store backed by `path` ("" = in memory only). Loads it now.
  explicit Prefs(std::string path = "");
  ~Prefs() override;  // saves what is unsaved

  // A key holding the other type reads as absent (the default is returned).
  int GetInt(std::string_view key, int defaultValue = 0) const;
  bool HasInt(std::string_view key) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
  void SetInt(std::string_view key, int value);
  void SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();
  const Values& values() const { return m_Values; }

  // Writes the file now if anything changed; returns false (and logs) on an I/O failure.
  bool Save();
  bool dirty() const { return m_Dirty; }
  const std::string& path() const { return m_Path; }
  // Where a corrupt file was moved, or the original copied when some keys were left
  // out, at load ("" when the file was fine or absent).
  const std::string& setAsidePath() const { return m_SetAside; }
  // The key was in the file with a value that is neither an integer nor a string.
  bool WasSetAside(std::string_view key) const { return m_SetAsideKeys.find(key) != m_SetAsideKeys.end(); }

  // What went wrong opening the file. NotAFile: the path names a folder, a device, a
  // FIFO or the like; the game must not start on it. Unreadable: the file exists but
  // could not be read (or is too large); play goes on but nothing is saved over it.
  enum class LoadProblem { None, NotAFile, Unreadable };
  LoadProblem loadProblem() const { return m_Problem; }
  const std::string& loadError() const { return m_LoadError; }
  // The file a save writes: the path, or the file a symbolic link there points at.
  const std::string& targetPath() const { return m_Target; }
  static constexpr size_t kMaxFileBytes = size_t{16} << 20;
  // The default location: $XDG_DATA_HOME/bloomwick/prefs.json or ~/.local/share/bloomwick/prefs.json.
  static std::string DefaultPath();

  // The file format, shared with the fuzzer: a JSON object of key -> integer or string.
  // Parse fails on any wrong value; Read keeps the well-typed keys and lists the others
  // in `wrongKeys` ("key: reason"), failing only when the text is not a JSON object.
  static bool Parse(std::string_view text, Values& out, std::string& error);
  static bool Read(std::string_view text, Values& out, std::string& error, std::vector<std::string>& wrongKeys,
                   std::set<std::string, std::less<>>* wrongKeyNames = nullptr);
  static std::string Serialize(const Values& values);

  // Called at points of a save where a crash would hurt most ("mid-write": half the
  // temporary file written; "before-rename": temporary file complete). Tests kill the
  // process there to check the previous file survives whole. Null in the game.
  using CrashHook = void (*)(const char* stage);
  static void SetCrashHookForTests(CrashHook hook);

  void EndOfFrame(Scene&) override {
    if (m_Dirty) Save();
  }

 private:
  void Load();
  void MarkDirty() { m_Dirty = true; }
  std::string m_Path;
  std::string m_Target;
  std::string m_SetAside;
  std::set<std::string, std::less<>> m_SetAsideKeys;
  LoadProblem m_Problem = LoadProblem::None;
  std::string m_LoadError;
  Values m_Values;
  bool m_Dirty = false;
  bool m_FailureLogged = false;
};

}  // namespace bw
