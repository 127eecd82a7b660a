/*
 * Draws ladders, nets and one-way platforms as plain lines and shapes, with no image assets. Each
 * look reads the Ladder, Net or BoxCollider on its own object at every call, so the picture
 * follows the shape used there and nothing is cached. Render works in world units and converts
 * points to the screen last, while WorldBounds gives a padded world rectangle. Without the sibling
 * component, Render draws nothing and WorldBounds returns false. Later strokes cover earlier ones,
 * so the drawing order matters.
 */
#include "level_objects/climb/climb_art.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "level_objects/climb/ladder.h"
#include "level_objects/climb/net.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(LadderLook, order::Visuals) {
  BW_FIELDS(t, sortingOrder, m_RailColor, m_RungColor, m_Width, m_RungSpacing);
}

BW_COMPONENT(NetLook, order::Visuals) {
  BW_FIELDS(t, sortingOrder, m_RopeColor, m_FrameColor, m_MeshSize);
}

BW_COMPONENT(OneWayPlatformLook, order::Visuals) {
  BW_FIELDS(t, sortingOrder, m_PlankColor, m_TopColor, m_MarkColor);
}

namespace {

// Starts from an inside-out box that the first point collapses onto itself, so at least one point
// is needed. The padding is added on every side, which is why the size grows by twice its value.
Rect BoundsOf(std::initializer_list<Vec2> points, float pad) {
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (Vec2 p : points) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  return {x0 - pad, y0 - pad, x1 - x0 + 2 * pad, y1 - y0 + 2 * pad};
}

Color Darker(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

}  // namespace

void LadderLook::Render(RenderContext& ctx) {
  const Ladder* l = gameObject().GetComponent<Ladder>();
  if (!l) return;
  Draw2D& d = ctx.draw();
  const float ppu = ctx.pixelsPerUnit();
  const Vec2 low = l->GetLowestPoint().xy(), high = l->GetHighestPoint().xy();
  const float length = Vec2::Distance(low, high);
  // A ladder whose ends coincide would divide by zero, so it is treated as upright.
  const Vec2 up = length > 1e-5f ? (high - low) / length : Vec2(0, 1);
  // The up direction turned a quarter clockwise and scaled to half the width: for an upright
  // ladder it points right.
  const Vec2 side(up.y * m_Width * 0.5f, -up.x * m_Width * 0.5f);
  // Widths scale with the zoom but keep a floor in pixels: at 20 pixels per unit a rail would be
  // 1.8 wide and is drawn at 2.
  const float rail = std::max(2.0f, 0.09f * ppu);
  const float rung = std::max(1.5f, 0.06f * ppu);
  // Rungs first, so the rails cover their ends.
  const int rungs = std::max(1, static_cast<int>(std::floor(length / std::max(m_RungSpacing, 0.05f))));
  // Draws one rung more than the count and spreads them evenly with half a gap at each end. A
  // length of 2 with spacing 0.5 gives a count of 4 and five rungs, at 0.2, 0.6, 1.0, 1.4 and 1.8.
  for (int i = 0; i <= rungs; ++i) {
    const Vec2 c = low + up * (length * (static_cast<float>(i) + 0.5f) / static_cast<float>(rungs + 1));
    // The darker line is two pixels wider, which leaves a one-pixel outline on each side of the
    // one drawn over it.
    d.DrawLine(ctx.WorldToScreen(c - side), ctx.WorldToScreen(c + side), Darker(m_RungColor, 0.55f), rung + 2);
    d.DrawLine(ctx.WorldToScreen(c - side), ctx.WorldToScreen(c + side), m_RungColor, rung);
  }
  for (Vec2 s : {-side, side}) {
    d.DrawLine(ctx.WorldToScreen(low + s), ctx.WorldToScreen(high + s), Darker(m_RailColor, 0.5f), rail + 2);
    d.DrawLine(ctx.WorldToScreen(low + s), ctx.WorldToScreen(high + s), m_RailColor, rail);
  }
}

bool LadderLook::WorldBounds(Rect& out) const {
  const Ladder* l = gameObject().GetComponent<Ladder>();
  if (!l) return false;
  // Half of this padding covers the rails' sideways offset; the rest leaves room for the stroke.
  out = BoundsOf({l->GetLowestPoint().xy(), l->GetHighestPoint().xy()}, m_Width);
  return true;
}

void NetLook::Render(RenderContext& ctx) {
  const Net* n = gameObject().GetComponent<Net>();
  if (!n) return;
  Draw2D& d = ctx.draw();
  const float ppu = ctx.pixelsPerUnit();
  const float w = n->GetWidth(), h = n->GetHeight();
  const Vec2 right = n->GetRightDirection().xy(), up = n->GetUpDirection().xy();
  // The left-most point is taken as the middle of the left edge, so half a height down from it is
  // the corner where x and y are 0.
  const Vec2 origin = n->GetLeftMostPoint().xy() - up * (h * 0.5f);
  auto at = [&](float x, float y) { return ctx.WorldToScreen(origin + right * x + up * y); };
  const float rope = std::max(1.5f, 0.045f * ppu);
  const float cell = std::max(m_MeshSize, 0.1f);
  // Diagonal ropes both ways, clipped to the rectangle: lines x - y = k and x + y = k.
  const int count = static_cast<int>(std::ceil((w + h) / cell));
  for (int i = 0; i <= count; ++i) {
    const float k = static_cast<float>(i) * cell;
    // x + y = k
    const float ax = std::min(k, w), ay = k - ax;
    // The line starts on the bottom edge, or on the right edge once k exceeds w, and ends on the
    // left edge, or on the top once k exceeds h. With w 3, h 2 and k 4 it runs from (3, 1) to (2,
    // 2).
    const float bx = std::max(0.0f, k - h), by = k - bx;
    // The count is rounded up, so the last k can lie beyond the far corner; such a line is
    // skipped.
    if (ay <= h && by >= 0 && k <= w + h) d.DrawLine(at(ax, ay), at(bx, by), m_RopeColor, rope);
    // x - y = k - h, from the bottom edge or the left edge up to the top or right edge
    const float c = k - h;
    // Here c runs from -h at the top left corner towards w at the bottom right. With w 3, h 2 and
    // k 4, c is 2 and the rope runs from (2, 0) to (3, 1).
    const float sx = std::max(0.0f, c), sy = sx - c;
    const float ex = std::min(w, h + c), ey = ex - c;
    if (sy >= 0 && sy <= h && ey >= 0 && ey <= h && ex >= sx) d.DrawLine(at(sx, sy), at(ex, ey), m_RopeColor, rope);
  }
  // Knots where the ropes cross.
  const float knot = std::max(1.5f, 0.05f * ppu);
  for (float y = 0; y <= h + 1e-3f; y += cell * 0.5f) {
    // Rows lie half a cell apart and odd ones are shifted by half a cell: with a cell of 1, row 0
    // has knots at 0, 1, 2 and row 1 at 0.5, 1.5. Rounding keeps the row number right despite the
    // small errors of the summed y.
    const int row = static_cast<int>(std::lround(y / (cell * 0.5f)));
    for (float x = (row % 2) ? cell * 0.5f : 0.0f; x <= w + 1e-3f; x += cell) d.FillCircle(at(x, y), knot, Darker(m_RopeColor, 0.8f));
  }
  const float frame = std::max(2.0f, 0.08f * ppu);
  const Vec2 c0 = at(0, 0), c1 = at(w, 0), c2 = at(w, h), c3 = at(0, h);
  d.DrawPolyline({c0, c1, c2, c3}, {frame}, {m_FrameColor}, true);
}

bool NetLook::WorldBounds(Rect& out) const {
  const Net* n = gameObject().GetComponent<Net>();
  if (!n) return false;
  const Vec2 c = transform().position().xy();
  const Vec2 a = n->GetRightDirection().xy() * (n->GetWidth() * 0.5f), b = n->GetUpDirection().xy() * (n->GetHeight() * 0.5f);
  // All four corners go in, so a rotated net is still enclosed.
  out = BoundsOf({c - a - b, c + a - b, c + a + b, c - a + b}, 0.1f);
  return true;
}

void OneWayPlatformLook::Render(RenderContext& ctx) {
  const BoxCollider* box = gameObject().GetComponent<BoxCollider>();
  if (!box) return;
  Draw2D& d = ctx.draw();
  const float ppu = ctx.pixelsPerUnit();
  const Transform& t = transform();
  const Vec3 half = Vec3::Scale(box->size, t.lossyScale()) * 0.5f;
  const Vec2 c = t.TransformPoint(box->center).xy();
  const Vec2 right = t.right().xy(), up = t.up().xy();
  auto at = [&](float x, float y) { return ctx.WorldToScreen(c + right * x + up * y); };
  const float w = half.x, h = half.y;
  d.FillPolygon({at(-w, -h), at(w, -h), at(w, h), at(-w, h)}, m_PlankColor);
  const float top = std::max(2.0f, 0.07f * ppu);
  d.DrawLine(at(-w, h), at(w, h), m_TopColor, top);
  // Dashes under the plank and small upward chevrons below it.
  const float dash = std::max(1.0f, 0.03f * ppu);
  // The last dash is cut at the plank's end: with a half width of 1, the one starting at 0.9 stops
  // at 1.0 and not at 1.05.
  for (float x = -w + 0.1f; x < w - 0.05f; x += 0.3f)
    d.DrawLine(at(x, -h), at(std::min(x + 0.15f, w), -h), m_MarkColor, dash);
  // A plank 0.75 wide or narrower gets no chevron, because the start is then already past the
  // limit.
  for (float x = -w + 0.5f; x < w - 0.25f; x += 1.0f) {
    const float y = -h - 0.22f;
    d.DrawPolyline({at(x - 0.1f, y - 0.08f), at(x, y), at(x + 0.1f, y - 0.08f)}, {dash}, {m_MarkColor}, false);
  }
}

bool OneWayPlatformLook::WorldBounds(Rect& out) const {
  const BoxCollider* box = gameObject().GetComponent<BoxCollider>();
  if (!box) return false;
  const Vec3 half = Vec3::Scale(box->size, transform().lossyScale()) * 0.5f;
  const Vec2 c = transform().TransformPoint(box->center).xy();
  // The margin makes room for the chevrons, which reach 0.3 below the plank.
  const float r = std::max(half.x, half.y) + 0.4f;
  out = {c.x - r, c.y - r, 2 * r, 2 * r};
  return true;
}

}  // namespace bw
