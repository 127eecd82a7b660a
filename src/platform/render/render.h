// Rendering over SDL2: the scene's renderer service (a window's accelerated renderer or
// a software renderer on a surface for headless runs and screenshots), the base of every
// drawable component, the light-map pass and the screen-space overlay passes (UI).
//
// A frame: clear with the main camera's background colour; draw every enabled render
// component sorted by sorting layer, then sorting order, then depth (farther first),
// then creation order; composite the light map; run the overlay passes; present.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/core.h"
#include "platform/render/render_sprite.h"
#include "platform/render/window.h"

namespace bw {

class Camera;
class Renderer;
class RowPool;
struct RendererImpl;

enum class TextAlign : int { Left = 0, Center = 1, Right = 2 };
enum class TextVAlign : int { Top = 0, Middle = 1, Bottom = 2 };

// Immediate 2D drawing in screen pixels, origin top-left, y down. Valid inside a
// render pass (overlay passes, render components).
class Draw2D {
 public:
  int width() const;
  int height() const;

  void FillRect(Rect r, Color c);
  void FillRoundedRect(Rect r, float radius, Color c);
  void DrawRectOutline(Rect r, Color c, float thickness = 1);
  void DrawRoundedRectOutline(Rect r, float radius, Color c, float thickness = 1);
  // Vertical gradient.
  void FillGradientRect(Rect r, Color top, Color bottom);
  void DrawLine(Vec2 a, Vec2 b, Color c, float thickness = 1);
  // A joined polyline with mitred corners; widths and colours per point (a single entry
  // applies to all points).
  void DrawPolyline(const std::vector<Vec2>& points, const std::vector<float>& widths,
                    const std::vector<Color>& colors, bool closed = false);
  void FillCircle(Vec2 center, float radius, Color c);
  void DrawCircle(Vec2 center, float radius, Color c, float thickness = 1);
  // A soft radial glow (additive when `additive`).
  void DrawGlow(Vec2 center, float radius, Color c, bool additive = false);
  // Convex or concave simple polygon (any winding), solid colour.
  void FillPolygon(const std::vector<Vec2>& points, Color c);
  void DrawSprite(const Sprite& s, Rect dst, Color tint = Color::White());
  // Rotated by `angleDeg` counter-clockwise on screen about `pivot` (pixels from dst's
  // top-left), mirrored first when flipX / flipY.
  void DrawSpriteEx(const Sprite& s, Rect dst, float angleDeg, Vec2 pivot, bool flipX, bool flipY,
                    Color tint = Color::White(), bool additive = false);
  // Many small unturned copies of one sprite (particles). The software renderer blends
  // them straight into its surface from copies of the sprite scaled once per whole-pixel
  // size, rather than one scaled copy per sprite; a window's renderer draws each.
  struct SpriteQuad {
    Rect dst;
    Color tint;
  };
  void DrawSprites(const Sprite& s, const SpriteQuad* quads, int count, bool additive = false);

  // `pos` is the anchor: its x is the left edge, centre or right edge per `align`, its y
  // the top, middle or bottom of the text block per `valign`. Text may hold '\n'.
  void DrawText(std::string_view text, Vec2 pos, float pixelSize, Color c, TextAlign align = TextAlign::Left,
                TextVAlign valign = TextVAlign::Top);
  // Word-wrapped into `box`, aligned inside it.
  void DrawTextBox(std::string_view text, Rect box, float pixelSize, Color c, TextAlign align = TextAlign::Left,
                   TextVAlign valign = TextVAlign::Top);
  Vec2 MeasureText(std::string_view text, float pixelSize) const;

  // Clipping (nested; each push intersects with the current clip).
  void PushClip(Rect r);
  void PopClip();

  RendererImpl* impl() const { return m_R; }  // the render facility's own files only

 private:
  friend class Renderer;
  friend class RenderContext;
  friend struct RendererImpl;
  explicit Draw2D(RendererImpl* r) : m_R(r) {}
  RendererImpl* m_R;
};

// What a render component gets to draw itself: the screen and the camera's mapping.
class RenderContext {
 public:
  Draw2D& draw() { return m_Draw; }
  const Camera* camera() const { return m_Camera; }
  // World (X/Y) to screen pixels (top-left origin) and back, snapped camera.
  Vec2 WorldToScreen(Vec2 w) const { return {(w.x - m_Left) * m_Ppu, (m_Top - w.y) * m_Ppu}; }
  Vec2 ScreenToWorld(Vec2 s) const { return {m_Left + s.x / m_Ppu, m_Top - s.y / m_Ppu}; }
  float pixelsPerUnit() const { return m_Ppu; }
  Rect worldRect() const { return m_WorldRect; }
  bool Visible(const Rect& worldBounds) const;
  // The camera's depth window in world z: nearest and farthest drawn.
  float nearZ() const { return m_NearZ; }
  float farZ() const { return m_FarZ; }
  float time() const { return m_Time; }

  // Draws a sprite with a full 2D affine pose: `origin` is where the pivot lands, `ax` /
  // `ay` the world images of the sprite's unit local axes (length = scale). A negative
  // determinant mirrors the sprite.
  void DrawSpriteWorld(const Sprite& s, Vec2 origin, Vec2 ax, Vec2 ay, Color tint, bool flipX = false,
                       bool flipY = false, bool additive = false);
  // The 2D pose of a transform projected onto X/Y: origin and images of the local axes.
  static void ProjectTransform(const Transform& t, Vec2& origin, Vec2& ax, Vec2& ay);

