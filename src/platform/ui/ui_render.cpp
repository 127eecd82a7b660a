// Paints the UI's draw list through the renderer's overlay pass.
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace bw {

UISystem::~UISystem() {
  // Scenes drop their renderer before their UI; only a live renderer still holds our pass.
  if (m_Renderer && Renderer::Find(m_Scene) == m_Renderer && m_OverlayPass >= 0) m_Renderer->RemoveOverlayPass(m_OverlayPass);
}

void UISystem::SyncWithRenderer() {
  Renderer* r = Renderer::Find(m_Scene);
  if (!r) return;
  SetScreenSize(r->width(), r->height());
  if (r == m_Renderer) return;
  m_Renderer = r;
  // Above everything else drawn on screen.
  m_OverlayPass = r->AddOverlayPass(100, [this](Draw2D& d) {
    SetScreenSize(d.width(), d.height());
    BuildDrawList();
    Paint(d);
  });
}

static void Anchor(TextAnchor a, TextAlign& h, TextVAlign& v) {
  int i = static_cast<int>(a);
  h = static_cast<TextAlign>(i % 3);
  v = static_cast<TextVAlign>(i / 3);
}

void UISystem::Paint(Draw2D& d) {
  for (const UIDrawCmd& c : m_DrawList.cmds) {
    switch (c.kind) {
      case UIDrawCmd::Kind::RoundedRect:
        if (c.radius > 0.5f) d.FillRoundedRect(c.rect, c.radius, c.color);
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
        if (auto s = SpriteLibrary::Get().Find(c.text)) d.DrawSprite(*s, c.rect, c.color);
        else d.FillRoundedRect(c.rect, 4, c.color);
        break;
      case UIDrawCmd::Kind::Circle:
        d.FillCircle(c.rect.Center(), c.radius, c.color);
        break;
    }
  }
}

}  // namespace bw
