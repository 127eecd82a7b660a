// Small value types shared by the whole game: vectors, quaternions, colours, rects.
// Conventions: world up is +Y, forward is +Z, angles are degrees, a positive rotation
// about +Y turns +Z toward +X (left-handed, like most 2D-side-view engines).
#pragma once

#include <cmath>
#include <cstdint>

namespace bw {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;
// The smallest normal float. It serves as a guard against dividing by nothing, and is far too
// small to be a tolerance for comparing ordinary values.
constexpr float kEpsilon = 1.17549435e-38f;
// A vector at or below this length normalises to zero.
constexpr float kNormalizeThreshold = 0.00001f;

namespace mathf {
// A NaN fails both comparisons and comes back unchanged.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// The inverse of Lerp, held to 0..1: InverseLerp(10, 20, 15) is 0.5. It also works with a > b, and
// an empty range gives 0 instead of dividing by zero.
inline float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
// Halves round to even (2.5 -> 2, 3.5 -> 4).
inline float Round(float v) { return std::nearbyint(v); }
// Saturating: NaN gives 0 and values beyond int range the nearest end, where a plain
// cast would be undefined.
inline int ToIntSaturated(float v) {
  // Only NaN differs from itself.
  if (!(v == v)) return 0;
  // 2147483647 has no exact float; the next one up is 2147483648, so that is the first value to
  // saturate.
  if (v >= 2147483648.0f) return 2147483647;
  // Written as a subtraction because 2147483648 does not fit an int before the minus is applied.
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(v);
}
// Halves go to the even neighbour here too, so 2.5 gives 2.
inline int RoundToInt(float v) { return ToIntSaturated(std::nearbyint(v)); }
inline int FloorToInt(float v) { return ToIntSaturated(std::floor(v)); }
inline int CeilToInt(float v) { return ToIntSaturated(std::ceil(v)); }
// Sign of zero is +1, which callers that pick a facing rely on.
inline float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
// Lands exactly on the target once it is within maxDelta, so it does not overshoot. A negative
// maxDelta moves away from the target.
inline float MoveTowards(float cur, float target, float maxDelta) {
  if (std::fabs(target - cur) <= maxDelta) return target;
  return cur + Sign(target - cur) * maxDelta;
}
// The tolerance grows with the larger operand: near 1000 it is about 0.001. The small floor lets
// values at or next to zero compare equal.
inline bool Approximately(float a, float b) {
  float m = std::fmax(std::fabs(a), std::fabs(b));
  return std::fabs(b - a) < std::fmax(0.000001f * m, kEpsilon * 8.0f);
}
// Using floor makes negative input wrap upward: Repeat(-30, 360) is -30 + 360 = 330. The clamp
// catches rounding at the ends, so the result can be length itself. The length must not be zero.
inline float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }
// Rises to length and falls back over a period of twice that: with length 3, t = 4 gives 3 - |4 -
// 3| = 2.
inline float PingPong(float t, float length) {
  t = Repeat(t, length * 2.0f);
  return length - std::fabs(t - length);
}
// The shortest signed turn, from just above -180 up to 180. From 350 to 10 the difference -340
// wraps to 20; from 10 to 350 it wraps to 340 and becomes -20.
inline float DeltaAngle(float current, float target) {
  float d = Repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}
// The cubic 3t^2 - 2t^3 has zero slope at both ends, so motion starts and stops gently. At t =
// 0.25 the weight is 0.15625.
inline float SmoothStep(float from, float to, float t) {
  t = Clamp01(t);
  t = -2.0f * t * t * t + 3.0f * t * t;
  return to * t + from * (1.0f - t);
}
// velocity is both input and output: the caller keeps it from one step to the next, with a
// separate variable for each value being smoothed.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float dt);
}  // namespace mathf

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  static constexpr Vec2 Zero() { return {0, 0}; }
  static constexpr Vec2 One() { return {1, 1}; }
  static constexpr Vec2 Up() { return {0, 1}; }
  static constexpr Vec2 Down() { return {0, -1}; }
  static constexpr Vec2 Left() { return {-1, 0}; }
  static constexpr Vec2 Right() { return {1, 0}; }
  Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  Vec2 operator-() const { return {-x, -y}; }
  Vec2 operator*(float s) const { return {x * s, y * s}; }
  Vec2 operator/(float s) const { return {x / s, y / s}; }
  Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  // Exact comparison with no tolerance; a vector holding NaN is not even equal to itself.
  bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Vec2& o) const { return !(*this == o); }
  // Needs no square root, so comparing it with a squared distance is the cheaper test.
  float SqrMagnitude() const { return x * x + y * y; }
  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
  // A vector too short to have a reliable direction gives exactly zero, so callers can test for
  // that case.
  Vec2 Normalized() const {
    float m = Magnitude();
    return m > kNormalizeThreshold ? *this / m : Vec2{};
  }
  static float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vec2 a, Vec2 b) { return (a - b).Magnitude(); }
  static Vec2 Lerp(Vec2 a, Vec2 b, float t) { t = mathf::Clamp01(t); return a + (b - a) * t; }
  // Only shortens, keeping the direction: (6, 8) with maxLen 5 is scaled by 5 / 10 to (3, 4).
  // Comparing squares leaves the square root for vectors that are really cut.
  static Vec2 ClampMagnitude(Vec2 v, float maxLen) {
    float sq = v.SqrMagnitude();
    if (sq > maxLen * maxLen) return v * (maxLen / std::sqrt(sq));
    return v;
  }
  // Unsigned angle in degrees.
  static float Angle(Vec2 a, Vec2 b);
  // Positive when b lies counterclockwise of a: Right to Up is +90. Exactly opposite vectors give
  // +180, since Sign treats zero as positive.
  static float SignedAngle(Vec2 a, Vec2 b);
  static Vec2 MoveTowards(Vec2 cur, Vec2 target, float maxDelta);
  // A quarter turn counterclockwise, keeping the length: (1, 0) becomes (0, 1).
  static Vec2 Perpendicular(Vec2 v) { return {-v.y, v.x}; }
};
inline Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  // Not explicit, so a Vec2 can be passed wherever a Vec3 is wanted and lands on the z = 0 plane.
  constexpr Vec3(Vec2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}
  static constexpr Vec3 Zero() { return {0, 0, 0}; }
  static constexpr Vec3 One() { return {1, 1, 1}; }
  static constexpr Vec3 Up() { return {0, 1, 0}; }
  static constexpr Vec3 Down() { return {0, -1, 0}; }
  static constexpr Vec3 Left() { return {-1, 0, 0}; }
  static constexpr Vec3 Right() { return {1, 0, 0}; }
  static constexpr Vec3 Forward() { return {0, 0, 1}; }
  static constexpr Vec3 Back() { return {0, 0, -1}; }
  Vec2 xy() const { return {x, y}; }
  Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator-() const { return {-x, -y, -z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  // Exact, which suits the checks against Vec3{} after Normalized, as that returns true zeros for
  // short vectors.
  bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Vec3& o) const { return !(*this == o); }
  float SqrMagnitude() const { return x * x + y * y + z * z; }
  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
  Vec3 Normalized() const {
    float m = Magnitude();
    return m > kNormalizeThreshold ? *this / m : Vec3{};
  }
  static float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // The order matters, as swapping the arguments flips the sign. Right x Up is Forward, and Up x
  // Forward is Right.
  static Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float Distance(Vec3 a, Vec3 b) { return (a - b).Magnitude(); }
  static Vec3 Lerp(Vec3 a, Vec3 b, float t) { t = mathf::Clamp01(t); return a + (b - a) * t; }
  static Vec3 LerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
  // onNormal need not have unit length, because the result is divided by its squared length. A
  // zero onNormal gives the zero vector.
  static Vec3 Project(Vec3 v, Vec3 onNormal);
  static Vec3 ProjectOnPlane(Vec3 v, Vec3 planeNormal);
  static float Angle(Vec3 a, Vec3 b);
  // The axis only decides the sign; the size is the plain angle between a and b. Forward to Right
  // about Up is +90.
  static float SignedAngle(Vec3 a, Vec3 b, Vec3 axis);
  static Vec3 MoveTowards(Vec3 cur, Vec3 target, float maxDelta);
  static Vec3 ClampMagnitude(Vec3 v, float maxLen) {
    float sq = v.SqrMagnitude();
    if (sq > maxLen * maxLen) return v * (maxLen / std::sqrt(sq));
    return v;
  }
  static Vec3 Min(Vec3 a, Vec3 b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
  static Vec3 Max(Vec3 a, Vec3 b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }
  // n must have unit length, or the result is scaled wrongly. (1, -1, 0) reflected in Up becomes
  // (1, 1, 0).
  static Vec3 Reflect(Vec3 v, Vec3 n) { return v - n * (2.0f * Dot(v, n)); }
};
inline Vec3 operator*(float s, Vec3 v) { return v * s; }
// False if any component is NaN or infinite.
inline bool IsFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool IsFinite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A rotation, with the identity as default. Turning vectors assumes unit length, which the
// constructors do not enforce; call Normalized on values put together by hand.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quat Identity() { return {0, 0, 0, 1}; }
  static Quat AngleAxis(float degrees, Vec3 axis);
  // Rotation order Z, then X, then Y (applied to the vector in that order).
  static Quat Euler(float xDeg, float yDeg, float zDeg);
  static Quat Euler(Vec3 e) { return Euler(e.x, e.y, e.z); }
  static Quat FromToRotation(Vec3 from, Vec3 to);
  static Quat LookRotation(Vec3 forward, Vec3 up = Vec3::Up());
  // Turns at an even rate along the shorter arc, with t held to 0..1. Lerp is cheaper but its rate
  // varies along the way.
  static Quat Slerp(Quat a, Quat b, float t);
  static Quat Lerp(Quat a, Quat b, float t);
  static Quat RotateTowards(Quat from, Quat to, float maxDegrees);
  // The turn between two rotations in degrees, from 0 to 180, whatever the sign of either
  // quaternion.
  static float Angle(Quat a, Quat b);
  static float Dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  Quat Inverse() const;
  Quat Normalized() const;
  // Each component in [0, 360).
  Vec3 EulerAngles() const;
  void ToAngleAxis(float& degrees, Vec3& axis) const;
  // Inline: the character turns vectors by quaternions many times a step.
  Quat operator*(Quat q) const {
    // The product applies q first and this rotation second, so a child's local rotation goes on
    // the right of its parent's.
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
            w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  Vec3 operator*(Vec3 v) const {
    // v' = v + 2w(q x v) + 2(q x (q x v))
    Vec3 q{x, y, z};
    // This shorter form replaces q * v * inverse(q) and holds only for unit quaternions.
    Vec3 t = Vec3::Cross(q, v) * 2.0f;
    return v + t * w + Vec3::Cross(q, t);
  }
  // Compares components, so q and -q are unequal here although they turn vectors alike; Angle
  // gives 0 for such a pair.
  bool operator==(const Quat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const Quat& o) const { return !(*this == o); }
};

// Channels normally run from 0 to 1, but neither the constructor nor the operators limit them;
// ToRGBA8 clamps when packing.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  static constexpr Color Red() { return {1, 0, 0, 1}; }
  static constexpr Color Green() { return {0, 1, 0, 1}; }
  static constexpr Color Blue() { return {0, 0, 1, 1}; }
  static constexpr Color Yellow() { return {1, 0.92f, 0.016f, 1}; }
  static Color Lerp(Color a, Color b, float t) {
    t = mathf::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
  }
  // "#rrggbb" or "#rrggbbaa"; returns false on a malformed string.
  static bool FromHex(const char* s, Color& out);
  Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  // Scales alpha along with the colour channels.
  Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Color& o) const { return !(*this == o); }
  uint32_t ToRGBA8() const;
};

// Stored as its minimum corner and size, unlike Bounds, which keeps a centre.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  // The upper edges are excluded, so a point on the border of two adjoining rects belongs to just
  // one. A zero or negative size contains nothing.
  bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  Vec2 Center() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

// Axis-aligned box in 3D, used by physics bounds and the camera.
struct Bounds {
  // extents are half sizes: a box 4 wide has extents.x = 2. They should not be negative, or Min
  // and Max change places.
  Vec3 center, extents;
  Vec3 Min() const { return center - extents; }
  Vec3 Max() const { return center + extents; }
  // Points on any face count as inside, the upper ones included.
  bool Contains(Vec3 p) const {
    Vec3 a = Min(), b = Max();
    return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y && p.z >= a.z && p.z <= b.z;
  }
  // Clamps each axis separately, so a point already inside comes back unchanged.
  Vec3 ClosestPoint(Vec3 p) const { return Vec3::Max(Min(), Vec3::Min(Max(), p)); }
};

}  // namespace bw
