// A float RGBA canvas for art drawn in code at start-up (the character's frames, the
// flowers): straight alpha, blended "over", turned into a linearly filtered sprite.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/math.h"
#include "platform/render/render_sprite.h"

namespace bw {

class PixelCanvas {
 public:
  // Starts transparent white, so the first faint pixels blended in keep their own colour.
  PixelCanvas(int w, int h);

  int width() const { return m_W; }
  int height() const { return m_H; }
  Color& At(int x, int y) { return m_Px[static_cast<size_t>(y) * m_W + x]; }
  const Color& At(int x, int y) const { return m_Px[static_cast<size_t>(y) * m_W + x]; }

  // Straight-alpha "over" of `c` at `coverage`; faint pixels keep their colour so linear
  // filtering never darkens rims. Pixels off the canvas are ignored.
  void Blend(int x, int y, Color c, float coverage);
  // Fades the outermost `rim` pixels out, so no sprite touches its border (clean under
  // linear filtering and rotation).
  void FadeBorder(int rim);
  // Rows top to bottom; `pivot` as Sprite::FromPixels takes it.
  std::shared_ptr<Sprite> ToSprite(float pixelsPerUnit, Vec2 pivot) const;

 private:
  int m_W, m_H;
  std::vector<Color> m_Px;
};

}  // namespace bw
