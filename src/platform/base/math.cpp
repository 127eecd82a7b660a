/*
 * Holds the longer routines behind the inline vector, quaternion and colour types. Quaternion
 * building rests on AngleAxis and Normalized, which fall back to the identity for degenerate
 * input, so callers get a usable rotation instead of a division by zero. Interpolation and angle
 * measurement treat q and -q as the same rotation, and RotateTowards combines Angle with Slerp.
 */
#include "platform/base/math.h"

#include <algorithm>
#include <cstring>

namespace bw {

float mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float dt) {
  // Keeps the division below finite when smoothTime is zero or negative.
  smoothTime = std::fmax(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float original = target;
  float maxChange = maxSpeed * smoothTime;
  // Limiting the distance limits the speed. The working target is then moved to fit the shortened
  // distance, which is why the real one is kept in original.
  change = Clamp(change, -maxChange, maxChange);
  target = current - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // True when the step has passed the real target: from 0 toward 10, an out of 10.2 makes both
  // sides true, so the result snaps to 10 and the motion stops.
  if ((original - current > 0.0f) == (out > original)) {
    out = original;
    velocity = (out - original) / dt;
  }
  return out;
}

float Vec2::Angle(Vec2 a, Vec2 b) {
  float d = std::sqrt(a.SqrMagnitude() * b.SqrMagnitude());
  if (d < 1e-15f) return 0.0f;
  // Rounding can push the cosine slightly past 1, where acos would give NaN.
  return std::acos(mathf::Clamp(Dot(a, b) / d, -1.0f, 1.0f)) * kRad2Deg;
}
float Vec2::SignedAngle(Vec2 a, Vec2 b) {
  float s = mathf::Sign(a.x * b.y - a.y * b.x);
  return Angle(a, b) * s;
}
Vec2 Vec2::MoveTowards(Vec2 cur, Vec2 target, float maxDelta) {
  Vec2 d = target - cur;
  float m = d.Magnitude();
  // The zero test matters for a negative maxDelta, which moves away from the target: with no
  // direction to follow, d / m would divide by zero.
  if (m <= maxDelta || m == 0.0f) return target;
  return cur + d / m * maxDelta;
}

Vec3 Vec3::Project(Vec3 v, Vec3 n) {
  float sq = Dot(n, n);
  if (sq < kEpsilon) return {};
  return n * (Dot(v, n) / sq);
}
Vec3 Vec3::ProjectOnPlane(Vec3 v, Vec3 n) { return v - Project(v, n); }
float Vec3::Angle(Vec3 a, Vec3 b) {
  float d = std::sqrt(a.SqrMagnitude() * b.SqrMagnitude());
  if (d < 1e-15f) return 0.0f;
  return std::acos(mathf::Clamp(Dot(a, b) / d, -1.0f, 1.0f)) * kRad2Deg;
}
float Vec3::SignedAngle(Vec3 a, Vec3 b, Vec3 axis) {
  float ang = Angle(a, b);
  Vec3 c = Cross(a, b);
  return Dot(axis, c) < 0.0f ? -ang : ang;
}
Vec3 Vec3::MoveTowards(Vec3 cur, Vec3 target, float maxDelta) {
  Vec3 d = target - cur;
  float m = d.Magnitude();
  if (m <= maxDelta || m == 0.0f) return target;
  return cur + d / m * maxDelta;
}

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
  Vec3 n = axis.Normalized();
  if (n == Vec3{}) return Identity();
  float h = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
  Quat qx = AngleAxis(xDeg, Vec3::Right());
  Quat qy = AngleAxis(yDeg, Vec3::Up());
  Quat qz = AngleAxis(zDeg, Vec3::Forward());
  return (qy * qx * qz).Normalized();
}

Quat Quat::Inverse() const {
  float n = x * x + y * y + z * z + w * w;
  if (n < kEpsilon) return Identity();
  // Dividing by the squared length makes this a true inverse for quaternions that are not of unit
  // length too.
  return {-x / n, -y / n, -z / n, w / n};
}

Quat Quat::Normalized() const {
  float n = std::sqrt(x * x + y * y + z * z + w * w);
  if (n < kEpsilon) return Identity();
  return {x / n, y / n, z / n, w / n};
}

static float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0.0f) r += 360.0f;
  // A tiny negative remainder such as -1e-6 rounds to exactly 360 when 360 is added, so it is
  // folded back to 0.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

