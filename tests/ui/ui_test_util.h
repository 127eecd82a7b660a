// Small builders for UI trees made in code.
#pragma once

#include "platform/scene/core.h"
#include "platform/io/input.h"
#include "platform/ui/ui.h"

namespace bw::uitest {

inline GameObject* MakeCanvas(Scene& s, const char* name = "Canvas") {
  GameObject* o = s.CreateObject(name);
  o->AddComponent<Canvas>();
  o->AddComponent<RectTransform>();
  return o;
}

// A rect anchored at the parent's centre, `pos` from it, of `size` canvas units.
inline GameObject* MakeRect(Scene& s, const char* name, GameObject* parent, Vec2 pos, Vec2 size) {
  GameObject* o = s.CreateObject(name, parent ? &parent->transform() : nullptr);
  auto* rt = o->AddComponent<RectTransform>();
  rt->sizeDelta = size;
  o->transform().SetLocalPosition({pos.x, pos.y, 0});
  return o;
}

// One rendered frame, then the input's per-frame edges are cleared like the runner does.
inline void Frame(Scene& s, float dt = 1.0f / 60.0f) {
  s.RunFrame(dt);
  s.RunGUI();
  Input::Of(s).BeginFrame();
}

// Screen point (origin bottom-left) of a canvas point on the default 1280x720 screen.
inline Vec2 CanvasPoint(float x, float y) { return {x, y}; }

inline void Click(Scene& s, Vec2 at) {
  Input& in = Input::Of(s);
  in.SetMouse(at);
  in.SetMouseButton(0, true);
  Frame(s);
  in.SetMouseButton(0, false);
  Frame(s);
}

}  // namespace bw::uitest
