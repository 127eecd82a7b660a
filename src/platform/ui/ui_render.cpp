// Paints the UI's draw list through the renderer's overlay pass.
#include "platform/render/render.h"
#include "platform/ui/ui.h"

#include <cmath>
#include <vector>

namespace bw {

UISystem::~UISystem() {
  // Scenes drop their renderer before their UI; only a live renderer still holds our pass.
  if (m_Renderer && Renderer::Find(m_Scene) == m_Renderer && m_OverlayPass >= 0) m_Renderer->RemoveOverlayPass(m_OverlayPass);
}

// Can be called repeatedly: the size is copied before the pointer check, so a resize is picked up
// while the same renderer doesn't gain a second pass.
void UISystem::SyncWithRenderer() {
  Renderer* r = Renderer::Find(m_Scene);
  if (!r) return;
  SetScreenSize(r->width(), r->height());
  if (r == m_Renderer) return;
  m_Renderer = r;
  // Above everything else drawn on screen.
  m_OverlayPass = r->AddOverlayPass(100, [this](Draw2D& d) {
    // The list is rebuilt at the size of the surface being drawn and painted at once, so Paint
    // walks commands made in this same pass.
    SetScreenSize(d.width(), d.height());
    BuildDrawList();
    Paint(d);
  });
}

// Relies on anchor values running row by row in threes, and on both align enums counting from 0:
// value 5 gives 5 % 3 = 2 across and 5 / 3 = 1 down.
static void Anchor(TextAnchor a, TextAlign& h, TextVAlign& v) {
  int i = static_cast<int>(a);
  h = static_cast<TextAlign>(i % 3);
  v = static_cast<TextVAlign>(i / 3);
}

// The rect's corners turned counter-clockwise on screen (y down) about its pivot.
static std::vector<Vec2> TurnedCorners(const UIDrawCmd& c) {
  const float a = c.angle * 0.01745329252f, cs = std::cos(a), sn = std::sin(a);
  const Vec2 o{c.rect.x + c.pivot.x, c.rect.y + c.pivot.y};
  std::vector<Vec2> pts;
  for (Vec2 k : {Vec2{0, 0}, Vec2{c.rect.w, 0}, Vec2{c.rect.w, c.rect.h}, Vec2{0, c.rect.h}}) {
    const float dx = k.x - c.pivot.x, dy = k.y - c.pivot.y;
    // The sine signs suit a y axis that points down: at 90 degrees an offset of (10, 0) becomes
    // (0, -10), which is up the screen.
    pts.push_back({o.x + dx * cs + dy * sn, o.y - dx * sn + dy * cs});
  }
  return pts;
}

void UISystem::Paint(Draw2D& d) {
  for (const UIDrawCmd& c : m_DrawList.cmds) {
    switch (c.kind) {
      case UIDrawCmd::Kind::RoundedRect:
        // A turned rectangle goes out as four plain corners, so its radius plays no part;
        // unturned, a radius of up to half a pixel is drawn square.
        if (c.angle != 0) d.FillPolygon(TurnedCorners(c), c.color);
        else if (c.radius > 0.5f) d.FillRoundedRect(c.rect, c.radius, c.color);
        else d.FillRect(c.rect, c.color);
        break;
      case UIDrawCmd::Kind::RectOutline:
        if (c.radius > 0.5f) d.DrawRoundedRectOutline(c.rect, c.radius, c.color, c.thickness);
        else d.DrawRectOutline(c.rect, c.color, c.thickness);
        break;
      case UIDrawCmd::Kind::Text: {
        TextAlign h;
        TextVAlign v;
        Anchor(c.anchor, h, v);
        d.DrawTextBox(c.text, c.rect, c.pixelSize, c.color, h, v);
        break;
      }
      case UIDrawCmd::Kind::Sprite:
        // For a sprite, text holds the name to look up. When nothing is found, a filled shape in
        // the command's colour takes its place.
        if (auto s = SpriteLibrary::Get().Find(c.text)) {
          if (c.angle != 0) d.DrawSpriteEx(*s, c.rect, c.angle, c.pivot, false, false, c.color);
          else d.DrawSprite(*s, c.rect, c.color);
        } else if (c.angle != 0) {
          d.FillPolygon(TurnedCorners(c), c.color);
        } else {
          d.FillRoundedRect(c.rect, 4, c.color);
        }
        break;
      case UIDrawCmd::Kind::Circle:
        d.FillCircle(c.rect.Center(), c.radius, c.color);
        break;
    }
  }
}

}  // namespace bw
