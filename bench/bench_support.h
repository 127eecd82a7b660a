// Small helpers the benchmark programs share.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/render/camera.h"
#include "platform/scene/core.h"

namespace bw::bench {

// The middle of the samples (the upper one of an even count); `v` must not be empty.
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The scene's main camera, orthographic, looking down +z from z = -10 like the game's.
inline Camera* AddMainCamera(Scene& scene, Color background, float orthographicSize = 7) {
  GameObject* cam = scene.CreateObject("Main Camera");
  cam->SetTag("MainCamera");
  auto* c = cam->AddComponent<Camera>();
  c->orthographicSize = orthographicSize;
  c->backgroundColor = background;
  cam->transform().SetPosition({0, 0, -10});
  return c;
}

}  // namespace bw::bench
