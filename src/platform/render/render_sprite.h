// Sprites: images with a pixels-per-unit scale and a pivot, loaded from image files or
// drawn in code at start-up, and the library that names them for scene data.
//
// Pixels are packed 0xRRGGBBAA (the same order as Color::ToRGBA8), rows top to bottom.
// Textures are made lazily by each renderer that draws the sprite.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"

namespace bw {

class Sprite : public std::enable_shared_from_this<Sprite> {
 public:
  // Pivot is in [0, 1] of the image, origin bottom-left ((0.5, 0.5) = centre, (0.5, 0) = feet).
  static std::shared_ptr<Sprite> FromPixels(int w, int h, std::vector<uint32_t> rgba, float pixelsPerUnit = 100,
                                            Vec2 pivot = {0.5f, 0.5f});
  // PNG (or any format SDL_image reads). Null with `error` naming the file on failure.
  static std::shared_ptr<Sprite> LoadFile(const std::string& path, float pixelsPerUnit, Vec2 pivot,
                                          std::string& error);
  // A sprite of known size whose pixels `paint` makes the first time they are read, so
  // art that a run never draws (a headless run) costs nothing to set up.
  static std::shared_ptr<Sprite> Painted(int w, int h, float pixelsPerUnit, Vec2 pivot,
                                         std::function<std::vector<uint32_t>()> paint);

  // Procedural helpers (straight alpha; colour kept in transparent pixels so linear
  // filtering never darkens edges). Sizes in pixels.
  // A disk with an anti-aliased rim; `softness` in [0, 1] widens the rim into a blur.
  static std::shared_ptr<Sprite> SoftCircle(int diameter, Color color = Color::White(), float softness = 0.04f,
                                            float pixelsPerUnit = 0);
  // A radial glow: alpha = (1 - r)^falloff, brightest at the centre.
  static std::shared_ptr<Sprite> Glow(int diameter, Color color = Color::White(), float falloff = 2.0f,
                                      float pixelsPerUnit = 0);
  // A filled box with rounded corners and an optional border of `borderPx` pixels.
  static std::shared_ptr<Sprite> RoundedBox(int w, int h, float radius, Color fill, Color border = Color::Clear(),
                                            float borderPx = 0, float pixelsPerUnit = 100);
  // A vertical gradient from `top` to `bottom`.
  static std::shared_ptr<Sprite> Gradient(int w, int h, Color top, Color bottom, float pixelsPerUnit = 100);
  // Pixel ops for procedural art drawn by other subsystems.
  static uint32_t Pack(Color c) { return c.ToRGBA8(); }
  static Color Unpack(uint32_t p);

  int width() const { return m_W; }
  int height() const { return m_H; }
  float pixelsPerUnit() const { return m_Ppu; }
  Vec2 pivot() const { return m_Pivot; }
  // Size in world units at scale 1.
  Vec2 worldSize() const { return {m_W / m_Ppu, m_H / m_Ppu}; }
  const std::vector<uint32_t>& pixels() const {
    if (!m_Painted.load(std::memory_order_acquire)) Paint();
    return m_Pixels;
  }
  uint32_t PixelAt(int x, int y) const { return pixels()[static_cast<size_t>(y) * m_W + x]; }
  bool painted() const { return m_Painted.load(std::memory_order_acquire); }
  // Replaces the image (same or new size); renderers re-upload on the next draw.
  void SetPixels(int w, int h, std::vector<uint32_t> rgba);
  void SetPivot(Vec2 p) { m_Pivot = p; }
  void SetPixelsPerUnit(float ppu) { m_Ppu = ppu > 0 ? ppu : 1; }

  // Crisp pixel art is drawn with nearest filtering; glows and soft shapes set this.
  bool linearFilter = false;
  std::string name;  // set by the library; used in messages

  uint64_t id() const { return m_Id; }
  uint32_t version() const { return m_Version; }

 private:
  Sprite();
  void Paint() const;
  int m_W = 0, m_H = 0;
  float m_Ppu = 100;
  Vec2 m_Pivot{0.5f, 0.5f};
  mutable std::vector<uint32_t> m_Pixels;
  mutable std::function<std::vector<uint32_t>()> m_Paint;
  mutable std::atomic<bool> m_Painted{true};
  uint64_t m_Id = 0;
  uint32_t m_Version = 1;
};

// Process-wide names for sprites. Built-ins: "White" (1x1 unit square), "Circle"
// (1 unit disk), "SoftCircle", "Glow" (soft radial glow, 1 unit), "RoundedBox",
// "GradientV" (white to transparent, top to bottom).
class SpriteLibrary {
 public:
  static SpriteLibrary& Get();

  void Register(const std::string& name, std::shared_ptr<Sprite> sprite);
  // Drawn on first use, so subsystems can register art from static initialisers for free.
  void RegisterGenerator(const std::string& name, std::function<std::shared_ptr<Sprite>()> make);
  // Loads an image under the asset root (or an absolute path) and registers it.
  bool LoadFile(const std::string& name, const std::string& path, float pixelsPerUnit, Vec2 pivot,
                std::string& error);
  // Null when unknown.
  std::shared_ptr<Sprite> Find(std::string_view name);
  bool Has(std::string_view name);
  void Remove(std::string_view name);

  // Relative image paths resolve against this folder (default: the current directory,
  // then BW_SOURCE_DIR of the build when it exists).
  void SetAssetRoot(std::string root) { m_Root = std::move(root); }
  std::string ResolvePath(const std::string& path) const;

  struct Impl;

 private:
  SpriteLibrary();
  std::string m_Root;
  Impl* m_Impl;
};

}  // namespace bw
