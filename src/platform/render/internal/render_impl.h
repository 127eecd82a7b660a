// Internal to the render facility (SDL types): the renderer's state shared by its .cpp files.
#pragma once

#include <SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/render/render.h"
#include "platform/render/internal/row_pool.h"
#include "platform/render/internal/soft_kernels.h"
#include "platform/render/internal/text_raster.h"

namespace bw {

// Where each destination pixel of a scaled copy samples its source along one axis: the
// texel and the 8-bit weight of the next one.
struct SoftAxis {
  std::vector<int> index;
  std::vector<uint16_t> weight;
};

struct ScaledSprite;  // a sprite scaled for particles (particle_raster.cpp)

// Particle copies put off until something else draws or the frame's world is done, so
// that emitters drawn one after another are blended in one pass shared over the threads.
struct SpriteBatch {
  struct Copy {
    const ScaledSprite* m;
    int x0, y0, n;           // where the scaled sprite's top-left lands, its size
    int cx0, cx1, cy0, cy1;  // the visible pixels
    uint32_t colour, ta;     // tint 0x00RRGGBB and alpha, 0..255
  };
  std::vector<Copy> copies;  // all blended in one mode, inside one clip
  SDL_Rect bounds{};
  bool additive = false;
  long long pixels = 0;
  std::vector<int> bandStart, bandCopies;  // scratch: per band of rows, the copies crossing it
};

struct DrawItem {
  RenderComponent* c;
  int layer, order;
  float depth;
  uint64_t seq;
};

struct RendererImpl {
  Scene* scene = nullptr;
  SDL_Renderer* r = nullptr;
  SDL_Surface* surface = nullptr;  // software target
  SDL_Window* window = nullptr;
  bool software = true;
  // A window drawn in software: `r` draws into `surface`, the window's own surface (or,
  // when `ownsSurface`, ours, converted into `windowSurface` at present).
  bool presentsSurface = false;
  bool ownsSurface = true;
  SDL_Surface* windowSurface = nullptr;
  bool FitSurfaceToWindow();
  void Present();
  int w = 0, h = 0;
  uint64_t frame = 0;
  // The software frame's clear is put off until something draws: a full-screen stretch
  // drawn first (the backdrop) then reads the cleared colour without reading the pixels,
  // and writes each row once.
  bool clearPending = false;
  uint32_t clearArgb = 0;
  void ResolveClear();
  SpriteBatch sprites;
  void FlushSprites();  // blends the copies put off, if any

  struct TexEntry {
    std::weak_ptr<Sprite> sprite;
    SDL_Texture* tex = nullptr;
    uint32_t version = 0;
    bool linear = false;
  };
  std::unordered_map<uint64_t, TexEntry> textures;
  SDL_Texture* white = nullptr;
  SDL_Texture* disk = nullptr;
  SDL_Texture* glow = nullptr;
  SDL_Texture* gradient = nullptr;  // white, alpha 1 at the top to 0 at the bottom
  int diskSize = 128;

  std::function<void(LightPassContext&)> lightPass;
  int lightDiv = 4;
  int workerThreads = 0;  // as asked; 0 = from the cores
  std::vector<uint32_t> lightPixels, glowPixels, uploadScratch;
  SDL_Texture* lightTex = nullptr;
  SDL_Texture* glowTex = nullptr;
  int lightW = 0, lightH = 0;
  // The composite's scratch: padded map copies, where each screen column samples, the
  // screen columns each glow row reaches.
  std::vector<uint32_t> paddedLight, paddedGlow;
  soft::LightAxis lightAxis;
  int lightAxisMap = 0, lightAxisDiv = 0;
  std::vector<soft::Columns> glowCols;
  std::unique_ptr<RowPool> pool;  // made on first use, anew when the thread count changes
  RowPool& Pool();

  struct Overlay {
    int id, order;
    std::function<void(Draw2D&)> fn;
  };
  std::vector<Overlay> overlays;
  int nextOverlayId = 1;

