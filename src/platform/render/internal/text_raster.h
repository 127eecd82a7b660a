// Internal to the render facility: font loading with CJK fallback and the per-renderer
// cache of rasterised text lines. Only platform .cpp files that use SDL include this.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace bw::textraster {

// Pixel sizes are clamped to this range before fonts are opened.
constexpr int kMinPx = 4;
constexpr int kMaxPx = 300;
int ClampPx(float pixelSize);

// Rasterises one line (no '\n') in white with straight alpha, ARGB8888. Null for an
// empty line or when no font is installed.
SDL_Surface* RenderLine(std::string_view utf8, int px);
// Width of one line in pixels, height of a line.
int LineWidth(std::string_view utf8, int px);
int LineHeight(int px);
bool HaveFonts();

// Rasterised lines kept as textures of one SDL renderer, evicted when unused.
class Cache {
 public:
  ~Cache() { Clear(); }
  struct Entry {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    uint64_t lastFrame = 0;
  };
  // Null for empty text. `rasterised` counts cache misses.
  const Entry* Get(SDL_Renderer* r, std::string_view line, int px);
  void EndFrame();
  void Clear();
  int size() const { return static_cast<int>(m_Map.size()); }
  int rasterisedThisFrame() const { return m_Rasterised; }
  int rasterisedLastFrame() const { return m_RasterisedLast; }

 private:
  std::unordered_map<std::string, Entry> m_Map;
  uint64_t m_Frame = 1;
  int m_Rasterised = 0;
  int m_RasterisedLast = 0;
};

}  // namespace bw::textraster
