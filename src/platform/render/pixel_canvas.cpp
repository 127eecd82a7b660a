/*
 * Blends colours into float pixels with straight alpha, then packs them to 8 bits only when the
 * sprite is made, so stacked faint layers are not rounded at each step.
 */
#include "platform/render/pixel_canvas.h"

#include <algorithm>

namespace bw {

PixelCanvas::PixelCanvas(int w, int h)
    : m_W(std::max(w, 0)), m_H(std::max(h, 0)), m_Px(static_cast<size_t>(m_W) * m_H, Color{1, 1, 1, 0}) {}

void PixelCanvas::Blend(int x, int y, Color c, float coverage) {
  if (x < 0 || y < 0 || x >= m_W || y >= m_H) return;
  float a = mathf::Clamp01(c.a * coverage);
  if (a <= 0) return;
  Color& d = At(x, y);
  // The early return keeps out above zero, so the divisions hold. Half-covered opaque red on a
  // clear pixel gives out 0.5 and r 0.5 / 0.5 = 1: full red, half transparent.
  float out = a + d.a * (1 - a);
  d.r = (c.r * a + d.r * d.a * (1 - a)) / out;
  d.g = (c.g * a + d.g * d.a * (1 - a)) / out;
  d.b = (c.b * a + d.b * d.a * (1 - a)) / out;
  d.a = out;
}

void PixelCanvas::FadeBorder(int rim) {
  for (int y = 0; y < m_H; ++y)
    for (int x = 0; x < m_W; ++x) {
      int edge = std::min(std::min(x, m_W - 1 - x), std::min(y, m_H - 1 - y));
      // With rim 4 the factors run 0, 0.25, 0.5, 0.75 inwards.
      if (edge < rim) At(x, y).a *= static_cast<float>(edge) / static_cast<float>(rim);
      if (y >= rim && y < m_H - rim && x == rim - 1) x = m_W - rim - 1;  // only the ring
    }
}

std::shared_ptr<Sprite> PixelCanvas::ToSprite(float pixelsPerUnit, Vec2 pivot) const {
  std::vector<uint32_t> rgba(m_Px.size());
  for (size_t k = 0; k < m_Px.size(); ++k) rgba[k] = m_Px[k].ToRGBA8();
  auto s = Sprite::FromPixels(m_W, m_H, std::move(rgba), pixelsPerUnit, pivot);
  s->linearFilter = true;
  return s;
}

}  // namespace bw
