#include "platform/render/light2d.h"

#include <algorithm>
#include <cmath>

#include "platform/base/geometry2d.h"
#include "platform/render/camera.h"
#include "platform/physics/physics2d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/render.h"

namespace bw {

namespace {

struct Seg {
  Vec2 a, b;
};

using geom2d::Cross;

// Distance along the unit ray (o, d) to segment s, or a negative value when it misses.
float RaySegment(Vec2 o, Vec2 d, const Seg& s) {
  Vec2 e = s.b - s.a;
  float den = Cross(d, e);
  if (std::fabs(den) < 1e-12f) return -1;
  Vec2 w = s.a - o;
  float t = Cross(w, e) / den;
  float u = Cross(w, d) / den;
  if (t < 0 || u < -1e-6f || u > 1 + 1e-6f) return -1;
  return t;
}

struct Scratch {
  std::vector<float> acc;   // accumulated light, r g b per pixel
  std::vector<float> glow;  // the glow on top, r g b per pixel
  std::vector<Outline2D> outlines;
  std::vector<Seg> segs;
  std::vector<float> angles;
  std::vector<Vec2> poly;
  std::vector<float> xs;
};

// Whether the last Render wrote any glow (the renderer then skips its glow pass).
thread_local bool g_LastGlow = false;

Scratch& Tls() {
  static thread_local Scratch s;
  return s;
}

// Light share at distance d of a light of the given reach, full inside `inner`.
float Falloff(float falloff, float inner, float range, float d) {
  if (d >= range) return 0;
  if (d <= inner) return 1;
  float span = range - inner;
  float u = span > 1e-6f ? (d - inner) / span : 1.0f;
  // A bright core that fades out gently to the rim; `falloff` widens the fade.
  float f = 1.0f - u * u;
  float e = 1.0f + 2.0f * mathf::Clamp01(falloff);
  return std::pow(f, e);
}

constexpr int kLut = 1024;

// Tables depend only on the light's shape (fall-off and inner share), so most lights share one.
const float* FalloffTable(const Light2D& l) {
  struct Entry {
    float falloff, inner;
    std::vector<float> lut;
  };
  static thread_local std::vector<Entry> cache;
  float inner = l.range > 0 ? mathf::Clamp01(l.innerRange / l.range) : 0.0f;
  for (auto& e : cache)
    if (e.falloff == l.falloff && e.inner == inner) return e.lut.data();
  if (cache.size() > 32) cache.erase(cache.begin());
  Entry e{l.falloff, inner, std::vector<float>(kLut + 1)};
  for (int i = 0; i < kLut; ++i)
    e.lut[static_cast<size_t>(i)] = Falloff(l.falloff, inner, 1.0f, std::sqrt(static_cast<float>(i) / kLut));
  e.lut[kLut] = 0;
  cache.push_back(std::move(e));
  return cache.back().lut.data();
}

void BuildVisibility(Scene& scene, const Light2D& light, Vec2 o, float range, std::vector<Vec2>& out) {
  out.clear();
  Scratch& s = Tls();
  s.outlines.clear();
  s.segs.clear();
  auto* phys = Physics2D::Find(scene);
  if (phys && light.shadowMask.value != 0)
    phys->CollectOutlines(light.shadowMask, o - Vec2{range, range}, o + Vec2{range, range}, s.outlines);
  if (s.outlines.empty()) return;  // nothing casts a shadow: the full disc
  for (auto& ol : s.outlines)
    for (size_t i = 0; i < ol.size(); ++i) s.segs.push_back({ol[i], ol[(i + 1) % ol.size()]});
  // The light's reach closes the polygon.
  constexpr int kRim = 48;
  std::vector<Vec2> ring(kRim);
  float rr = range * 1.02f;
  for (int i = 0; i < kRim; ++i) {
    float a = 2.0f * kPi * static_cast<float>(i) / kRim;
    ring[static_cast<size_t>(i)] = o + Vec2{std::cos(a), std::sin(a)} * rr;
  }
  size_t firstRing = s.segs.size();
  for (int i = 0; i < kRim; ++i) s.segs.push_back({ring[static_cast<size_t>(i)], ring[static_cast<size_t>((i + 1) % kRim)]});
  s.angles.clear();
  for (int i = 0; i < kRim; ++i) s.angles.push_back(2.0f * kPi * static_cast<float>(i) / kRim);
  const float eps = 0.0004f;
  for (size_t i = 0; i < firstRing; ++i) {
    for (Vec2 p : {s.segs[i].a}) {
      Vec2 v = p - o;
      if (v.SqrMagnitude() > rr * rr * 1.5f) continue;
      float a = std::atan2(v.y, v.x);
      s.angles.push_back(a - eps);
      s.angles.push_back(a);
      s.angles.push_back(a + eps);
    }
  }
  for (float& a : s.angles) {
    while (a < 0) a += 2.0f * kPi;
    while (a >= 2.0f * kPi) a -= 2.0f * kPi;
  }
  std::sort(s.angles.begin(), s.angles.end());
  // Skip segments wholly outside the reach once, not per ray.
  std::vector<Seg> near;
  near.reserve(s.segs.size());
  for (auto& sg : s.segs) {
    Vec2 mn{std::min(sg.a.x, sg.b.x), std::min(sg.a.y, sg.b.y)}, mx{std::max(sg.a.x, sg.b.x), std::max(sg.a.y, sg.b.y)};
    if (mx.x < o.x - rr || mn.x > o.x + rr || mx.y < o.y - rr || mn.y > o.y + rr) continue;
    near.push_back(sg);
  }
  const float rim = std::max(0.0f, light.shadowRimDepth);
  float last = -1;
  for (float a : s.angles) {
    if (a - last < 1e-6f) continue;
    last = a;
    Vec2 d{std::cos(a), std::sin(a)};
    float best = rr;
    for (auto& sg : near) {
      float t = RaySegment(o, d, sg);
      if (t >= 0 && t < best) best = t;
    }
    if (best < rr) best = std::min(rr, best + rim);
    out.push_back(o + d * best);
  }
}

// Adds one light into the accumulation buffers over the view.
void AccumulateLight(Scene& scene, const Light2D& l, const Rect& view, int w, int h, float haze) {
  haze *= std::max(0.0f, l.glow);
  Scratch& s = Tls();
  Color c = l.color;
  float k = l.intensity;
  if (!(k > 0) || !(l.range > 0)) return;
  Vec2 o = l.position2D();
  float range = l.range;
  if (!IsFinite(o) || !std::isfinite(range) || !std::isfinite(k)) return;
  if (o.x + range < view.x || o.x - range > view.x + view.w || o.y + range < view.y || o.y - range > view.y + view.h)
    return;
  const float sx = w / view.w, sy = h / view.h;  // pixels per world unit
  auto toPx = [&](Vec2 p) { return Vec2{(p.x - view.x) * sx, (view.y + view.h - p.y) * sy}; };
  Vec2 lp = toPx(o);
  int x0 = std::max(0, static_cast<int>(std::floor(lp.x - range * sx)));
  int x1 = std::min(w - 1, static_cast<int>(std::ceil(lp.x + range * sx)));
  int y0 = std::max(0, static_cast<int>(std::floor(lp.y - range * sy)));
  int y1 = std::min(h - 1, static_cast<int>(std::ceil(lp.y + range * sy)));
  if (x0 > x1 || y0 > y1) return;

  BuildVisibility(scene, l, o, range, s.poly);
  const bool shadowed = !s.poly.empty();
  std::vector<Vec2> pp;
  if (shadowed) {
    pp.reserve(s.poly.size());
    for (Vec2 p : s.poly) pp.push_back(toPx(p));
  }
  const float cr = c.r * k, cg = c.g * k, cb = c.b * k;
  const float gr = cr * haze, gg = cg * haze, gb = cb * haze;
  const float invSx = 1.0f / sx, invSy = 1.0f / sy;
  // Fall-off by squared distance from a table: no square root or power per pixel.
  const float* lut = FalloffTable(l);
  const float invR2 = 1.0f / (range * range);
  for (int y = y0; y <= y1; ++y) {
    float py = y + 0.5f;
    float wy = (py - lp.y) * invSy;
    float rest = range * range - wy * wy;
    if (rest <= 0) continue;
    // Only the part of the row inside the light's circle.
    float half = std::sqrt(rest) * sx;
    float spanL = std::max(static_cast<float>(x0), lp.x - half), spanR = std::min(static_cast<float>(x1 + 1), lp.x + half);
    if (spanR <= spanL) continue;
    // Spans of the visibility polygon on this row, with fractional ends for soft edges.
    s.xs.clear();
    if (shadowed) {
      for (size_t i = 0, n = pp.size(); i < n; ++i) {
        Vec2 a = pp[i], b = pp[(i + 1) % n];
        if ((a.y <= py && b.y > py) || (b.y <= py && a.y > py)) {
          float t = (py - a.y) / (b.y - a.y);
          s.xs.push_back(a.x + t * (b.x - a.x));
        }
      }
      if (s.xs.size() < 2) continue;
      std::sort(s.xs.begin(), s.xs.end());
    } else {
      s.xs.push_back(spanL);
      s.xs.push_back(spanR);
    }
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w);
    const float wy2 = wy * wy;
    float* __restrict acc = s.acc.data() + row * 3;
    float* __restrict gl = haze > 0 ? s.glow.data() + row * 3 : nullptr;
    auto add = [&](int x, float cov) {
      float wx = (x + 0.5f - lp.x) * invSx;
      float q = (wx * wx + wy2) * invR2;
      if (q >= 1) return;
      float f = lut[static_cast<int>(q * kLut)] * cov;
      float* a = acc + x * 3;
      a[0] += cr * f;
      a[1] += cg * f;
      a[2] += cb * f;
      if (gl) {
        float* g = gl + x * 3;
        g[0] += gr * f;
        g[1] += gg * f;
        g[2] += gb * f;
      }
    };
    for (size_t si = 0; si + 1 < s.xs.size(); si += 2) {
      float L = std::max(s.xs[si], spanL), R = std::min(s.xs[si + 1], spanR);
      if (R <= L) continue;
      int xa = std::max(x0, static_cast<int>(std::floor(L)));
      int xb = std::min(x1, static_cast<int>(std::ceil(R)) - 1);
      if (xa > xb) continue;
      if (xa == xb) {
        add(xa, std::min(1.0f, R - L));
        continue;
      }
      // Partly covered end pixels soften the shadow's edge; the run between is whole.
      add(xa, std::min(1.0f, xa + 1.0f - L));
      for (int x = xa + 1; x < xb; ++x) add(x, 1.0f);
      add(xb, std::min(1.0f, R - xb));
    }
  }
}

inline uint32_t Pack(float r, float g, float b) {
  auto q = [](float v) { return static_cast<uint32_t>(mathf::Clamp01(v) * 255.0f + 0.5f); };
  return (q(r) << 24) | (q(g) << 16) | (q(b) << 8) | 255u;
}

}  // namespace

