// The persistent key-value store of the player's progress: integers and strings.
// A JSON file, written atomically (temporary file, fsync, rename, fsync of the folder)
// at the end of every frame that changed it and at exit. A corrupt file is renamed
// aside with a warning and play starts with an empty store.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core.h"

namespace bw {

class Prefs : public SceneService {
 public:
  // The scene's store; an in-memory store (no file) unless the runner installed one.
  static Prefs& Of(Scene& scene);
  // A store backed by `path` ("" = in memory only). Loads it now.
  explicit Prefs(std::string path = "");
  ~Prefs() override;

  int GetInt(std::string_view key, int defaultValue = 0) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
  void SetInt(std::string_view key, int value);
  void SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Writes the file now if anything changed; returns false (and logs) on an I/O failure.
  bool Save();
  bool dirty() const { return m_Dirty; }
  const std::string& path() const { return m_Path; }
  // The default location: $XDG_DATA_HOME/bloomwick/prefs.json or ~/.local/share/bloomwick/prefs.json.
  static std::string DefaultPath();

  void EndOfFrame(Scene&) override { if (m_Dirty) Save(); }

 private:
  void Load();
  std::string m_Path;
  std::map<std::string, std::variant<int, std::string>, std::less<>> m_Values;
  bool m_Dirty = false;
};

}  // namespace bw
