#include "platform/render/render.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/render/camera.h"
#include "platform/base/geometry2d.h"
#include "platform/base/log.h"
#include "platform/render/internal/render_impl.h"
#include "platform/render/internal/row_pool.h"
#include "platform/render/internal/soft_kernels.h"
#include "platform/render/png_file.h"
#include "platform/render/text.h"

namespace bw {

namespace {

uint8_t B8(float v) { return static_cast<uint8_t>(std::lround(mathf::Clamp01(v) * 255.0f)); }

inline uint32_t RgbaToArgb(uint32_t p) { return (p >> 8) | (p << 24); }

// The software path's textures stream, so that it can read their pixels back without a
// copy of its own. A window's accelerated renderer never reads them: there a streaming
// texture would keep a second copy of its pixels in SDL beside the driver's, for nothing.
SDL_TextureAccess AccessFor(const RendererImpl& I) {
  return I.surface ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC;
}

SDL_Texture* MakeTexture(SDL_Renderer* r, SDL_TextureAccess access, const std::vector<uint32_t>& rgba, int w, int h,
                         bool linear, std::vector<uint32_t>& scratch) {
  if (!r || w <= 0 || h <= 0) return nullptr;
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, access, w, h);
  if (!t) {
    log::Error(std::string("cannot create a texture: ") + SDL_GetError());
    return nullptr;
  }
  scratch.resize(rgba.size());
  for (size_t i = 0; i < rgba.size(); ++i) scratch[i] = RgbaToArgb(rgba[i]);
  SDL_UpdateTexture(t, nullptr, scratch.data(), w * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  return t;
}

SDL_FPoint P(Vec2 v) { return {v.x, v.y}; }

}  // namespace

SDL_Color ToSDL(Color c) { return {B8(c.r), B8(c.g), B8(c.b), B8(c.a)}; }

// ------------------------------------------------------------------ RendererImpl

namespace {
double MillisSince(std::chrono::steady_clock::time_point& t) {
  auto now = std::chrono::steady_clock::now();
  double ms = std::chrono::duration<double, std::milli>(now - t).count();
  t = now;
  return ms;
}

std::vector<RendererImpl*>& LiveRenderers() {
  static std::vector<RendererImpl*> v;
  return v;
}
}  // namespace

void ReleaseGpu(RendererImpl& I) {
  I.text.Clear();
  for (auto& [id, e] : I.textures)
    if (e.tex) SDL_DestroyTexture(e.tex);
  I.textures.clear();
  for (SDL_Texture** t : {&I.white, &I.disk, &I.glow, &I.gradient, &I.lightTex, &I.glowTex}) {
    if (*t) SDL_DestroyTexture(*t);
    *t = nullptr;
  }
  I.lightW = I.lightH = 0;
  if (I.r) SDL_DestroyRenderer(I.r);
  I.r = nullptr;
}

void DetachRenderersOf(SDL_Window* w) {
  for (RendererImpl* I : LiveRenderers())
    if (I->window == w) {
      ReleaseGpu(*I);
      I->window = nullptr;
      // The window's surface goes with it.
      if (!I->ownsSurface) I->surface = nullptr;
      I->windowSurface = nullptr;
    }
}

RendererImpl::RendererImpl() { LiveRenderers().push_back(this); }

RendererImpl::~RendererImpl() {
  auto& v = LiveRenderers();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  ReleaseGpu(*this);
  if (surface && ownsSurface) SDL_FreeSurface(surface);
}

bool RendererImpl::Init() {
  if (!r) return false;
  std::vector<uint32_t> scratch;
  const SDL_TextureAccess access = AccessFor(*this);
  white = MakeTexture(r, access, {0xFFFFFFFFu}, 1, 1, false, scratch);
  auto d = Sprite::SoftCircle(diskSize, Color::White(), 0.0f, 0);
  disk = MakeTexture(r, access, d->pixels(), d->width(), d->height(), true, scratch);
  auto g = Sprite::Glow(128, Color::White(), 2.0f, 0);
  glow = MakeTexture(r, access, g->pixels(), g->width(), g->height(), true, scratch);
  auto gr = Sprite::Gradient(2, 64, Color::White(), Color(1, 1, 1, 0), 64);
  gradient = MakeTexture(r, access, gr->pixels(), gr->width(), gr->height(), true, scratch);
  UpdateSize();
  return white && disk;
}

void RendererImpl::UpdateSize() {
  if (!r) return;
  int ow = 0, oh = 0;
  if (SDL_GetRendererOutputSize(r, &ow, &oh) == 0 && ow > 0 && oh > 0) {
    w = ow;
    h = oh;
  }
}

SDL_Texture* RendererImpl::TextureFor(const Sprite& s) {
  if (!r || s.width() <= 0 || s.height() <= 0) return nullptr;
  auto it = textures.find(s.id());
  if (it != textures.end() && it->second.version == s.version() && it->second.linear == s.linearFilter)
    return it->second.tex;
  if (it != textures.end() && it->second.tex) {
    SDL_DestroyTexture(it->second.tex);
    it->second.tex = nullptr;
  }
  TexEntry e;
  e.sprite = const_cast<Sprite&>(s).weak_from_this();
  e.version = s.version();
  e.linear = s.linearFilter;
  e.tex = MakeTexture(r, AccessFor(*this), s.pixels(), s.width(), s.height(), s.linearFilter, uploadScratch);
  textures[s.id()] = e;
  return e.tex;
}

void RendererImpl::PurgeTextures() {
  for (auto it = textures.begin(); it != textures.end();) {
    if (it->second.sprite.expired()) {
      if (it->second.tex) SDL_DestroyTexture(it->second.tex);
      it = textures.erase(it);
    } else {
      ++it;
    }
  }
}

void RendererImpl::SetColor(Color c, SDL_BlendMode mode) {
  ResolveClear();  // what follows draws
  SDL_SetRenderDrawBlendMode(r, mode);
  SDL_Color k = ToSDL(c);
  SDL_SetRenderDrawColor(r, k.r, k.g, k.b, k.a);
}

namespace {
// Whether no edge of the triangle is within a pixel of level or upright: such a triangle is
// never half of an axis-aligned rectangle, which SDL draws another way.
bool Leaning(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c) {
  auto lean = [](const SDL_FPoint& p, const SDL_FPoint& q) {
    return std::fabs(p.x - q.x) >= 1 && std::fabs(p.y - q.y) >= 1;
  };
  return lean(a.position, b.position) && lean(b.position, c.position) && lean(c.position, a.position);
}

// The x extent of a triangle between the lines y = ya and y = yb.
bool SlabSpan(const SDL_FPoint* p, float ya, float yb, float& xa, float& xb) {
  xa = INFINITY;
  xb = -INFINITY;
  for (int i = 0; i < 3; ++i) {
    const SDL_FPoint a = p[i], b = p[(i + 1) % 3];
    if (a.y >= ya && a.y <= yb) xa = std::min(xa, a.x), xb = std::max(xb, a.x);
    for (float y : {ya, yb})
      if ((a.y < y) != (b.y < y)) {
        const float x = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
        xa = std::min(xa, x), xb = std::max(xb, x);
      }
  }
  return xa <= xb;
}
}  // namespace

// SDL's software renderer fills an untextured triangle by visiting every pixel of its
// bounding box, and a blended one through a scratch surface of that whole box blended
// back: a thin slanted line costs the area of its box. Each pixel's coverage and colour
// depend on the triangle alone, so the same triangle drawn under clip rectangles that
// split it (bands of rows, each narrowed to the triangle's span there) gives the very same
// pixels for a small part of the work. Triangles are split only where they cannot be
// half of a rectangle, in whole pairs, so SDL meets every other triangle in the company
// it would have met it in.
void RendererImpl::Geometry(SDL_Texture* tex, const std::vector<SDL_Vertex>& v, const std::vector<int>* idx) {
  if (v.empty()) return;
  ResolveClear();
  const int* ix = idx ? idx->data() : nullptr;
  const int count = idx ? static_cast<int>(idx->size()) : static_cast<int>(v.size());
  auto draw = [&](int first, int n) {  // triangles [first, first + n) as given
    if (n <= 0) return;
    if (ix) SDL_RenderGeometry(r, tex, v.data(), static_cast<int>(v.size()), ix + first * 3, n * 3);
    else SDL_RenderGeometry(r, tex, v.data() + first * 3, n * 3, nullptr, 0);
  };
  SDL_Rect bounds{0, 0, surface ? surface->w : 0, surface ? surface->h : 0};
  if (!clips.empty() && !SDL_IntersectRect(&clips.back(), &bounds, &bounds)) bounds = {0, 0, 0, 0};
  const int tris = count / 3;
  // Opaque colours blended give the colours themselves: drawn unblended, SDL spares the
  // scratch surface it blends each triangle through (the same pixels, alpha included).
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetRenderDrawBlendMode(r, &mode);
  bool opaque = geometryShortcuts && !tex && surface && mode == SDL_BLENDMODE_BLEND;
  for (size_t i = 0; opaque && i < v.size(); ++i) opaque = v[i].color.a == 255;
  if (opaque) SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  struct Restore {
    SDL_Renderer* r;
    bool on;
    ~Restore() {
      if (on) SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    }
  } restore{r, opaque};
  if (tex || !surface || !geometryShortcuts || bounds.w <= 0 || bounds.h <= 0) return draw(0, tris);
  auto at = [&](int t, int k) -> const SDL_Vertex& { return v[static_cast<size_t>(ix ? ix[t * 3 + k] : t * 3 + k)]; };
  // Worth splitting: a box (within the clip) many times the triangle's own area.
  auto worth = [&](int t) {
    const SDL_FPoint p[3] = {at(t, 0).position, at(t, 1).position, at(t, 2).position};
    const float x0 = std::max<float>(bounds.x, std::min({p[0].x, p[1].x, p[2].x}));
    const float x1 = std::min<float>(bounds.x + bounds.w, std::max({p[0].x, p[1].x, p[2].x}));
    const float y0 = std::max<float>(bounds.y, std::min({p[0].y, p[1].y, p[2].y}));
    const float y1 = std::min<float>(bounds.y + bounds.h, std::max({p[0].y, p[1].y, p[2].y}));
    const float box = std::max(0.0f, x1 - x0) * std::max(0.0f, y1 - y0);
    const float area = 0.5f * std::fabs((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y));
    return box >= 8192 && area * 4 < box;
  };
  constexpr int kBand = 16;
  auto drawSplit = [&](int t) {
    const SDL_FPoint p[3] = {at(t, 0).position, at(t, 1).position, at(t, 2).position};
    const int top = std::max(bounds.y, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))) - 1);
    const int bottom = std::min(bounds.y + bounds.h, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))) + 2);
    for (int y = top; y < bottom; y += kBand) {
      float xa, xb;
      // A margin of pixels round each piece: which pixels the triangle covers is SDL's to say.
      if (!SlabSpan(p, static_cast<float>(y - 2), static_cast<float>(y + kBand + 2), xa, xb)) continue;
      SDL_Rect piece{static_cast<int>(std::floor(xa)) - 3, y, 0, std::min(kBand, bottom - y)};
      piece.w = static_cast<int>(std::ceil(xb)) + 3 - piece.x;
      if (!SDL_IntersectRect(&piece, &bounds, &piece)) continue;
      SDL_RenderSetClipRect(r, &piece);
      draw(t, 1);
      ++splitPieces;
    }
    SDL_RenderSetClipRect(r, clips.empty() ? nullptr : &clips.back());
  };
  int run = 0;  // the first triangle not drawn yet
  for (int u = 0; u < tris; u += 2) {
    const int n = std::min(2, tris - u);
    bool lean = true, any = false;
    for (int t = u; t < u + n; ++t) {
      lean = lean && Leaning(at(t, 0), at(t, 1), at(t, 2));
      any = any || worth(t);
    }
    if (!lean || !any) continue;
    draw(run, u - run);
    for (int t = u; t < u + n; ++t) {
      if (worth(t)) drawSplit(t);
      else draw(t, 1);
    }
    run = u + n;
  }
  draw(run, tris - run);
}

