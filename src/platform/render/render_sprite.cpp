/*
 * Builds sprites from pixel buffers, image files, deferred paint callbacks or per-pixel formulas,
 * and keeps a table that finds them by name. Loaded files and the procedural shapes end in
 * FromPixels, whose SetPixels call makes the buffer match width times height. Painted stores just
 * a size and a callback, and the first pixels() call runs Paint. SpriteLibrary::Find returns a
 * stored sprite, or runs the generator of that name and keeps its result, so built-in art is made
 * on first lookup.
 */
#include "platform/render/render_sprite.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <sys/stat.h>

#include "platform/base/log.h"

namespace bw {

namespace {
// Counting starts at 1, so no sprite is given 0. The atomic add keeps ids distinct when several
// threads create sprites.
std::atomic<uint64_t> g_NextSpriteId{1};

uint8_t B8(float v) { return static_cast<uint8_t>(std::lround(mathf::Clamp01(v) * 255.0f)); }
// Opaque red packs to 0xFF0000FF. Each byte is widened to uint32_t before shifting, so a high red
// value cannot land in the sign bit of an int.
uint32_t PackRGBA(float r, float g, float b, float a) {
  return (uint32_t(B8(r)) << 24) | (uint32_t(B8(g)) << 16) | (uint32_t(B8(b)) << 8) | uint32_t(B8(a));
}
// Without a positive scale the image becomes one world unit across: 128 pixels at 128 per unit.
float PpuOr(float ppu, int px) { return ppu > 0 ? ppu : static_cast<float>(px); }

bool FileExists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}
}  // namespace

Sprite::Sprite() : m_Id(g_NextSpriteId.fetch_add(1)) {}

Color Sprite::Unpack(uint32_t p) {
  return {((p >> 24) & 255) / 255.0f, ((p >> 16) & 255) / 255.0f, ((p >> 8) & 255) / 255.0f, (p & 255) / 255.0f};
}

std::shared_ptr<Sprite> Sprite::FromPixels(int w, int h, std::vector<uint32_t> rgba, float ppu, Vec2 pivot) {
  // The constructor is private, which rules out std::make_shared here.
  auto s = std::shared_ptr<Sprite>(new Sprite());
  s->SetPixels(w, h, std::move(rgba));
  s->SetPixelsPerUnit(ppu);
  s->m_Pivot = pivot;
  return s;
}

std::shared_ptr<Sprite> Sprite::Painted(int w, int h, float ppu, Vec2 pivot,
                                        std::function<std::vector<uint32_t>()> paint) {
  auto s = std::shared_ptr<Sprite>(new Sprite());
  s->m_W = std::max(0, w);
  s->m_H = std::max(0, h);
  s->SetPixelsPerUnit(ppu);
  s->m_Pivot = pivot;
  s->m_Paint = std::move(paint);
  // A new sprite starts out marked as painted, so the flag is cleared last, once the size and
  // callback are in place.
  s->m_Painted.store(false, std::memory_order_release);
  return s;
}

void Sprite::Paint() const {
  static std::mutex mu;  // painting is rare and short-lived; one lock for all sprites
  std::lock_guard<std::mutex> lock(mu);
  // Another thread may have painted while this one waited for the lock. The callback is null by
  // then, so going on would replace the finished image with transparent pixels.
  if (m_Painted.load(std::memory_order_relaxed)) return;
  std::vector<uint32_t> px = m_Paint ? m_Paint() : std::vector<uint32_t>{};
  px.resize(static_cast<size_t>(m_W) * static_cast<size_t>(m_H), 0u);
  m_Pixels = std::move(px);
  m_Paint = nullptr;
  // Stored last with release order: a reader in pixels() that sees true also sees the complete
  // buffer, without taking the lock.
  m_Painted.store(true, std::memory_order_release);
}

void Sprite::SetPixels(int w, int h, std::vector<uint32_t> rgba) {
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  // A new image cancels a pending paint; otherwise the next pixels() call would paint over it.
  if (!m_Painted.load(std::memory_order_acquire)) {
    m_Paint = nullptr;
    m_Painted.store(true, std::memory_order_release);
  }
  // A short buffer would read past its end in the upload; pad with transparency instead.
  rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
  m_W = w;
  m_H = h;
  m_Pixels = std::move(rgba);
  ++m_Version;
}

