#include "platform/base/curves.h"

#include <algorithm>

namespace bw {

static float WrapTime(float t, float t0, float t1, WrapMode mode) {
  float len = t1 - t0;
  if (len <= 0) return t0;
  switch (mode) {
    case WrapMode::Loop: return t0 + mathf::Repeat(t - t0, len);
    case WrapMode::PingPong: return t0 + mathf::PingPong(t - t0, len);
    default: return mathf::Clamp(t, t0, t1);
  }
}

float AnimationCurve::Evaluate(float t) const {
  if (keys.empty()) return 0.0f;
  if (keys.size() == 1) return keys[0].value;
  float t0 = keys.front().time, t1 = keys.back().time;
  if (t < t0) t = WrapTime(t, t0, t1, preWrap);
  else if (t > t1) t = WrapTime(t, t0, t1, postWrap);
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
  if (it == keys.begin()) return keys.front().value;
  if (it == keys.end()) return keys.back().value;
  const Keyframe& a = *(it - 1);
  const Keyframe& b = *it;
  float dt = b.time - a.time;
  if (dt <= 0) return b.value;
  float s = (t - a.time) / dt;
  float s2 = s * s, s3 = s2 * s;
  float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  float tan = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
  AnimationCurve c;
  c.keys = {{t0, v0, 0, tan}, {t1, v1, tan, 0}};
  return c;
}
AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
  AnimationCurve c;
  c.keys = {{t0, v, 0, 0}, {t1, v, 0, 0}};
  return c;
}
AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  AnimationCurve c;
  c.keys = {{t0, v0, 0, 0}, {t1, v1, 0, 0}};
  return c;
}

namespace {
// A gradient channel at t: the first or last key outside them, else the key ending the
// span t falls in (fixed mode) or the blend across that span.
// Keys are read in place when in time order (as files and code write them); only keys out
// of order pay for a sorted copy, so evaluating allocates nothing (particles do it per
// particle per frame).
template <class Key, class V, class Lerp>
V KeyedValue(const std::vector<Key>& given, float t, bool fixedMode, V Key::*value, V none, Lerp lerp) {
  if (given.empty()) return none;
  const auto earlier = [](const Key& x, const Key& y) { return x.time < y.time; };
  std::vector<Key> sorted;
  if (!std::is_sorted(given.begin(), given.end(), earlier)) {
    sorted = given;
    std::sort(sorted.begin(), sorted.end(), earlier);
  }
  const std::vector<Key>& keys = sorted.empty() ? given : sorted;
  if (t <= keys.front().time) return keys.front().*value;
  if (t >= keys.back().time) return keys.back().*value;
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t > keys[i].time) continue;
    if (fixedMode) return keys[i].*value;
    float s = (t - keys[i - 1].time) / std::max(1e-6f, keys[i].time - keys[i - 1].time);
    return lerp(keys[i - 1].*value, keys[i].*value, s);
  }
  return none;
}
}  // namespace

Color Gradient::Evaluate(float t) const {
  t = mathf::Clamp01(t);
  Color c = KeyedValue(colorKeys, t, fixedMode, &GradientColorKey::color, Color::White(),
                       [](Color x, Color y, float s) { return Color::Lerp(x, y, s); });
  c.a = KeyedValue(alphaKeys, t, fixedMode, &GradientAlphaKey::alpha, 1.0f,
                   [](float x, float y, float s) { return mathf::Lerp(x, y, s); });
  return c;
}

}  // namespace bw