void RendererImpl::TexturedRect(SDL_Texture* t, const SDL_Rect* src, SDL_FRect dst, Color tint, SDL_BlendMode mode,
                                double angle, const SDL_FPoint* center, SDL_RendererFlip flip) {
  if (!t || dst.w <= 0 || dst.h <= 0 || tint.a <= 0) return;
  SDL_Color k = ToSDL(tint);
  SDL_SetTextureColorMod(t, k.r, k.g, k.b);
  SDL_SetTextureAlphaMod(t, k.a);
  SDL_SetTextureBlendMode(t, mode);
  if (surface && angle == 0) {
    // The software renderer scales a copy that crosses the surface's edge at its whole
    // size before clipping (a stretched background costs tens of milliseconds); draw
    // just its visible pixels ourselves. SDL rounds the destination toward zero.
    SDL_Rect d{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w), static_cast<int>(dst.h)};
    int sw = src ? src->w : 0, sh = src ? src->h : 0;
    if (!src) SDL_QueryTexture(t, nullptr, nullptr, &sw, &sh);
    bool scaled = sw != d.w || sh != d.h;
    bool crosses = d.x < 0 || d.y < 0 || d.x + d.w > surface->w || d.y + d.h > surface->h;
    if (scaled && crosses && d.w > 0 && d.h > 0 &&
        SoftStretch(t, src, d, tint, mode, (flip & SDL_FLIP_HORIZONTAL) != 0, (flip & SDL_FLIP_VERTICAL) != 0))
      return;
  }
  ResolveClear();
  if (angle == 0 && flip == SDL_FLIP_NONE) SDL_RenderCopyF(r, t, src, &dst);
  else SDL_RenderCopyExF(r, t, src, &dst, angle, center, flip);
}

