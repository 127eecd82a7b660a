// Keyframed curves and colour gradients, as level designers author them in scene data.
#pragma once

#include <vector>

#include "platform/base/math.h"

namespace bw {

struct Keyframe {
  float time = 0, value = 0, inTangent = 0, outTangent = 0;
};

enum class WrapMode : int { Clamp = 0, Loop = 1, PingPong = 2 };

// Cubic Hermite segments between keys; outside the keys the wrap modes apply.
// Scene form: [[t, v], [t, v, inTan, outTan], ...] or {"keys": [...], "pre": "Loop", "post": "Clamp"}.
struct AnimationCurve {
  std::vector<Keyframe> keys;
  WrapMode preWrap = WrapMode::Clamp;
  WrapMode postWrap = WrapMode::Clamp;
  float Evaluate(float t) const;
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  static AnimationCurve Constant(float t0, float t1, float v);
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
  float Duration() const { return keys.empty() ? 0.0f : keys.back().time - keys.front().time; }
};

struct GradientColorKey {
  Color color;
  float time = 0;
};
struct GradientAlphaKey {
  float alpha = 1, time = 0;
};

// Scene form: {"colors": [[t, "#rrggbb"], ...], "alphas": [[t, a], ...], "mode": "Blend"|"Fixed"}.
struct Gradient {
  std::vector<GradientColorKey> colorKeys;
  std::vector<GradientAlphaKey> alphaKeys;
  bool fixedMode = false;
  Color Evaluate(float t) const;
};

}  // namespace bw