  textraster::Cache text;
  std::vector<SDL_Rect> clips;
  Renderer::Stats stats;
  std::vector<uint32_t> lastFrame;  // read back on demand by ReadPixel
  uint64_t lastFrameRead = ~0ull;
  // Geometry's shortcuts: slanted triangles with large bounding boxes drawn in pieces,
  // opaque ones unblended (the same pixels); tests turn them off to compare.
  bool geometryShortcuts = true;
  int splitPieces = 0;  // clip pieces drawn so, counted over the renderer's life
  std::vector<SDL_Vertex> verts;    // scratch for geometry
  std::vector<int> quadIndices;     // scratch for batched quads
  SoftAxis softCols, softRows;      // scratch for SoftStretch
  std::vector<DrawItem> drawItems;  // scratch for DrawWorld
  std::vector<Vec2> softPoly;       // scratch for SoftGradientTriangles' callers
  struct SoftTri {
    Vec2 p[3];
    int y0, y1;
  };
  std::vector<SoftTri> softTris;    // scratch for SoftGradientTriangles

  RendererImpl();
  ~RendererImpl();
  bool Init();
  void UpdateSize();
  void Frame(bool present);
  void DrawWorld(RenderContext& ctx);
  // Adds its times to `stats` from `t` on (and moves `t` along).
  void DrawLights(Camera* cam, const RenderContext& ctx, std::chrono::steady_clock::time_point& t);
  void CompositeLightSoftware(bool withGlow);
  SDL_Texture* TextureFor(const Sprite& s);
  void PurgeTextures();

  // Drawing primitives (screen pixels, top-left origin).
  void SetColor(Color c, SDL_BlendMode mode);
  void Geometry(SDL_Texture* tex, const std::vector<SDL_Vertex>& v, const std::vector<int>* idx = nullptr);
  // A scaled, unrotated copy drawn by our own code into the software surface (only the
  // visible pixels). False when it cannot (the caller lets SDL draw it).
  bool SoftStretch(SDL_Texture* t, const SDL_Rect* src, const SDL_Rect& dst, Color tint, SDL_BlendMode mode,
                   bool flipX, bool flipY);
  // Triangles (screen pixels, three points each) filled with a colour that runs from `top`
  // at screen row yTop to `bottom` at yBottom, blended, drawn by our own code into the
  // software surface; SDL's software geometry costs tens of milliseconds for the large
  // polygons of backdrops. False when it cannot (the caller lets SDL draw it).
  bool SoftGradientTriangles(const std::vector<Vec2>& tris, float yTop, Color top, float yBottom, Color bottom);
  // A see-through rectangle (a positive size) blended by our own code into the software
  // surface, with SDL's placement (each of x, y, w and h cut toward zero, at least one
  // pixel) and SDL's blend: SDL's own blended fill takes several nanoseconds a pixel. False
  // when it cannot (the caller lets SDL draw it).
  bool SoftBlendRect(Rect rc, Color c);
  void TexturedRect(SDL_Texture* t, const SDL_Rect* src, SDL_FRect dst, Color tint, SDL_BlendMode mode,
                    double angle = 0, const SDL_FPoint* center = nullptr, SDL_RendererFlip flip = SDL_FLIP_NONE);
};

SDL_Color ToSDL(Color c);
// 32-bit pixels laid out 0xAARRGGBB (the alpha byte unused in SDL_PIXELFORMAT_RGB888): what
// the game's own software paths draw into.
inline bool ArgbLayout(const SDL_Surface* s) {
  return s && (s->format->format == SDL_PIXELFORMAT_ARGB8888 || s->format->format == SDL_PIXELFORMAT_RGB888);
}
// Destroys the SDL renderers drawing into `w` (before the window goes); their Renderer
// services stay and draw nothing.
void DetachRenderersOf(SDL_Window* w);
void ReleaseGpu(RendererImpl& I);

}  // namespace bw