std::shared_ptr<Sprite> Sprite::LoadFile(const std::string& path, float ppu, Vec2 pivot, std::string& error) {
  SDL_Surface* img = IMG_Load(path.c_str());
  if (!img) {
    error = "cannot load image \"" + path + "\": " + IMG_GetError();
    return nullptr;
  }
  // This SDL format is a packed 32-bit value with red in the top byte, the layout PackRGBA makes,
  // so pixels can be copied as whole integers.
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_RGBA8888, 0);
  SDL_FreeSurface(img);
  if (!conv) {
    error = "cannot convert image \"" + path + "\": " + SDL_GetError();
    return nullptr;
  }
  std::vector<uint32_t> px(static_cast<size_t>(conv->w) * conv->h);
  SDL_LockSurface(conv);
  // Copied row by row because the pitch may include padding beyond the pixels of a row.
  for (int y = 0; y < conv->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(conv->pixels) + y * conv->pitch);
    std::copy(row, row + conv->w, px.begin() + static_cast<ptrdiff_t>(y) * conv->w);
  }
  SDL_UnlockSurface(conv);
  int w = conv->w, h = conv->h;
  SDL_FreeSurface(conv);
  return FromPixels(w, h, std::move(px), ppu, pivot);
}

std::shared_ptr<Sprite> Sprite::SoftCircle(int d, Color c, float softness, float ppu) {
  d = std::max(d, 1);
  std::vector<uint32_t> px(static_cast<size_t>(d) * d);
  float r = d * 0.5f;
  // Rim width in pixels: at least one pixel of anti-aliasing.
  float rim = std::max(1.0f, softness * r);
  for (int y = 0; y < d; ++y)
    for (int x = 0; x < d; ++x) {
      float dx = x + 0.5f - r, dy = y + 0.5f - r;
      float dist = std::sqrt(dx * dx + dy * dy);
      // Alpha falls from full to zero across the rim. With d = 128 and softness 0.35, r is 64 and
      // the rim 22.4, so the disk is solid out to 41.6 pixels from the centre.
      float a = mathf::Clamp01((r - dist) / rim);
      px[static_cast<size_t>(y) * d + x] = PackRGBA(c.r, c.g, c.b, c.a * a);
    }
  auto s = FromPixels(d, d, std::move(px), PpuOr(ppu, d));
  s->linearFilter = true;
  return s;
}

std::shared_ptr<Sprite> Sprite::Glow(int d, Color c, float falloff, float ppu) {
  d = std::max(d, 1);
  std::vector<uint32_t> px(static_cast<size_t>(d) * d);
  float r = d * 0.5f;
  for (int y = 0; y < d; ++y)
    for (int x = 0; x < d; ++x) {
      float dx = x + 0.5f - r, dy = y + 0.5f - r;
      // Clamping gives the corners beyond the radius 0 and keeps a negative base out of pow.
      // Halfway out, t is 0.5, and a falloff of 2 gives a quarter of the alpha.
      float t = mathf::Clamp01(1.0f - std::sqrt(dx * dx + dy * dy) / r);
      px[static_cast<size_t>(y) * d + x] = PackRGBA(c.r, c.g, c.b, c.a * std::pow(t, falloff));
    }
  auto s = FromPixels(d, d, std::move(px), PpuOr(ppu, d));
  s->linearFilter = true;
  return s;
}

std::shared_ptr<Sprite> Sprite::RoundedBox(int w, int h, float radius, Color fill, Color border, float borderPx,
                                           float ppu) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  // Capped at half the shorter side so corner arcs cannot overlap: a 20x10 box asked for radius 9
  // gets 5.
  radius = mathf::Clamp(radius, 0.0f, std::min(w, h) * 0.5f);
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Signed distance to the rounded rectangle (negative inside).
      float qx = std::fabs(x + 0.5f - w * 0.5f) - (w * 0.5f - radius);
      float qy = std::fabs(y + 0.5f - h * 0.5f) - (h * 0.5f - radius);
      float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
      // The root measures past the corner centres, and the min term covers the interior. In a
      // 64x64 box of radius 14, pixel (63, 31) has qx 13.5 and qy -17.5, so sd is -0.5 and cover
      // 1. Corner pixel (63, 63) gets about 5.1 and cover 0.
      float sd = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
      float cover = mathf::Clamp01(0.5f - sd);
      Color c = fill;
      if (borderPx > 0) {
        // With borderPx 2, pixels along a straight edge at sd -0.5 and -1.5 give 0 and take the
        // border colour; the next, at -2.5, gives 1 and takes the fill.
        float inner = mathf::Clamp01(0.5f - (sd + borderPx));  // 1 well inside the border
        c = Color::Lerp(border, fill, inner);
      }
      px[static_cast<size_t>(y) * w + x] = PackRGBA(c.r, c.g, c.b, c.a * cover);
    }
  auto s = FromPixels(w, h, std::move(px), ppu);
  s->linearFilter = true;
  return s;
}

std::shared_ptr<Sprite> Sprite::Gradient(int w, int h, Color top, Color bottom, float ppu) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // Dividing by h - 1 makes the last row exactly `bottom`; a single row takes `top` and avoids 0
    // / 0.
    Color c = Color::Lerp(top, bottom, h > 1 ? static_cast<float>(y) / (h - 1) : 0.0f);
    uint32_t p = PackRGBA(c.r, c.g, c.b, c.a);
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = p;
  }
  auto s = FromPixels(w, h, std::move(px), ppu);
  s->linearFilter = true;
  return s;
}