// A window drawn in software draws straight into the window's own surface (SDL makes it
// anew when the window's size changes; the renderer drawing into it follows). Where that
// surface has another layout than 0xAARRGGBB the frame is drawn into a surface of ours
// and converted into the window's at present.
bool RendererImpl::FitSurfaceToWindow() {
  SDL_Surface* ws = SDL_GetWindowSurface(window);
  if (!ws) {
    log::Error(std::string("cannot draw the window in software: ") + SDL_GetError());
    return false;
  }
  if (r && windowSurface == ws) return true;
  ReleaseGpu(*this);
  if (surface && ownsSurface) SDL_FreeSurface(surface);
  surface = nullptr;
  windowSurface = ws;
  ownsSurface = !ArgbLayout(ws);
  surface = ownsSurface ? SDL_CreateRGBSurfaceWithFormat(0, ws->w, ws->h, 32, SDL_PIXELFORMAT_ARGB8888) : ws;
  if (surface && ownsSurface) SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
  r = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  if (!r) {
    log::Error(std::string("cannot draw the window in software: ") + SDL_GetError());
    return false;
  }
  return Init();
}

void RendererImpl::Present() {
  if (!presentsSurface || !surface || !window) return;
  SDL_RenderFlush(r);
  if (ownsSurface && windowSurface) SDL_BlitSurface(surface, nullptr, windowSurface, nullptr);
  SDL_UpdateWindowSurface(window);
}

void RendererImpl::Frame(bool present) {
  if (presentsSurface && (!window || !FitSurfaceToWindow())) return;
  if (!r) return;
  UpdateSize();
  SDL_SetRenderTarget(r, nullptr);
  SDL_RenderSetClipRect(r, nullptr);
  clips.clear();
  stats = {};
  auto t = std::chrono::steady_clock::now();
  Camera* cam = scene ? Camera::main(*scene) : nullptr;
  Color bg = cam ? cam->backgroundColor : Color::Black();
  bg.a = 1;
  SetColor(bg, SDL_BLENDMODE_NONE);
  if (surface && ArgbLayout(surface) && !SDL_MUSTLOCK(surface)) {
    const SDL_Color k = ToSDL(bg);
    clearArgb = (uint32_t{k.a} << 24) | (uint32_t{k.r} << 16) | (uint32_t{k.g} << 8) | k.b;
    clearPending = true;
  } else {
    SDL_RenderClear(r);
  }

  RenderContext ctx(this);
  if (cam) {
    float ortho = std::max(cam->orthographicSize, 1e-4f);
    float ppu = h / (2.0f * ortho);
    Vec3 cp = cam->transform().position();
    // The view's corner is snapped to whole pixels so pixel art does not shimmer as the
    // camera glides; the error is under a pixel.
    ctx.m_Ppu = ppu;
    ctx.m_Left = std::round((cp.x - w / (2.0f * ppu)) * ppu) / ppu;
    ctx.m_Top = std::round((cp.y + h / (2.0f * ppu)) * ppu) / ppu;
    ctx.m_WorldRect = {ctx.m_Left, ctx.m_Top - h / ppu, w / ppu, h / ppu};
    ctx.m_Camera = cam;
    ctx.m_NearZ = cam->transform().position().z + cam->nearClipPlane;
    ctx.m_FarZ = cam->transform().position().z + cam->farClipPlane;
    ctx.m_Time = scene->time().time;
    DrawWorld(ctx);
    FlushSprites();
    if (surface) SDL_RenderFlush(r);
    stats.worldMs = MillisSince(t);
    DrawLights(cam, ctx, t);
  }

  Draw2D d(this);
  auto passes = overlays;  // a pass may add or remove passes
  for (auto& o : passes) {
    SDL_RenderSetClipRect(r, nullptr);
    clips.clear();
    if (o.fn) o.fn(d);
  }
  SDL_RenderSetClipRect(r, nullptr);
  clips.clear();
  if (surface) SDL_RenderFlush(r);
  stats.overlayMs = MillisSince(t);

  ResolveClear();  // nothing drew
  text.EndFrame();
  stats.textCacheSize = text.size();
  stats.textRasterised = text.rasterisedLastFrame();
  if (present && presentsSurface) Present();
  else if (present && window) SDL_RenderPresent(r);
  ++frame;
  if (frame % 300 == 0) PurgeTextures();
}

void RendererImpl::DrawWorld(RenderContext& ctx) {
  using Item = DrawItem;
  // What is off screen is left out before sorting: a level far away costs its bounds
  // test, not its place in the sort. The order is total, so the drawn ones keep theirs.
  std::vector<Item>& items = drawItems;
  items.clear();
  for (RenderComponent* c : scene->FindObjectsOfType<RenderComponent>()) {
    Rect b;
    if (c->WorldBounds(b) && !ctx.Visible(b)) {
      ++stats.culled;
      continue;
    }
    // Outside the camera's depth window: a folded level's faces in front of the camera or
    // far behind the one in play.
    float zNear, zFar;
    c->DepthRange(zNear, zFar);
    if (zFar < ctx.nearZ() || zNear > ctx.farZ()) {
      ++stats.culled;
      continue;
    }
    items.push_back({c, c->sortingLayer, c->sortingOrder, c->SortDepth(), c->seq()});
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    if (a.depth != b.depth) return a.depth > b.depth;  // farther first
    return a.seq < b.seq;
  });
  for (auto& it : items) {
    ++stats.drawn;
    it.c->Render(ctx);
  }
}