// ---------------------------------------------------------------- Light2D

void Light2D::RefreshShadowShape(Collider2D& collider) { collider.RefreshShape(); }

std::vector<Light2D*> Light2D::ActiveLights(Scene& scene) { return scene.FindObjectsOfType<Light2D>(); }

void Light2D::LateUpdate() {
  // One install per frame is enough; the renderer may be created after the scene loads.
  static thread_local const Scene* lastScene = nullptr;
  static thread_local int64_t lastFrame = -1;
  if (lastScene == &scene() && lastFrame == time().frameCount) return;
  lastScene = &scene();
  lastFrame = time().frameCount;
  LightMap2D::InstallInto(scene());
}

Color LightMapImage::ColorAt(int x, int y) const {
  uint32_t p = At(x, y);
  return {((p >> 24) & 255) / 255.0f, ((p >> 16) & 255) / 255.0f, ((p >> 8) & 255) / 255.0f, (p & 255) / 255.0f};
}

// ---------------------------------------------------------------- LightMap2D

LightMapSettings& LightMap2D::SettingsOf(Scene&) {
  static LightMapSettings s;
  return s;
}

bool LightMap2D::InstallInto(Scene& scene) {
  Renderer* r = Renderer::Find(scene);
  if (!r) return false;
  Scene* sp = &scene;
  r->SetLightMapDivisor(std::max(1, SettingsOf(scene).downscale));
  r->SetLightPass([sp](LightPassContext& ctx) {
    if (ctx.width <= 0 || ctx.height <= 0 || !ctx.pixels) {
      ctx.composite = false;
      return;
    }
    size_t n = static_cast<size_t>(ctx.width) * static_cast<size_t>(ctx.height);
    ctx.pixels->resize(n);
    uint32_t* glow = nullptr;
    if (ctx.glow) {
      ctx.glow->resize(n);
      glow = ctx.glow->data();
    }
    bool lit = Render(*sp, ctx.worldRect, ctx.width, ctx.height, ctx.pixels->data(), ctx.width, glow);
    ctx.composite = lit;
    ctx.useGlow = lit && glow != nullptr && g_LastGlow;
  });
  return true;
}