// ------------------------------------------------------------------ library

struct SpriteLibrary::Impl {
  // Recursive because Find runs generators while holding it, and a generator may call back into
  // the library.
  std::recursive_mutex mu;
  std::map<std::string, std::shared_ptr<Sprite>, std::less<>> sprites;
  std::map<std::string, std::function<std::shared_ptr<Sprite>()>, std::less<>> generators;
};

SpriteLibrary::SpriteLibrary() : m_Impl(new Impl()) {
  RegisterGenerator("White", [] {
    // Four pixels at 4 per unit make a square one world unit wide.
    auto s = Sprite::FromPixels(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu), 4);
    return s;
  });
  RegisterGenerator("Circle", [] { return Sprite::SoftCircle(128, Color::White(), 0.02f, 128); });
  RegisterGenerator("SoftCircle", [] { return Sprite::SoftCircle(128, Color::White(), 0.35f, 128); });
  RegisterGenerator("Glow", [] { return Sprite::Glow(128, Color::White(), 2.0f, 128); });
  RegisterGenerator("RoundedBox", [] { return Sprite::RoundedBox(64, 64, 14, Color::White(), Color::Clear(), 0, 64); });
  RegisterGenerator("GradientV",
                    [] { return Sprite::Gradient(4, 64, Color::White(), Color(1, 1, 1, 0), 64); });
}

SpriteLibrary& SpriteLibrary::Get() {
  // Leaked on purpose: sprites may be looked up from other static destructors.
  static SpriteLibrary* lib = new SpriteLibrary();
  return *lib;
}

void SpriteLibrary::Register(const std::string& name, std::shared_ptr<Sprite> sprite) {
  std::lock_guard lk(m_Impl->mu);
  // Null drops the stored sprite but leaves a generator of that name, so a later Find can make it
  // afresh.
  if (!sprite) {
    m_Impl->sprites.erase(name);
    return;
  }
  // A sprite registered under several names keeps its first one.
  if (sprite->name.empty()) sprite->name = name;
  m_Impl->sprites[name] = std::move(sprite);
}

void SpriteLibrary::RegisterGenerator(const std::string& name, std::function<std::shared_ptr<Sprite>()> make) {
  std::lock_guard lk(m_Impl->mu);
  // Dropping the cached sprite makes the next Find use the new generator; code already holding the
  // old sprite keeps it alive.
  m_Impl->sprites.erase(name);
  m_Impl->generators[name] = std::move(make);
}

std::string SpriteLibrary::ResolvePath(const std::string& path) const {
  if (!path.empty() && path[0] == '/') return path;
  // A set root is used without checking that the file exists; only an empty root reaches the
  // lookups below.
  if (!m_Root.empty()) return m_Root + "/" + path;
  if (FileExists(path)) return path;
#ifdef BW_SOURCE_DIR
  std::string src = std::string(BW_SOURCE_DIR) + "/" + path;
  if (FileExists(src)) return src;
#endif
  return path;
}

bool SpriteLibrary::LoadFile(const std::string& name, const std::string& path, float ppu, Vec2 pivot,
                             std::string& error) {
  auto s = Sprite::LoadFile(ResolvePath(path), ppu, pivot, error);
  if (!s) return false;
  Register(name, std::move(s));
  return true;
}

std::shared_ptr<Sprite> SpriteLibrary::Find(std::string_view name) {
  std::lock_guard lk(m_Impl->mu);
  if (auto it = m_Impl->sprites.find(name); it != m_Impl->sprites.end()) return it->second;
  auto g = m_Impl->generators.find(name);
  if (g == m_Impl->generators.end() || !g->second) return nullptr;
  auto s = g->second();
  // A null result is not stored, so the next Find runs the generator again.
  if (!s) return nullptr;
  if (s->name.empty()) s->name = std::string(name);
  m_Impl->sprites.emplace(std::string(name), s);
  return s;
}

// Also true for a generator that has not run yet, and does not run it.
bool SpriteLibrary::Has(std::string_view name) {
  std::lock_guard lk(m_Impl->mu);
  return m_Impl->sprites.count(name) || m_Impl->generators.count(name);
}

// Both maps are cleared, since a generator left behind would let Find bring the name back.
void SpriteLibrary::Remove(std::string_view name) {
  std::lock_guard lk(m_Impl->mu);
  if (auto it = m_Impl->sprites.find(name); it != m_Impl->sprites.end()) m_Impl->sprites.erase(it);
  if (auto it = m_Impl->generators.find(name); it != m_Impl->generators.end()) m_Impl->generators.erase(it);
}

}  // namespace bw