void RendererImpl::DrawLights(Camera* cam, const RenderContext& ctx, std::chrono::steady_clock::time_point& t) {
  if (!lightPass) return;
  int div = std::max(1, lightDiv);
  int lw = (w + div - 1) / div, lh = (h + div - 1) / div;
  if (lw != lightW || lh != lightH || !lightTex) {
    if (lightTex) SDL_DestroyTexture(lightTex);
    if (glowTex) SDL_DestroyTexture(glowTex);
    lightTex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, AccessFor(*this), lw, lh);
    glowTex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, AccessFor(*this), lw, lh);
    for (SDL_Texture* t : {lightTex, glowTex})
      if (t) SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    if (lightTex) SDL_SetTextureBlendMode(lightTex, SDL_BLENDMODE_MOD);
    if (glowTex) SDL_SetTextureBlendMode(glowTex, SDL_BLENDMODE_ADD);
    lightW = lw;
    lightH = lh;
    lightPixels.assign(static_cast<size_t>(lw) * lh, 0xFFFFFFFFu);
    glowPixels.assign(static_cast<size_t>(lw) * lh, 0x000000FFu);
  }
  if (!lightTex) return;
  LightPassContext lc;
  lc.scene = scene;
  lc.camera = cam;
  float ppu = ctx.pixelsPerUnit();
  // The map's pixels cover whole blocks of `div` screen pixels from the top-left corner.
  float ww = lw * div / ppu, wh = lh * div / ppu;
  lc.worldRect = {ctx.m_Left, ctx.m_Top - wh, ww, wh};
  lc.screenWidth = w;
  lc.screenHeight = h;
  lc.width = lw;
  lc.height = lh;
  lc.pixels = &lightPixels;
  lc.glow = &glowPixels;
  if (surface) lc.pool = &Pool();
  lightPass(lc);
  stats.lightMapMs = MillisSince(t);
  if (!lc.composite) return;
  if (lightPixels.size() != static_cast<size_t>(lw) * lh) lightPixels.resize(static_cast<size_t>(lw) * lh, 0xFFFFFFFFu);
  if (lc.useGlow && glowPixels.size() != lightPixels.size()) glowPixels.resize(lightPixels.size(), 0x000000FFu);
  if (surface) {
    // SDL's software stretch with filtering and the multiply cost several milliseconds
    // at 1280x720; our own bilinear upscale straight into the surface is far cheaper.
    SDL_RenderFlush(r);
    CompositeLightSoftware(lc.useGlow);
    stats.compositeMs = MillisSince(t);
    return;
  }
  SDL_FRect dst{0, 0, static_cast<float>(lw * div), static_cast<float>(lh * div)};
  auto upload = [&](SDL_Texture* t, const std::vector<uint32_t>& px) {
    uploadScratch.resize(px.size());
    for (size_t i = 0; i < px.size(); ++i) uploadScratch[i] = RgbaToArgb(px[i]) | 0xFF000000u;
    return SDL_UpdateTexture(t, nullptr, uploadScratch.data(), lw * 4) == 0;
  };
  if (upload(lightTex, lightPixels)) SDL_RenderCopyF(r, lightTex, nullptr, &dst);
  if (lc.useGlow && glowTex && upload(glowTex, glowPixels)) SDL_RenderCopyF(r, glowTex, nullptr, &dst);
  stats.compositeMs = MillisSince(t);
}

namespace {
using Cols = soft::Columns;

// The screen columns (multiples of 8, or the width) outside which a padded glow-map row
// (w + 1 pixels) stretched over the screen is zero in its colour; empty for a dark row.
Cols GlowColumns(const uint32_t* row, int w, const soft::LightAxis& ax) {
  int first = -1, last = -1;
  for (int x = 0; x <= w; ++x)
    if (row[x] & 0x00FFFFFFu) {
      if (first < 0) first = x;
      last = x;
    }
  if (first < 0) return {};
  // Screen column x reads map pixels x0 and x0 + 1 (x0 rises with x).
  const auto b = ax.x0.begin(), e = ax.x0.end();
  const int s0 = static_cast<int>(std::lower_bound(b, e, first - 1) - b);
  const int s1 = static_cast<int>(std::upper_bound(b, e, last) - b);
  return {s0 & ~7, std::min(ax.width, (s1 + 7) & ~7)};
}

// Where screen row y samples the light map: rows r0 and r1, the latter weighted ty/256.
struct MapRow {
  int r0, r1;
  uint32_t ty;
};
MapRow MapRowOf(int y, int div, int lh) {
  float fy = (y + 0.5f) / div - 0.5f;
  int r0 = static_cast<int>(std::floor(fy));
  float t = fy - r0;
  if (r0 < 0) r0 = 0, t = 0;
  if (r0 >= lh - 1) r0 = lh - 1, t = 0;
  return {r0, std::min(r0 + 1, lh - 1), std::min<uint32_t>(255, static_cast<uint32_t>(t * 256))};
}
}  // namespace

RowPool& RendererImpl::Pool() {
  if (!pool || pool->threads() != RowPool::ThreadsFor(workerThreads)) {
    pool.reset();
    pool = std::make_unique<RowPool>(workerThreads);
  }
  return *pool;
}

// SDL's clear, shared out by rows: a frame is cleared at the speed of memory.
void RendererImpl::ResolveClear() {
  if (!sprites.copies.empty()) FlushSprites();  // put off until the next drawing, which this is
  if (!clearPending) return;
  clearPending = false;
  if (!surface) return;
  SDL_RenderFlush(r);
  const uint32_t argb = clearArgb;
  Pool().For(surface->h, 64, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch);
      std::fill(row, row + surface->w, argb);
    }
  });
}