bool LightMap2D::Render(Scene& scene, Rect view, int w, int h, LightMapImage& out) {
  out.width = std::max(0, w);
  out.height = std::max(0, h);
  out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0xFFFFFFFFu);
  if (out.width == 0 || out.height == 0) return false;
  return Render(scene, view, w, h, out.pixels.data(), w);
}

bool LightMap2D::Render(Scene& scene, Rect view, int w, int h, uint32_t* pixels, int pitch, uint32_t* glow) {
  const LightMapSettings& set = SettingsOf(scene);
  g_LastGlow = false;
  if (w <= 0 || h <= 0 || !pixels || !(view.w > 0) || !(view.h > 0) || !set.enabled) return false;
  auto lights = Light2D::ActiveLights(scene);
  // Ambient plus global lights; a scene with no light that gives anything is drawn unlit.
  float ar = set.ambient.r, ag = set.ambient.g, ab = set.ambient.b;
  bool any = false;
  for (Light2D* l : lights) {
    if (l->lightType == LightType2D::Global) {
      if (l->intensity > 0) any = true;
      ar += l->color.r * std::max(0.0f, l->intensity);
      ag += l->color.g * std::max(0.0f, l->intensity);
      ab += l->color.b * std::max(0.0f, l->intensity);
    } else if (l->range > 0 && l->intensity > 0) {
      any = true;
    }
  }
  if (!any) return false;
  Scratch& s = Tls();
  size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  float haze = glow ? std::max(0.0f, set.haze) : 0.0f;
  bool anyGlow = false;
  for (Light2D* l : lights)
    if (l->lightType == LightType2D::Point && l->glow > 0 && l->intensity > 0 && l->range > 0) anyGlow = true;
  if (!anyGlow) haze = 0;
  g_LastGlow = haze > 0;
  s.acc.resize(n * 3);
  for (size_t i = 0; i < n; ++i) {
    s.acc[i * 3] = ar;
    s.acc[i * 3 + 1] = ag;
    s.acc[i * 3 + 2] = ab;
  }
  if (haze > 0) s.glow.assign(n * 3, 0.0f);
  for (Light2D* l : lights)
    if (l->lightType == LightType2D::Point) AccumulateLight(scene, *l, view, w, h, haze);
  const float mb = set.maxBrightness > 0 ? set.maxBrightness : 1.0f;
  for (int y = 0; y < h; ++y) {
    uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    uint32_t* grow = glow ? glow + static_cast<size_t>(y) * static_cast<size_t>(w) : nullptr;
    size_t base = static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x) {
      size_t i = base + static_cast<size_t>(x);
      const float* a = &s.acc[i * 3];
      row[x] = Pack(std::min(a[0], mb), std::min(a[1], mb), std::min(a[2], mb));
      if (grow) {
        // The haze carries the light's colour a little past full brightness.
        grow[x] = haze > 0 ? Pack(s.glow[i * 3], s.glow[i * 3 + 1], s.glow[i * 3 + 2]) : 0x000000FFu;
      }
    }
  }
  return true;
}

void LightMap2D::VisibilityPolygon(Scene& scene, const Light2D& light, std::vector<Vec2>& out) {
  BuildVisibility(scene, light, light.position2D(), light.range, out);
}

// ---------------------------------------------------------------- declarations

BW_COMPONENT(Light2D, order::Default) {
  t.Enum("lightType", &Light2D::lightType, {{"Point", 0}, {"Global", 1}});
  BW_FIELDS(t, range, innerRange, intensity, color, falloff, shadowMask, shadowRimDepth, glow);
}

}  // namespace bw