Vec3 Quat::EulerAngles() const {
  Quat q = Normalized();
  float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
  float m02 = 2 * (q.x * q.z + q.w * q.y);
  float m10 = 2 * (q.x * q.y + q.w * q.z);
  float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
  float m12 = 2 * (q.y * q.z - q.w * q.x);
  float m20 = 2 * (q.x * q.z - q.w * q.y);
  float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
  float sx = mathf::Clamp(-m12, -1.0f, 1.0f);
  float ex = std::asin(sx);
  float ey, ez;
  if (std::fabs(sx) < 0.99999f) {
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // With X at +90 or -90 degrees, Y and Z turn about the same line and only their combination
    // can be recovered. Y takes all of it and Z is set to 0.
    ey = std::atan2(-m20, m00);
    ez = 0.0f;
  }
  return {Wrap360(ex * kRad2Deg), Wrap360(ey * kRad2Deg), Wrap360(ez * kRad2Deg)};
}

void Quat::ToAngleAxis(float& degrees, Vec3& axis) const {
  Quat q = Normalized();
  // q and -q are the same rotation; taking the one with w >= 0 keeps the angle within 0 to 180.
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  float s = std::sqrt(std::fmax(0.0f, 1 - q.w * q.w));
  degrees = 2.0f * std::acos(mathf::Clamp(q.w, -1.0f, 1.0f)) * kRad2Deg;
  axis = s < 1e-6f ? Vec3::Right() : Vec3{q.x / s, q.y / s, q.z / s};
}

Quat Quat::FromToRotation(Vec3 from, Vec3 to) {
  Vec3 a = from.Normalized(), b = to.Normalized();
  if (a == Vec3{} || b == Vec3{}) return Identity();
  float d = Vec3::Dot(a, b);
  if (d >= 1.0f - 1e-7f) return Identity();
  // Opposite vectors have no cross product to turn about, so any perpendicular axis serves. Right
  // is tried first, and Up replaces it when a itself lies along X.
  if (d <= -1.0f + 1e-7f) {
    Vec3 axis = Vec3::Cross(Vec3::Right(), a);
    if (axis.SqrMagnitude() < 1e-6f) axis = Vec3::Cross(Vec3::Up(), a);
    return AngleAxis(180.0f, axis);
  }
  Vec3 c = Vec3::Cross(a, b);
  // The cross product has length sin and w is 1 + cos, which normalises to the half-angle form. At
  // 90 degrees both are 1, giving a half angle of 45.
  return Quat{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.Normalized();
  if (f == Vec3{}) return Identity();
  Vec3 r = Vec3::Cross(up, f).Normalized();
  // Here up is parallel to forward or zero, so it cannot fix the roll.
  if (r == Vec3{}) return FromToRotation(Vec3::Forward(), f);
  Vec3 u = Vec3::Cross(f, r);
  // Columns r, u, f form the rotation matrix.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float tr = m00 + m11 + m22;
  Quat q;
  // Each branch first derives a component that is well away from zero, then divides by s, four
  // times that component. The identity matrix has tr = 3, so s = 4 and w = 1.
  if (tr > 0) {
    float s = std::sqrt(tr + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.Normalized();
}

Quat Quat::Lerp(Quat a, Quat b, float t) {
  t = mathf::Clamp01(t);
  // Flipping b's sign keeps its rotation but makes the blend take the shorter way round.
  if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
      .Normalized();
}

Quat Quat::Slerp(Quat a, Quat b, float t) {
  t = mathf::Clamp01(t);
  float d = Dot(a, b);
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations sin(th) approaches zero and the weights below would lose precision.
  if (d > 0.9995f) return Lerp(a, b, t);
  float th = std::acos(mathf::Clamp(d, -1.0f, 1.0f));
  float s = std::sin(th);
  float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
  return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.Normalized();
}

float Quat::Angle(Quat a, Quat b) {
  float d = std::fmin(std::fabs(Dot(a.Normalized(), b.Normalized())), 1.0f);
  // Tiny differences count as exactly 0, which RotateTowards tests before dividing by the angle.
  return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quat Quat::RotateTowards(Quat from, Quat to, float maxDegrees) {
  float ang = Angle(from, to);
  if (ang == 0.0f) return to;
  return Slerp(from, to, std::fmin(1.0f, maxDegrees / ang));
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Color::FromHex(const char* s, Color& out) {
  if (!s || *s != '#') return false;
  ++s;
  size_t n = std::strlen(s);
  if (n != 6 && n != 8) return false;
  // Alpha stays 1 when only six digits are given: "#ff8000" yields 1, 128/255, 0, 1. The caller's
  // colour is written only after every digit has parsed.
  float c[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < n / 2; ++i) {
    int hi = HexDigit(s[2 * i]), lo = HexDigit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

uint32_t Color::ToRGBA8() const {
  auto b8 = [](float v) { return static_cast<uint32_t>(std::lround(mathf::Clamp01(v) * 255.0f)); };
  // Red is the top byte and alpha the lowest, so opaque red is 0xFF0000FF.
  return (b8(r) << 24) | (b8(g) << 16) | (b8(b) << 8) | b8(a);
}

}  // namespace bw