void RendererImpl::CompositeLightSoftware(bool withGlow) {
  if (!surface || lightW <= 0 || lightH <= 0) return;
  ResolveClear();
  const int div = std::max(1, lightDiv);
  const int lw = lightW, lh = lightH;
  // Padded copies (one extra column) so the filter may always read x0 + 1, in the
  // frame's channel order.
  auto pad = [&](const std::vector<uint32_t>& src, std::vector<uint32_t>& dst) {
    dst.resize(static_cast<size_t>(lw + 1) * lh + 8);
    for (int y = 0; y < lh; ++y) {
      const uint32_t* sp = src.data() + static_cast<size_t>(y) * lw;
      uint32_t* d = dst.data() + static_cast<size_t>(y) * (lw + 1);
      for (int x = 0; x < lw; ++x) d[x] = RgbaToArgb(sp[x]);
      d[lw] = d[lw - 1];
    }
  };
  pad(lightPixels, paddedLight);
  if (withGlow) pad(glowPixels, paddedGlow);
  if (lightAxis.width != w || lightAxisMap != lw || lightAxisDiv != div) {
    lightAxis.Build(w, lw, div);
    lightAxisMap = lw;
    lightAxisDiv = div;
  }
  // Glow is small halos: per map row, the columns it reaches, found once; elsewhere (and
  // in rows without glow) it adds nothing and is neither stretched nor read.
  glowCols.assign(static_cast<size_t>(lh), Cols{});
  if (withGlow)
    for (int y = 0; y < lh; ++y)
      glowCols[static_cast<size_t>(y)] = GlowColumns(paddedGlow.data() + static_cast<size_t>(y) * (lw + 1), lw, lightAxis);
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  // Bands of screen rows; each stretches the map rows it reads itself (a band's first
  // rows may repeat its neighbour's last), so every row gets the same lanes as on one thread.
  Pool().For(h, 32, [&](int yBegin, int yEnd) {
    // A stretched glow row is zero outside the columns it was stretched over.
    struct GlowRow {
      std::vector<uint16_t> lanes;
      Cols cols;
    };
    std::vector<uint16_t> rowA, rowB;
    GlowRow glowA, glowB;
    const size_t lanes = static_cast<size_t>(w) * 4 + 8;
    rowA.resize(lanes), rowB.resize(lanes);
    if (withGlow) glowA.lanes.resize(lanes), glowB.lanes.resize(lanes);
    int haveA = -1, haveB = -1;
    auto stretch = [&](int r, std::vector<uint16_t>& light, GlowRow& glowRow) {
      soft::StretchLightRow(paddedLight.data() + static_cast<size_t>(r) * (lw + 1), lightAxis, 32640, light.data());
      if (!withGlow) return;
      const Cols c = glowCols[static_cast<size_t>(r)];
      if (!glowRow.cols.empty())
        std::fill(glowRow.lanes.begin() + glowRow.cols.x0 * 4, glowRow.lanes.begin() + glowRow.cols.x1 * 4, 0);
      if (!c.empty())
        soft::StretchLightRow(paddedGlow.data() + static_cast<size_t>(r) * (lw + 1), lightAxis, 0,
                              glowRow.lanes.data(), c.x0, c.x1);
      glowRow.cols = c;
    };
    for (int y = yBegin; y < yEnd; ++y) {
      const MapRow m = MapRowOf(y, div, lh);
      if (haveA != m.r0) {
        if (haveB == m.r0) {
          std::swap(rowA, rowB);
          std::swap(glowA, glowB);
          std::swap(haveA, haveB);
        } else {
          stretch(m.r0, rowA, glowA);
          haveA = m.r0;
        }
      }
      if (haveB != m.r1) {
        stretch(m.r1, rowB, glowB);
        haveB = m.r1;
      }
      auto* px = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch);
      Cols g = glowA.cols;
      if (g.empty()) g = glowB.cols;
      else if (!glowB.cols.empty()) g = {std::min(g.x0, glowB.cols.x0), std::max(g.x1, glowB.cols.x1)};
      if (g.empty()) soft::ApplyLightRow(px, w, rowA.data(), rowB.data(), nullptr, nullptr, m.ty);
      else soft::ApplyLightRow(px, w, rowA.data(), rowB.data(), glowA.lanes.data(), glowB.lanes.data(), m.ty, g.x0, g.x1);
    }
  });
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

// ------------------------------------------------------------------ Draw2D

int Draw2D::width() const { return m_R->w; }
int Draw2D::height() const { return m_R->h; }

