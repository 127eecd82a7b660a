// Text: measuring and laying out UTF-8 strings (Latin and Chinese) and the world-space
// text label component. Fonts: DejaVu Sans for Latin, a CJK font (Noto CJK, WenQuanYi
// or Droid Sans Fallback, whichever is installed) for characters DejaVu lacks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/render/render.h"

namespace bw {

// Size of `text` drawn at `pixelSize` (em height in pixels); '\n' starts a new line.
// Works without a renderer (TTF only), so UI layout can run headless.
Vec2 MeasureText(std::string_view text, float pixelSize);
// Line height in pixels for `pixelSize`.
float TextLineHeight(float pixelSize);
// Breaks `text` into lines no wider than `maxWidth` pixels: at spaces for Latin words,
// between any two CJK characters, and at '\n'. A single word wider than the box is split.
std::vector<std::string> WrapText(std::string_view text, float pixelSize, float maxWidth);
// True when some installed font can draw every character of `text`.
bool CanRenderText(std::string_view text);

// A text label placed in the world (like a text mesh): `size` is the em height in world
// units at scale 1; the label's pivot is its object's position.
class TextLabel : public RenderComponent {
 public:
  std::string text;
  float size = 0.5f;
  Color color = Color::White();
  TextAlign alignment = TextAlign::Center;
  TextVAlign verticalAlignment = TextVAlign::Middle;

  void SetText(std::string t) { text = std::move(t); }
  void Render(RenderContext& ctx) override;
  bool WorldBounds(Rect& out) const override;
};

}  // namespace bw
