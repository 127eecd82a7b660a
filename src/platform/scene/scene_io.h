// Loading scene files into a Scene. Every problem is collected with the file, the
// object path and the field it concerns; a scene with errors is never started.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

struct SceneError {
  std::string file;
  std::string objectPath;  // "Level 1/Flower A", or "" for file-level problems
  std::string field;       // "Flower.m_FallTime", "transform.position", or ""
  std::string message;
  std::string ToString() const;
};

struct SceneLoadResult {
  std::vector<SceneError> errors;
  bool ok() const { return errors.empty(); }
  std::string Report() const;  // one line per error
};

struct SceneLoadOptions {
  // Wake the loaded objects (Awake / OnEnable). Off for validation-only loads.
  bool awaken = true;
};

SceneLoadResult LoadSceneFile(const std::string& path, Scene& scene, const SceneLoadOptions& opt = {});
SceneLoadResult LoadSceneText(const std::string& text, const std::string& fileLabel, Scene& scene,
                              const SceneLoadOptions& opt = {});

// Raw settings the loader keeps for facilities that parse their own part.
// (The input bindings object of "settings.input", as JSON text.)
const std::string& SceneInputBindingsJson(const Scene& scene);

}  // namespace bw