void Draw2D::FillRect(Rect rc, Color c) {
  if (c.a <= 0 || rc.w <= 0 || rc.h <= 0) return;
  if (c.a < 1 && m_R->SoftBlendRect(rc, c)) return;
  m_R->SetColor(c, c.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_FRect f{rc.x, rc.y, rc.w, rc.h};
  SDL_RenderFillRectF(m_R->r, &f);
}

void Draw2D::FillRoundedRect(Rect rc, float radius, Color c) {
  if (c.a <= 0) return;
  // Snapped to whole pixels so the corner pieces and the strips meet without seams.
  int x0 = static_cast<int>(std::lround(rc.x)), y0 = static_cast<int>(std::lround(rc.y));
  int x1 = static_cast<int>(std::lround(rc.x + rc.w)), y1 = static_cast<int>(std::lround(rc.y + rc.h));
  int W = x1 - x0, H = y1 - y0;
  if (W <= 0 || H <= 0) return;
  int rad = std::clamp(static_cast<int>(std::lround(radius)), 0, std::min(W, H) / 2);
  if (rad < 1) {
    FillRect({float(x0), float(y0), float(W), float(H)}, c);
    return;
  }
  int half = m_R->diskSize / 2;
  SDL_Rect srcs[4] = {{0, 0, half, half}, {half, 0, half, half}, {0, half, half, half}, {half, half, half, half}};
  SDL_FRect dsts[4] = {{float(x0), float(y0), float(rad), float(rad)},
                       {float(x1 - rad), float(y0), float(rad), float(rad)},
                       {float(x0), float(y1 - rad), float(rad), float(rad)},
                       {float(x1 - rad), float(y1 - rad), float(rad), float(rad)}};
  for (int i = 0; i < 4; ++i) m_R->TexturedRect(m_R->disk, &srcs[i], dsts[i], c, SDL_BLENDMODE_BLEND);
  FillRect({float(x0 + rad), float(y0), float(W - 2 * rad), float(H)}, c);
  FillRect({float(x0), float(y0 + rad), float(rad), float(H - 2 * rad)}, c);
  FillRect({float(x1 - rad), float(y0 + rad), float(rad), float(H - 2 * rad)}, c);
}

void Draw2D::DrawRectOutline(Rect rc, Color c, float t) {
  if (c.a <= 0 || t <= 0) return;
  t = std::min(t, std::min(rc.w, rc.h) * 0.5f);
  FillRect({rc.x, rc.y, rc.w, t}, c);
  FillRect({rc.x, rc.y + rc.h - t, rc.w, t}, c);
  FillRect({rc.x, rc.y + t, t, rc.h - 2 * t}, c);
  FillRect({rc.x + rc.w - t, rc.y + t, t, rc.h - 2 * t}, c);
}

namespace {
// A strip of quads along a polyline with mitred joints, per-point width and colour.
void Strip(RendererImpl* R, const std::vector<Vec2>& pts, const std::vector<float>& widths,
           const std::vector<Color>& colors, bool closed) {
  size_t n = pts.size();
  if (n < 2) return;
  auto& v = R->verts;
  v.clear();
  std::vector<int> idx;
  auto segN = [&](size_t i) {  // normal of segment i -> i+1
    Vec2 d = (pts[(i + 1) % n] - pts[i]).Normalized();
    return Vec2{-d.y, d.x};
  };
  for (size_t i = 0; i < n; ++i) {
    Vec2 nrm;
    bool hasPrev = closed || i > 0, hasNext = closed || i + 1 < n;
    Vec2 np = hasPrev ? segN((i + n - 1) % n) : Vec2{}, nn = hasNext ? segN(i) : Vec2{};
    if (hasPrev && hasNext) {
      Vec2 m = (np + nn).Normalized();
      float dot = Vec2::Dot(m, nn);
      nrm = m.SqrMagnitude() > 0 ? m * (1.0f / std::max(dot, 0.35f)) : nn;
    } else {
      nrm = hasNext ? nn : np;
    }
    float hw = widths[std::min(i, widths.size() - 1)] * 0.5f;
    SDL_Color k = ToSDL(colors[std::min(i, colors.size() - 1)]);
    Vec2 a = pts[i] + nrm * hw, b = pts[i] - nrm * hw;
    v.push_back({P(a), k, {0, 0}});
    v.push_back({P(b), k, {0, 0}});
  }
  size_t segs = closed ? n : n - 1;
  for (size_t s = 0; s < segs; ++s) {
    int i0 = static_cast<int>(2 * s), i1 = static_cast<int>(2 * ((s + 1) % n));
    idx.insert(idx.end(), {i0, i0 + 1, i1, i1, i0 + 1, i1 + 1});
  }
  SDL_SetRenderDrawBlendMode(R->r, SDL_BLENDMODE_BLEND);
  R->Geometry(nullptr, v, &idx);
}

std::vector<Vec2> RoundedPath(Rect rc, float radius) {
  std::vector<Vec2> p;
  float rad = std::clamp(radius, 0.0f, std::min(rc.w, rc.h) * 0.5f);
  int steps = std::clamp(static_cast<int>(rad / 2), 2, 12);
  Vec2 cs[4] = {{rc.x + rc.w - rad, rc.y + rad}, {rc.x + rc.w - rad, rc.y + rc.h - rad},
                {rc.x + rad, rc.y + rc.h - rad}, {rc.x + rad, rc.y + rad}};
  float start[4] = {-90, 0, 90, 180};
  for (int c = 0; c < 4; ++c)
    for (int s = 0; s <= steps; ++s) {
      float a = (start[c] + 90.0f * s / steps) * kDeg2Rad;
      p.push_back(cs[c] + Vec2{std::cos(a), std::sin(a)} * rad);
    }
  return p;
}
}  // namespace

void Draw2D::DrawRoundedRectOutline(Rect rc, float radius, Color c, float t) {
  if (c.a <= 0 || t <= 0) return;
  // The stroke sits inside the rectangle, like the fill's edge.
  Rect in{rc.x + t * 0.5f, rc.y + t * 0.5f, rc.w - t, rc.h - t};
  if (in.w <= 0 || in.h <= 0) return;
  auto path = RoundedPath(in, radius - t * 0.5f);
  Strip(m_R, path, {t}, {c}, true);
}

void Draw2D::FillGradientRect(Rect rc, Color top, Color bottom) {
  if (rc.w <= 0 || rc.h <= 0) return;
  // The bottom colour, then the top colour faded out downwards over it.
  FillRect(rc, bottom);
  m_R->TexturedRect(m_R->gradient, nullptr, {rc.x, rc.y, rc.w, rc.h}, top, SDL_BLENDMODE_BLEND);
}

void Draw2D::DrawLine(Vec2 a, Vec2 b, Color c, float t) {
  if (c.a <= 0) return;
  if (t <= 1.01f) {
    m_R->SetColor(c, c.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderDrawLineF(m_R->r, a.x, a.y, b.x, b.y);
    return;
  }
  Strip(m_R, {a, b}, {t}, {c}, false);
}

void Draw2D::DrawPolyline(const std::vector<Vec2>& pts, const std::vector<float>& widths,
                          const std::vector<Color>& colors, bool closed) {
  if (pts.size() < 2 || widths.empty() || colors.empty()) return;
  Strip(m_R, pts, widths, colors, closed);
}

void Draw2D::FillCircle(Vec2 ctr, float radius, Color c) {
  if (radius <= 0.25f || c.a <= 0) return;
  m_R->TexturedRect(m_R->disk, nullptr, {ctr.x - radius, ctr.y - radius, 2 * radius, 2 * radius}, c,
                    SDL_BLENDMODE_BLEND);
}

void Draw2D::DrawCircle(Vec2 ctr, float radius, Color c, float t) {
  if (radius <= 0 || c.a <= 0) return;
  int n = std::clamp(static_cast<int>(radius * 0.6f), 16, 96);
  std::vector<Vec2> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    float a = 2 * kPi * i / n;
    p[static_cast<size_t>(i)] = ctr + Vec2{std::cos(a), std::sin(a)} * radius;
  }
  Strip(m_R, p, {t}, {c}, true);
}

void Draw2D::DrawGlow(Vec2 ctr, float radius, Color c, bool additive) {
  if (radius <= 0.25f || c.a <= 0) return;
  m_R->TexturedRect(m_R->glow, nullptr, {ctr.x - radius, ctr.y - radius, 2 * radius, 2 * radius}, c,
                    additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
}

void Draw2D::FillPolygon(const std::vector<Vec2>& pts, Color c) {
  if (pts.size() < 3 || c.a <= 0) return;
  std::vector<Vec2> tris;
  geom2d::Triangulate(pts, tris);
  SDL_Color k = ToSDL(c);
  auto& v = m_R->verts;
  v.clear();
  for (auto& p : tris) v.push_back({P(p), k, {0, 0}});
  SDL_SetRenderDrawBlendMode(m_R->r, SDL_BLENDMODE_BLEND);
  m_R->Geometry(nullptr, v);
}

void Draw2D::DrawSprite(const Sprite& s, Rect dst, Color tint) { DrawSpriteEx(s, dst, 0, {0, 0}, false, false, tint); }

void Draw2D::DrawSpriteEx(const Sprite& s, Rect dst, float angleDeg, Vec2 pivot, bool flipX, bool flipY, Color tint,
                          bool additive) {
  SDL_Texture* t = m_R->TextureFor(s);
  if (!t) return;
  SDL_FRect d{dst.x, dst.y, dst.w, dst.h};
  if (angleDeg == 0 && !s.linearFilter) {
    // Whole-pixel edges keep pixel art crisp.
    float x0 = std::round(d.x), y0 = std::round(d.y);
    d = {x0, y0, std::round(dst.x + dst.w) - x0, std::round(dst.y + dst.h) - y0};
  }
  int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
  SDL_FPoint ctr{pivot.x, pivot.y};
  // SDL turns clockwise on screen; our angles turn counter-clockwise like the world's.
  m_R->TexturedRect(t, nullptr, d, tint, additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND, -angleDeg, &ctr,
                    static_cast<SDL_RendererFlip>(flip));
}

void Draw2D::DrawText(std::string_view text, Vec2 pos, float pixelSize, Color c, TextAlign align, TextVAlign valign) {
  if (text.empty() || c.a <= 0 || !(pixelSize > 0)) return;
  int px = textraster::ClampPx(pixelSize);
  float scale = pixelSize / px;
  if (pixelSize < textraster::kMinPx) scale = 1;  // tiny text stays at the smallest readable size
  float lh = textraster::LineHeight(px) * scale;
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  float total = lh * lines.size();
  float y = pos.y - (valign == TextVAlign::Middle ? total * 0.5f : valign == TextVAlign::Bottom ? total : 0.0f);
  for (auto l : lines) {
    if (const auto* e = m_R->text.Get(m_R->r, l, px)) {
      float w = e->w * scale, h = e->h * scale;
      float x = pos.x - (align == TextAlign::Center ? w * 0.5f : align == TextAlign::Right ? w : 0.0f);
      if (scale == 1) {
        x = std::round(x);
        y = std::round(y);
      }
      m_R->TexturedRect(e->tex, nullptr, {x, y, w, h}, c, SDL_BLENDMODE_BLEND);
    }
    y += lh;
  }
}

void Draw2D::DrawTextBox(std::string_view text, Rect box, float pixelSize, Color c, TextAlign align,
                         TextVAlign valign) {
  if (text.empty() || c.a <= 0 || !(pixelSize > 0)) return;
  auto lines = WrapText(text, pixelSize, box.w);
  float lh = TextLineHeight(pixelSize);
  float total = lh * lines.size();
  float y = box.y + (valign == TextVAlign::Middle ? (box.h - total) * 0.5f
                                                  : valign == TextVAlign::Bottom ? box.h - total : 0.0f);
  float x = align == TextAlign::Center ? box.x + box.w * 0.5f : align == TextAlign::Right ? box.x + box.w : box.x;
  for (auto& l : lines) {
    DrawText(l, {x, y}, pixelSize, c, align, TextVAlign::Top);
    y += lh;
  }
}

Vec2 Draw2D::MeasureText(std::string_view text, float pixelSize) const { return bw::MeasureText(text, pixelSize); }

void Draw2D::PushClip(Rect rc) {
  SDL_Rect k{static_cast<int>(std::floor(rc.x)), static_cast<int>(std::floor(rc.y)),
             static_cast<int>(std::ceil(rc.w)), static_cast<int>(std::ceil(rc.h))};
  if (!m_R->clips.empty()) {
    SDL_Rect out;
    if (!SDL_IntersectRect(&k, &m_R->clips.back(), &out)) out = {k.x, k.y, 0, 0};
    k = out;
  }
  m_R->clips.push_back(k);
  // An empty clip rect in SDL means "no clipping"; clip to a pixel off-screen instead.
  SDL_Rect use = k.w > 0 && k.h > 0 ? k : SDL_Rect{-10, -10, 1, 1};
  SDL_RenderSetClipRect(m_R->r, &use);
}

void Draw2D::PopClip() {
  if (m_R->clips.empty()) return;
  m_R->clips.pop_back();
  if (m_R->clips.empty()) {
    SDL_RenderSetClipRect(m_R->r, nullptr);
  } else {
    SDL_Rect k = m_R->clips.back();
    SDL_Rect use = k.w > 0 && k.h > 0 ? k : SDL_Rect{-10, -10, 1, 1};
    SDL_RenderSetClipRect(m_R->r, &use);
  }
}

// ------------------------------------------------------------------ RenderContext

bool RenderContext::Visible(const Rect& b) const {
  const Rect& v = m_WorldRect;
  return b.x <= v.x + v.w && b.x + b.w >= v.x && b.y <= v.y + v.h && b.y + b.h >= v.y;
}

void RenderContext::ProjectTransform(const Transform& t, Vec2& origin, Vec2& ax, Vec2& ay) {
  Vec3 p0 = t.position();
  origin = p0.xy();
  ax = (t.TransformPoint({1, 0, 0}) - p0).xy();
  ay = (t.TransformPoint({0, 1, 0}) - p0).xy();
}

void RenderContext::DrawSpriteWorld(const Sprite& s, Vec2 origin, Vec2 ax, Vec2 ay, Color tint, bool flipX,
                                    bool flipY, bool additive) {
  if (tint.a <= 0) return;
  float det = ax.x * ay.y - ax.y * ay.x;
  bool mirror = flipX;
  if (det < 0) {
    mirror = !mirror;
    ax = -ax;
  }
  float sx = ax.Magnitude(), sy = ay.Magnitude();
  Vec2 ws = s.worldSize();
  float dw = ws.x * sx * m_Ppu, dh = ws.y * sy * m_Ppu;
  if (dw < 0.05f || dh < 0.05f) return;
  float angle = sx > 1e-6f ? std::atan2(ax.y, ax.x) * kRad2Deg : 0.0f;
  if (std::fabs(angle) < 0.01f) angle = 0;
  Vec2 pv = s.pivot();
  float pxp = (mirror ? 1 - pv.x : pv.x) * dw;
  float pyp = (1 - (flipY ? 1 - pv.y : pv.y)) * dh;
  Vec2 o = WorldToScreen(origin);
  m_Draw.DrawSpriteEx(s, {o.x - pxp, o.y - pyp, dw, dh}, angle, {pxp, pyp}, mirror, flipY, tint, additive);
}

float RenderComponent::SortDepth() const { return transform().position().z; }

// ------------------------------------------------------------------ Renderer

Renderer::Renderer() : m_Impl(std::make_unique<RendererImpl>()) {}
Renderer::~Renderer() = default;

Renderer& Renderer::CreateSoftware(Scene& scene, int w, int h) {
  auto* rr = new Renderer();
  RendererImpl& I = *rr->m_Impl;
  I.scene = &scene;
  w = std::clamp(w, 1, 16384);
  h = std::clamp(h, 1, 16384);
  I.w = w;
  I.h = h;
  I.software = true;
  I.surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (I.surface) I.r = SDL_CreateSoftwareRenderer(I.surface);
  if (!I.r) log::Error(std::string("cannot create the software renderer: ") + SDL_GetError());
  I.Init();
  scene.SetService(ServiceSlot::Render, std::unique_ptr<SceneService>(rr));
  return *rr;
}

namespace {
// SDL calls OpenGL on a software rasteriser (Mesa's llvmpipe under Xvfb) accelerated; it
// burns the CPU several threads over. Asked of the renderer's own context, just made.
bool OnSoftwareRasteriser(SDL_Renderer* r) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(r, &info) != 0) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  const std::string name = info.name ? info.name : "";
  if (name.rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  const unsigned char* raw = getString(0x1F01);  // GL_RENDERER
  const std::string gl = raw ? reinterpret_cast<const char*>(raw) : "";
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "lavapipe"})
    if (gl.find(soft) != std::string::npos) return true;
  return false;
}
}  // namespace

