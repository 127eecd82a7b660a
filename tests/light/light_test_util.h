// Small scenes built in code for the light subsystem's tests.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/core.h"
#include "support/scene_build.h"
#include "platform/render/camera.h"
#include "platform/render/light2d.h"
#include "platform/physics/physics2d.h"

namespace bw::test {


// Puts box walls and point lights into a scene through a Build, so a light test can lay out its
// own obstacles in a few lines. Walls land on layer 8 unless told otherwise, and AddWallLayer
// gives that slot its name.
inline constexpr int kWallLayer = 8;

inline void AddWallLayer(Scene& s) { s.layerNames[kWallLayer] = "PlayerWall"; }

inline BoxCollider2D* Wall(Build& b, const std::string& name, Vec2 center, Vec2 size, int layer = kWallLayer) {
  GameObject* o = b.Obj(name, {center.x, center.y, 0});
  o->SetLayer(layer);
  auto* c = o->AddComponent<BoxCollider2D>();
  c->size = size;
  return c;
}

inline Light2D* PointLight(Build& b, const std::string& name, Vec2 pos, float range, float intensity,
                           LayerMask mask, Color color = Color::White()) {
  auto* l = b.Obj(name, {pos.x, pos.y, 0})->AddComponent<Light2D>();
  l->range = range;
  l->intensity = intensity;
  l->shadowMask = mask;
  l->color = color;
  return l;
}

// Runs n frames of 1/60 s.
// The main camera the light render tests look through: 3 units up, a dark blue clear.
inline Camera* LitCamera(Build& b) {
  GameObject* cam = b.Obj("Camera", {0, 0, -10});
  cam->SetTag("MainCamera");
  auto* c = cam->AddComponent<Camera>();
  c->orthographicSize = 3;
  c->backgroundColor = {0.05f, 0.06f, 0.1f, 1};
  return c;
}

// Runs n frames of 1/60 s.
inline void Frames(Scene& s, int n, float dt = 1.0f / 60.0f) {
  // With the default step, n = 30 advances the scene half a second, and n of zero or less runs
  // nothing.
  for (int i = 0; i < n; ++i) s.RunFrame(dt);
}

}  // namespace bw::test