 private:
  friend class Renderer;
  friend struct RendererImpl;
  explicit RenderContext(RendererImpl* r) : m_Draw(r) {}
  Draw2D m_Draw;
  const Camera* m_Camera = nullptr;
  float m_Left = 0, m_Top = 0, m_Ppu = 1, m_Time = 0;
  float m_NearZ = -1e30f, m_FarZ = 1e30f;
  Rect m_WorldRect;
};

// Base of every drawable component. Sorting fields are scene data of each subclass.
class RenderComponent : public Component {
 public:
  int sortingLayer = 0;
  int sortingOrder = 0;
  virtual void Render(RenderContext& ctx) = 0;
  // World-space (X/Y) bounds for culling; false = always draw.
  virtual bool WorldBounds(Rect& /*out*/) const { return false; }
  // Depth used after layer and order: the object's world z (larger is farther).
  virtual float SortDepth() const;
  // The world z it spans, for the camera's depth window.
  virtual void DepthRange(float& o_Near, float& o_Far) const { o_Near = o_Far = SortDepth(); }
};

// The light pass: the light code fills `pixels` (width x height, 0xRRGGBBAA, row 0 at
// the top of the screen) with the light reaching each part of the view; the renderer
// uploads it with linear filtering and multiplies it over the world. `glow`, when the
// pass sets `useGlow`, is added on top (soft halos). The buffers keep the previous
// frame's contents: fill every pixel.
struct LightPassContext {
  Scene* scene = nullptr;
  const Camera* camera = nullptr;
  Rect worldRect;  // the view in world units: x, y bottom-left; w, h
  int screenWidth = 0, screenHeight = 0;
  int width = 0, height = 0;  // light-map size (screen / downscale)
  std::vector<uint32_t>* pixels = nullptr;
  std::vector<uint32_t>* glow = nullptr;
  bool useGlow = false;
  bool composite = true;  // false: leave the scene unlit this frame (lighting off)
  RowPool* pool = nullptr;  // the renderer's threads, to share the map's rows out over
  // World position at the centre of light-map pixel (px, py).
  Vec2 PixelToWorld(float px, float py) const {
    return {worldRect.x + (px + 0.5f) / width * worldRect.w, worldRect.y + worldRect.h - (py + 0.5f) / height * worldRect.h};
  }
};

// How a window is drawn: `Gpu` uses SDL's accelerated renderer (SDL's own software one
// when there is none); `Software` draws with the game's software paths into a surface,
// uploaded once per frame as one streaming texture; `Auto` is `Gpu` on a real GPU and
// `Software` otherwise (no accelerated renderer, or OpenGL on a software rasteriser).
enum class WindowRendering : int { Auto, Gpu, Software };

class Renderer : public SceneService {
 public:
  // Drawing into `window` as `how` says (vsync where the renderer has it); owned by the scene.
  static Renderer& CreateForWindow(Scene& scene, Window& window, WindowRendering how = WindowRendering::Gpu);
  // Software renderer drawing into a w x h surface (headless runs, screenshots, tests).
  static Renderer& CreateSoftware(Scene& scene, int w, int h);
  static Renderer* Find(Scene& scene);
  ~Renderer() override;

  void RenderFrame();
  // Renders the current state again and writes it as PNG. False (with a log line) on failure.
  bool SaveScreenshot(const std::string& pngPath);
  // The last rendered frame (or a fresh render in the window), 0xRRGGBBAA, top-left first.
  bool ReadPixels(std::vector<uint32_t>& rgba);
  Color ReadPixel(int x, int y);  // from the last frame; (0,0) is top-left
  int width() const;
  int height() const;
  bool isSoftware() const;
  // A window drawn by the game's software paths (WindowRendering::Software, or Auto without
  // a GPU); its frames are not paced by vsync.
  bool windowSoftware() const;

  void SetLightPass(std::function<void(LightPassContext&)> pass);
  void ClearLightPass() { SetLightPass(nullptr); }
  // Light-map resolution = screen / divisor (default 4).
  void SetLightMapDivisor(int d);
  int lightMapDivisor() const;
  // Threads that share the full-frame passes of the software renderer: 0 picks from the
  // cores there are (none extra on one core), 1 draws on the calling thread alone.
  void SetWorkerThreads(int n);
  int workerThreads() const;

  // Overlay passes run after the light pass in ascending order (ties: added first).
  int AddOverlayPass(int order, std::function<void(Draw2D&)> pass);
  void RemoveOverlayPass(int id);

  // Frame statistics of the last frame (tests, benchmarks).
  struct Stats {
    int drawn = 0;   // render components drawn
    int culled = 0;  // skipped as outside the view
    int textCacheSize = 0;
    int textRasterised = 0;  // labels rasterised this frame (cache misses)
    // Where the frame's time went, milliseconds of wall time: clearing and the world's
    // components, the light map, laying it over the world, the overlay passes.
    double worldMs = 0, lightMapMs = 0, compositeMs = 0, overlayMs = 0;
  };
  Stats stats() const;

  RendererImpl* impl() const { return m_Impl.get(); }

 private:
  Renderer();
  std::unique_ptr<RendererImpl> m_Impl;
};

}  // namespace bw