Renderer& Renderer::CreateForWindow(Scene& scene, Window& window, WindowRendering how) {
  auto* rr = new Renderer();
  RendererImpl& I = *rr->m_Impl;
  I.scene = &scene;
  I.window = static_cast<SDL_Window*>(window.sdlWindow());
  if (I.window && how != WindowRendering::Software) {
    // SDL's 2D drawing tests no depth and no stencil: without these the OpenGL window it
    // makes would get a depth buffer the size of the window.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    I.r = SDL_CreateRenderer(I.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    I.software = false;
    if (how == WindowRendering::Auto && (!I.r || OnSoftwareRasteriser(I.r))) {
      if (I.r) SDL_DestroyRenderer(I.r);
      I.r = nullptr;
      how = WindowRendering::Software;
    } else if (!I.r) {
      log::Warning(std::string("no accelerated renderer, drawing in software: ") + SDL_GetError());
      I.r = SDL_CreateRenderer(I.window, -1, SDL_RENDERER_SOFTWARE);
    }
    SDL_RendererInfo info;
    if (I.r && SDL_GetRendererInfo(I.r, &info) == 0) I.software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  }
  if (I.window && how == WindowRendering::Software) {
    I.software = true;
    // SDL would show a software renderer's window surface through OpenGL, which on a
    // software rasteriser is the very cost avoided here: a plain framebuffer instead.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    I.presentsSurface = true;
    I.FitSurfaceToWindow();
    scene.SetService(ServiceSlot::Render, std::unique_ptr<SceneService>(rr));
    return *rr;
  }
  if (!I.r) log::Error(std::string("cannot create a renderer for the window: ") + SDL_GetError());
  I.Init();
  scene.SetService(ServiceSlot::Render, std::unique_ptr<SceneService>(rr));
  return *rr;
}

