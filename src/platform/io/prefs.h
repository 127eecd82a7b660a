// The persistent key-value store of the player's progress: integers and strings.
// A JSON file, written atomically (temporary file, fsync, rename, fsync of the folder)
// at the end of every frame that changed it and at exit. A corrupt file is renamed
// aside with a warning and play starts with an empty store.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>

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
  // Where a corrupt file was moved at load ("" when the file was fine or absent).
  const std::string& setAsidePath() const { return m_SetAside; }
  // The default location: $XDG_DATA_HOME/bloomwick/prefs.json or ~/.local/share/bloomwick/prefs.json.
  static std::string DefaultPath();

  // The file format, shared with the fuzzer: a JSON object of key -> integer or string.
  static bool Parse(std::string_view text, Values& out, std::string& error);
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
  std::string m_SetAside;
  Values m_Values;
  bool m_Dirty = false;
  bool m_FailureLogged = false;
};

}  // namespace bw
