#include "platform/render/light2d.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/base/geometry2d.h"
#include "platform/render/camera.h"
#include "platform/physics/physics2d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/render.h"
#include "platform/render/internal/row_pool.h"
#include "platform/render/internal/soft_kernels.h"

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
  // Accumulated light and the glow on top, one plane per channel.
  std::vector<float> accR, accG, accB, glowR, glowG, glowB;
  std::vector<Outline2D> outlines;
  std::vector<Seg> segs;
  std::vector<float> angles;
  std::vector<Vec2> poly;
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
const float* FalloffTable(const Light2D* light, bool trim = false) {
  struct Entry {
    float falloff, inner;
    std::vector<float> lut;
  };
  // Trimmed only between frames (trim = true, no light): a frame holds on to the tables
  // of all its lights while its rows are drawn.
  static thread_local std::deque<Entry> cache;
  if (trim) {
    if (cache.size() > 32) cache.clear();
    return nullptr;
  }
  const Light2D& l = *light;
  float inner = l.range > 0 ? mathf::Clamp01(l.innerRange / l.range) : 0.0f;
  for (auto& e : cache)
    if (e.falloff == l.falloff && e.inner == inner) return e.lut.data();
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

// One light as the rows of the map see it: its reach in map pixels and its visibility
// polygon, worked out once per frame before the rows are shared out.
struct PreparedLight {
  Vec2 lp;
  int x0, x1, y0, y1;
  float range, sx, invSx, invSy;
  float cr, cg, cb, gr, gg, gb;
  const float* lut;
  std::vector<Vec2> pp;  // the visibility polygon in map pixels; empty = unshadowed
  bool shadowed;
};

bool PrepareLight(Scene& scene, const Light2D& l, const Rect& view, int w, int h, float haze, PreparedLight& out) {
  haze *= std::max(0.0f, l.glow);
  Scratch& s = Tls();
  Color c = l.color;
  float k = l.intensity;
  if (!(k > 0) || !(l.range > 0)) return false;
  Vec2 o = l.position2D();
  float range = l.range;
  if (!IsFinite(o) || !std::isfinite(range) || !std::isfinite(k)) return false;
  if (o.x + range < view.x || o.x - range > view.x + view.w || o.y + range < view.y || o.y - range > view.y + view.h)
    return false;
  const float sx = w / view.w, sy = h / view.h;  // pixels per world unit
  auto toPx = [&](Vec2 p) { return Vec2{(p.x - view.x) * sx, (view.y + view.h - p.y) * sy}; };
  out.lp = toPx(o);
  out.x0 = std::max(0, static_cast<int>(std::floor(out.lp.x - range * sx)));
  out.x1 = std::min(w - 1, static_cast<int>(std::ceil(out.lp.x + range * sx)));
  out.y0 = std::max(0, static_cast<int>(std::floor(out.lp.y - range * sy)));
  out.y1 = std::min(h - 1, static_cast<int>(std::ceil(out.lp.y + range * sy)));
  if (out.x0 > out.x1 || out.y0 > out.y1) return false;

  BuildVisibility(scene, l, o, range, s.poly);
  out.shadowed = !s.poly.empty();
  out.pp.clear();
  if (out.shadowed) {
    out.pp.reserve(s.poly.size());
    for (Vec2 p : s.poly) out.pp.push_back(toPx(p));
  }
  out.range = range;
  out.sx = sx;
  out.cr = c.r * k, out.cg = c.g * k, out.cb = c.b * k;
  out.gr = out.cr * haze, out.gg = out.cg * haze, out.gb = out.cb * haze;
  out.invSx = 1.0f / sx, out.invSy = 1.0f / sy;
  // Fall-off by squared distance from a table: no square root or power per pixel.
  out.lut = FalloffTable(&l);
  return true;
}

// The planes a band of map rows adds into.
struct Planes {
  float *r, *g, *b, *gr, *gg, *gb;  // glow planes null without glow
};

// Adds one light into map rows [yBegin, yEnd) of the accumulation planes.
void AccumulateRows(const PreparedLight& L, int w, int yBegin, int yEnd, const Planes& planes, std::vector<float>& xs) {
  const float range = L.range, sx = L.sx;
  const Vec2 lp = L.lp;
  const float invR2 = 1.0f / (range * range);
  // A light without glow adds zeros to the glow planes: they are left alone.
  const bool glow = planes.gr != nullptr && (L.gr != 0 || L.gg != 0 || L.gb != 0);
  for (int y = std::max(L.y0, yBegin); y <= std::min(L.y1, yEnd - 1); ++y) {
    float py = y + 0.5f;
    float wy = (py - lp.y) * L.invSy;
    float rest = range * range - wy * wy;
    if (rest <= 0) continue;
    // Only the part of the row inside the light's circle.
    float half = std::sqrt(rest) * sx;
    float spanL = std::max(static_cast<float>(L.x0), lp.x - half), spanR = std::min(static_cast<float>(L.x1 + 1), lp.x + half);
    if (spanR <= spanL) continue;
    // Spans of the visibility polygon on this row, with fractional ends for soft edges.
    xs.clear();
    if (L.shadowed) {
      for (size_t i = 0, n = L.pp.size(); i < n; ++i) {
        Vec2 a = L.pp[i], b = L.pp[(i + 1) % n];
        if ((a.y <= py && b.y > py) || (b.y <= py && a.y > py)) {
          float t = (py - a.y) / (b.y - a.y);
          xs.push_back(a.x + t * (b.x - a.x));
        }
      }
      if (xs.size() < 2) continue;
      std::sort(xs.begin(), xs.end());
    } else {
      xs.push_back(spanL);
      xs.push_back(spanR);
    }
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w);
    const float wy2 = wy * wy;
    float* __restrict ar = planes.r + row;
    float* __restrict ag = planes.g + row;
    float* __restrict ab = planes.b + row;
    float* __restrict gr = glow ? planes.gr + row : nullptr;
    float* __restrict gg = glow ? planes.gg + row : nullptr;
    float* __restrict gb = glow ? planes.gb + row : nullptr;
    auto add = [&](int x, float cov) {
      float wx = (x + 0.5f - lp.x) * L.invSx;
      float q = (wx * wx + wy2) * invR2;
      if (q >= 1) return;
      float f = L.lut[static_cast<int>(q * kLut)] * cov;
      ar[x] += L.cr * f;
      ag[x] += L.cg * f;
      ab[x] += L.cb * f;
      if (gr) {
        gr[x] += L.gr * f;
        gg[x] += L.gg * f;
        gb[x] += L.gb * f;
      }
    };
    const soft::LightSpan span{L.lut, kLut, lp.x, L.invSx, wy2, invR2, L.cr, L.cg, L.cb, L.gr, L.gg, L.gb};
    for (size_t si = 0; si + 1 < xs.size(); si += 2) {
      float Lx = std::max(xs[si], spanL), R = std::min(xs[si + 1], spanR);
      if (R <= Lx) continue;
      int xa = std::max(L.x0, static_cast<int>(std::floor(Lx)));
      int xb = std::min(L.x1, static_cast<int>(std::ceil(R)) - 1);
      if (xa > xb) continue;
      if (xa == xb) {
        add(xa, std::min(1.0f, R - Lx));
        continue;
      }
      // Partly covered end pixels soften the shadow's edge; the run between is whole.
      add(xa, std::min(1.0f, xa + 1.0f - Lx));
      if (xb > xa + 1) soft::AddLightSpan(span, xa + 1, xb, ar, ag, ab, gr, gg, gb);
      add(xb, std::min(1.0f, R - xb));
    }
  }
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
    bool lit = Render(*sp, ctx.worldRect, ctx.width, ctx.height, ctx.pixels->data(), ctx.width, glow, ctx.pool);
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

bool LightMap2D::Render(Scene& scene, Rect view, int w, int h, uint32_t* pixels, int pitch, uint32_t* glow,
                        RowPool* pool) {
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
  for (auto* v : {&s.accR, &s.accG, &s.accB}) v->resize(n);
  if (haze > 0)
    for (auto* v : {&s.glowR, &s.glowG, &s.glowB}) v->resize(n);
  // The scene is read here, on this thread; the rows are shared out after.
  static thread_local std::vector<PreparedLight> preparedLights;
  std::vector<PreparedLight>& prepared = preparedLights;  // this thread's, for the bands
  FalloffTable(nullptr, true);
  size_t count = 0;
  for (Light2D* l : lights) {
    if (l->lightType != LightType2D::Point) continue;
    if (prepared.size() <= count) prepared.emplace_back();
    if (PrepareLight(scene, *l, view, w, h, haze, prepared[count])) ++count;
  }
  const Planes planes{s.accR.data(), s.accG.data(), s.accB.data(), haze > 0 ? s.glowR.data() : nullptr,
                      haze > 0 ? s.glowG.data() : nullptr, haze > 0 ? s.glowB.data() : nullptr};
  const float mb = set.maxBrightness > 0 ? set.maxBrightness : 1.0f;
  // The map rows the glowing lights reach; the glow planes stay zero outside them.
  int glowY0 = h, glowY1 = 0;
  if (haze > 0)
    for (size_t i = 0; i < count; ++i) {
      const PreparedLight& L = prepared[i];
      if (L.gr != 0 || L.gg != 0 || L.gb != 0) glowY0 = std::min(glowY0, L.y0), glowY1 = std::max(glowY1, L.y1 + 1);
    }
  // Each band adds every light in scene order into its own rows: the sums of one thread.
  auto band = [&](int yBegin, int yEnd) {
    const size_t b0 = static_cast<size_t>(yBegin) * static_cast<size_t>(w), b1 = static_cast<size_t>(yEnd) * static_cast<size_t>(w);
    std::fill(planes.r + b0, planes.r + b1, ar);
    std::fill(planes.g + b0, planes.g + b1, ag);
    std::fill(planes.b + b0, planes.b + b1, ab);
    // Glow rows of this band that a glowing light reaches.
    const int g0 = std::max(yBegin, glowY0), g1 = std::min(yEnd, glowY1);
    if (planes.gr && g1 > g0)
      for (float* p : {planes.gr, planes.gg, planes.gb})
        std::fill(p + static_cast<size_t>(g0) * static_cast<size_t>(w), p + static_cast<size_t>(g1) * static_cast<size_t>(w), 0.0f);
    std::vector<float> xs;
    for (size_t i = 0; i < count; ++i) AccumulateRows(prepared[i], w, yBegin, yEnd, planes, xs);
    for (int y = yBegin; y < yEnd; ++y) {
      const size_t base = static_cast<size_t>(y) * static_cast<size_t>(w);
      uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
      soft::PackLight(planes.r + base, planes.g + base, planes.b + base, mb, w, row);
      if (glow) {
        uint32_t* grow = glow + base;
        // The haze carries the light's colour a little past full brightness.
        if (planes.gr && y >= g0 && y < g1)
          soft::PackLight(planes.gr + base, planes.gg + base, planes.gb + base, INFINITY, w, grow);
        else std::fill(grow, grow + w, 0x000000FFu);
      }
    }
  };
  if (pool) pool->For(h, 8, band);
  else band(0, h);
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