Renderer* Renderer::Find(Scene& scene) { return static_cast<Renderer*>(scene.service(ServiceSlot::Render)); }

void Renderer::RenderFrame() { m_Impl->Frame(true); }

int Renderer::width() const { return m_Impl->w; }
int Renderer::height() const { return m_Impl->h; }
bool Renderer::isSoftware() const { return m_Impl->software; }
bool Renderer::windowSoftware() const { return m_Impl->presentsSurface; }

bool Renderer::ReadPixels(std::vector<uint32_t>& rgba) {
  RendererImpl& I = *m_Impl;
  if (!I.r) return false;
  // A window's back buffer is gone after presenting: draw the frame again, unpresented.
  if (!I.surface || I.frame == 0) I.Frame(false);
  rgba.resize(static_cast<size_t>(I.w) * I.h);
  if (SDL_RenderReadPixels(I.r, nullptr, SDL_PIXELFORMAT_RGBA8888, rgba.data(), I.w * 4) != 0) {
    log::Error(std::string("cannot read the frame's pixels: ") + SDL_GetError());
    return false;
  }
  return true;
}

Color Renderer::ReadPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return Color::Clear();
  // Tests probe many pixels of one frame: read the frame back once.
  std::vector<uint32_t>& buf = m_Impl->lastFrame;
  if (m_Impl->lastFrameRead != m_Impl->frame || buf.size() != static_cast<size_t>(width()) * height()) {
    if (!ReadPixels(buf)) return Color::Clear();
    m_Impl->lastFrameRead = m_Impl->frame;
  }
  return Sprite::Unpack(buf[static_cast<size_t>(y) * width() + x]);
}

bool Renderer::SaveScreenshot(const std::string& pngPath) {
  std::vector<uint32_t> px;
  if (!ReadPixels(px)) {
    log::Error("cannot write screenshot \"" + pngPath + "\": no frame");
    return false;
  }
  std::string error;
  if (!WritePngFile(pngPath, px.data(), width(), height(), error)) {
    log::Error("cannot write screenshot \"" + pngPath + "\": " + error);
    return false;
  }
  return true;
}

void Renderer::SetLightPass(std::function<void(LightPassContext&)> pass) { m_Impl->lightPass = std::move(pass); }
void Renderer::SetLightMapDivisor(int d) { m_Impl->lightDiv = std::clamp(d, 1, 32); }
int Renderer::lightMapDivisor() const { return m_Impl->lightDiv; }
void Renderer::SetWorkerThreads(int n) { m_Impl->workerThreads = std::clamp(n, 0, 64); }
int Renderer::workerThreads() const { return m_Impl->workerThreads; }

int Renderer::AddOverlayPass(int order, std::function<void(Draw2D&)> pass) {
  int id = m_Impl->nextOverlayId++;
  auto& v = m_Impl->overlays;
  auto it = std::upper_bound(v.begin(), v.end(), order, [](int o, const RendererImpl::Overlay& e) { return o < e.order; });
  v.insert(it, {id, order, std::move(pass)});
  return id;
}

void Renderer::RemoveOverlayPass(int id) {
  auto& v = m_Impl->overlays;
  v.erase(std::remove_if(v.begin(), v.end(), [id](const RendererImpl::Overlay& e) { return e.id == id; }), v.end());
}

Renderer::Stats Renderer::stats() const { return m_Impl->stats; }

}  // namespace bw
