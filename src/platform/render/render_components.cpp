/*
 * Turns sprite, mesh and line components into draw calls, and computes the world bounds and depths
 * that go with them. Each Render first brings its points into world X/Y through the object's
 * transform, then maps them to the screen with the RenderContext. Meshes pick one of three routes:
 * box faces turned in depth, flat bands for an axis-aligned box, or triangles with a vertical
 * gradient. The helpers for bounds, hull and smoothing are shared, so the outlines and points used
 * for bounds come from the same functions that feed the drawing. Name lookups and polygon
 * triangles are cached in mutable members, and the mesh routes borrow scratch buffers from
 * RendererImpl that must be cleared before each use.
 */
#include "platform/render/render_components.h"

#include <algorithm>
#include <cmath>

#include "platform/base/geometry2d.h"
#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/internal/render_impl.h"

namespace bw {

BW_COMPONENT(SpriteRenderer, order::Default) {
  BW_FIELDS(t, sprite, color);
  // The sorting members are inherited, so the plain address has the base class's member type; the
  // cast makes it a member pointer of this component.
  t.Field("sortingLayer", static_cast<int SpriteRenderer::*>(&SpriteRenderer::sortingLayer));
  t.Field("sortingOrder", static_cast<int SpriteRenderer::*>(&SpriteRenderer::sortingOrder));
  BW_FIELDS(t, flipX, flipY);
  // The numbers must stay in step with the SpriteDrawMode enumerators.
  t.Enum("drawMode", &SpriteRenderer::drawMode, {{"Simple", 0}, {"Sliced", 1}, {"Tiled", 2}});
  BW_FIELDS(t, size, additive);
}

BW_COMPONENT(MeshRenderer, order::Default) {
  t.Enum("shape", &MeshRenderer::shape, {{"Box", 0}, {"Polygon", 1}});
  BW_FIELDS(t, size, center, polygon, color, highlight, bevel, shade, outlineColor, outlineWidth);
  t.Field("sortingLayer", static_cast<int MeshRenderer::*>(&MeshRenderer::sortingLayer));
  t.Field("sortingOrder", static_cast<int MeshRenderer::*>(&MeshRenderer::sortingOrder));
}

BW_COMPONENT(LineRenderer, order::Default) {
  BW_FIELDS(t, positions, width, endWidth, color, colorGradient, endColor, useWorldSpace, loop, smoothing,
               roundCaps);
  t.Field("sortingLayer", static_cast<int LineRenderer::*>(&LineRenderer::sortingLayer));
  t.Field("sortingOrder", static_cast<int LineRenderer::*>(&LineRenderer::sortingOrder));
}

namespace {

// An empty list gives an empty Rect, and the padding is not applied to it. The pad goes on every
// side, so width and height grow by twice its value.
Rect BoundsOf(const std::vector<Vec2>& pts, float pad = 0) {
  if (pts.empty()) return {};
  float x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
  for (auto& p : pts) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0 - pad, y0 - pad, x1 - x0 + 2 * pad, y1 - y0 + 2 * pad};
}

Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
Color Lighten(Color c, float t) {
  // Toward a faintly warm white, so lit edges read as catching the heart light.
  Color w{1.0f, 0.97f, 0.9f, c.a};
  return {c.r + (w.r - c.r) * t, c.g + (w.g - c.g) * t, c.b + (w.b - c.b) * t, c.a};
}

// Builds the hull as a monotone chain: a lower pass from left to right, then an upper pass back,
// giving counter-clockwise order with Y up. Points lying on a straight edge are dropped. For a box
// seen front-on, the back corners project onto the front ones, so eight points end as four. Fewer
// than three distinct points come back as they are.
std::vector<Vec2> ConvexHull(std::vector<Vec2> p) {
  std::sort(p.begin(), p.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // unique removes only neighbouring equals, so it relies on the sort above.
  p.erase(std::unique(p.begin(), p.end()), p.end());
  if (p.size() < 3) return p;
  std::vector<Vec2> h(2 * p.size());
  size_t k = 0;
  auto cross = [](Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // Starting the limit at k + 1 keeps the return pass from popping points of the finished lower
  // chain.
  for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
    h[k++] = p[i - 1];
  }
  // The upper pass ends on the starting point again, so the last entry is cut off.
  h.resize(k - 1);
  return h;
}

// Catmull-Rom through the points with `sub` extra points per segment.
std::vector<Vec2> Smooth(const std::vector<Vec2>& p, int sub, bool loop) {
  if (sub <= 0 || p.size() < 3) return p;
  // Caps the number of points that one segment can produce.
  sub = std::min(sub, 32);
  std::vector<Vec2> out;
  size_t n = p.size();
  size_t segs = loop ? n : n - 1;
  // Neighbours beyond the ends wrap round for a loop and repeat the end point for an open line.
  // With four points, index -1 reads point 3 in a loop and point 0 otherwise. The extra + n is
  // needed because % keeps the sign of a negative index.
  auto at = [&](long i) {
    if (loop) return p[static_cast<size_t>((i % static_cast<long>(n) + static_cast<long>(n)) % static_cast<long>(n))];
    return p[static_cast<size_t>(std::clamp(i, 0L, static_cast<long>(n) - 1))];
  };
  for (size_t s = 0; s < segs; ++s) {
    Vec2 p0 = at(static_cast<long>(s) - 1), p1 = at(static_cast<long>(s)), p2 = at(static_cast<long>(s) + 1),
         p3 = at(static_cast<long>(s) + 2);
    for (int k = 0; k <= sub; ++k) {
      if (k == 0 && s > 0) continue;
      float t = static_cast<float>(k) / (sub + 1);
      float t2 = t * t, t3 = t2 * t;
      Vec2 q = (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
                (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
               0.5f;
      out.push_back(q);
    }
  }
  // t stays below 1 in the last segment, so an open line needs its end point added here. A loop is
  // left unclosed for the drawing call to join.
  if (!loop) out.push_back(p.back());
  return out;
}

}  // namespace

// ------------------------------------------------------------------ SpriteRenderer

void SpriteRenderer::SetSprite(std::shared_ptr<Sprite> s) {
  m_Resolved = std::move(s);
  sprite = m_Resolved ? m_Resolved->name : std::string();
  // Recording the name marks the cache as current, so currentSprite returns this object without
  // asking the library, even if the library has no sprite of that name.
  m_ResolvedName = sprite;
  m_Warned = false;
}

// Resolves the name lazily, so writing `sprite` directly is enough to change the picture. A found
// sprite or an empty name is answered from the cache; a failed lookup is tried again on each call,
// so a sprite added to the library later is still picked up. m_Warned keeps those retries from
// logging every time.
const Sprite* SpriteRenderer::currentSprite() const {
  if (m_ResolvedName == sprite && (m_Resolved || sprite.empty())) return m_Resolved.get();
  m_ResolvedName = sprite;
  m_Resolved = sprite.empty() ? nullptr : SpriteLibrary::Get().Find(sprite);
  if (!m_Resolved && !sprite.empty() && !m_Warned) {
    m_Warned = true;
    log::Warning("SpriteRenderer on \"" + name() + "\": unknown sprite \"" + sprite + "\"");
  }
  return m_Resolved.get();
}

namespace {
void SpriteAxes(const SpriteRenderer& r, const Sprite& s, Vec2& ax, Vec2& ay) {
  if (r.drawMode == SpriteDrawMode::Simple) return;
  Vec2 ws = s.worldSize();
  if (ws.x > 0) ax = ax * (r.size.x / ws.x);
  if (ws.y > 0) ay = ay * (r.size.y / ws.y);
}
}  // namespace

void SpriteRenderer::Render(RenderContext& ctx) {
  const Sprite* s = currentSprite();
  if (!s || color.a <= 0) return;
  Vec2 o, ax, ay;
  RenderContext::ProjectTransform(transform(), o, ax, ay);
  if (drawMode == SpriteDrawMode::Tiled) {
    Vec2 ws = s->worldSize();
    if (ws.x <= 0 || ws.y <= 0) return;
    // Rounds to the nearest whole number of tiles, at least one so the division below is valid,
    // and at most 256 per axis to bound the draw calls. For size.x = 5 and tiles 2 wide, 2.5
    // rounds to 3 tiles, each 1.67 units wide.
    int nx = std::clamp(static_cast<int>(std::lround(size.x / ws.x)), 1, 256);
    int ny = std::clamp(static_cast<int>(std::lround(size.y / ws.y)), 1, 256);
    // Whole tiles stretched a little to fill `size` exactly; laid out from the pivot.
    Vec2 cell{size.x / nx, size.y / ny};
    Vec2 cax = ax * (cell.x / ws.x), cay = ay * (cell.y / ws.y);
    Vec2 pv = s->pivot();
    // The pivot is a fraction of the area, so stepping back by that fraction of `size` reaches the
    // corner where tile (0, 0) begins.
    Vec2 start = o - ax * (pv.x * size.x) - ay * (pv.y * size.y);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        // Sprites are placed by their pivot, so each cell's pivot point is passed, not its corner.
        Vec2 cellPivot = start + ax * (cell.x * (i + pv.x)) + ay * (cell.y * (j + pv.y));
        ctx.DrawSpriteWorld(*s, cellPivot, cax, cay, color, flipX, flipY, additive);
      }
    return;
  }
  SpriteAxes(*this, *s, ax, ay);
  ctx.DrawSpriteWorld(*s, o, ax, ay, color, flipX, flipY, additive);
}

bool SpriteRenderer::WorldBounds(Rect& out) const {
  const Sprite* s = currentSprite();
  if (!s) {
    out = {};
    return true;  // nothing to draw: let it be culled
  }
  Vec2 o, ax, ay;
  RenderContext::ProjectTransform(transform(), o, ax, ay);
  Vec2 ws = drawMode == SpriteDrawMode::Simple ? s->worldSize() : size;
  Vec2 pv = s->pivot();
  // Local extents around the pivot. With a width of 4 and pivot.x = 0.25 they run from -1 to 3;
  // flipX then widens them to -3 to 3.
  float lx0 = -pv.x * ws.x, lx1 = (1 - pv.x) * ws.x, ly0 = -pv.y * ws.y, ly1 = (1 - pv.y) * ws.y;
  // Flips mirror about the pivot: cover both sides.
  if (flipX) lx1 = std::max(std::fabs(lx0), std::fabs(lx1)), lx0 = -lx1;
  if (flipY) ly1 = std::max(std::fabs(ly0), std::fabs(ly1)), ly0 = -ly1;
  // All four corners are needed because a rotated sprite can have its extremes at any of them.
  std::vector<Vec2> c = {o + ax * lx0 + ay * ly0, o + ax * lx1 + ay * ly0, o + ax * lx0 + ay * ly1,
                         o + ax * lx1 + ay * ly1};
  out = BoundsOf(c);
  return true;
}

// ------------------------------------------------------------------ MeshRenderer

std::vector<Vec2> MeshRenderer::WorldOutline() const {
  const Transform& t = transform();
  std::vector<Vec2> out;
  // Polygon points keep their order and may be concave, so no hull is taken.
  if (shape == MeshShape::Polygon) {
    for (auto& p : polygon) out.push_back(t.TransformPoint({p.x + center.x, p.y + center.y, center.z}).xy());
    return out;
  }
  Vec3 h = size * 0.5f;
  std::vector<Vec2> corners;
  // The three low bits of i choose the sign on each axis: i = 5 is +X, -Y, +Z.
  for (int i = 0; i < 8; ++i) {
    Vec3 l{center.x + ((i & 1) ? h.x : -h.x), center.y + ((i & 2) ? h.y : -h.y), center.z + ((i & 4) ? h.z : -h.z)};
    corners.push_back(t.TransformPoint(l).xy());
  }
  // The silhouette of the box seen from the front (its depth shows when it is turned).
  return ConvexHull(corners);
}

bool MeshRenderer::WorldBounds(Rect& out) const {
  auto o = WorldOutline();
  out = BoundsOf(o, outlineWidth > 0 ? 0.05f : 0.0f);
  return true;
}

float MeshRenderer::SortDepth() const { return transform().TransformPoint(center).z; }

void MeshRenderer::DepthRange(float& o_Near, float& o_Far) const {
  const Transform& t = transform();
  const Vec3 h = size * 0.5f;
  // The range starts inverted so that the first corner replaces both limits. Smaller Z is nearer,
  // as the view looks along +Z.
  o_Near = 1e30f;
  o_Far = -1e30f;
  for (int i = 0; i < 8; ++i) {
    const float z = t.TransformPoint({center.x + ((i & 1) ? h.x : -h.x), center.y + ((i & 2) ? h.y : -h.y),
                                      center.z + ((i & 4) ? h.z : -h.z)})
                        .z;
    o_Near = std::min(o_Near, z);
    o_Far = std::max(o_Far, z);
  }
}

namespace {
// Keeps the part of a convex polygon on the side of z = a_Z where (z - a_Z) * a_Sign >= 0.
void ClipDepth(std::vector<Vec3>& io_Poly, float a_Z, float a_Sign) {
  // Walks the edges once, keeping inside points and adding a point wherever an edge crosses the
  // plane. Order is preserved, and an empty input stays empty. Each clip of a convex polygon can
  // add one corner.
  std::vector<Vec3> out;
  const size_t n = io_Poly.size();
  for (size_t i = 0; i < n; ++i) {
    const Vec3 a = io_Poly[i], b = io_Poly[(i + 1) % n];
    const float da = (a.z - a_Z) * a_Sign, db = (b.z - a_Z) * a_Sign;
    if (da >= 0) out.push_back(a);
    // The signs differ here, so da - db is not zero. With da = 1 and db = -3 the crossing lies a
    // quarter of the way from a to b.
    if ((da >= 0) != (db >= 0)) out.push_back(a + (b - a) * (da / (da - db)));
  }
  io_Poly = std::move(out);
}
}  // namespace

// True when the box's X or Y axis leans into the depth, so its side faces may show. Turning about
// Z alone leaves both Z parts at zero and keeps the cheaper flat routes; the tolerance absorbs
// rounding.
bool MeshRenderer::TurnedInDepth() const {
  if (shape != MeshShape::Box) return false;
  const Transform& t = transform();
  return std::fabs(t.right().z) > 1e-4f || std::fabs(t.up().z) > 1e-4f;
}

std::vector<MeshRenderer::Face> MeshRenderer::VisibleFaces() const {
  const Transform& t = transform();
  const Vec3 h = size * 0.5f;
  auto corner = [&](float sx, float sy, float sz) {
    return t.TransformPoint({center.x + sx * h.x, center.y + sy * h.y, center.z + sz * h.z});
  };
  const Vec3 mid = t.TransformPoint(center);
  std::vector<Face> out;
  // Each face: its axis and the two axes spanning it, in local signs.
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {-1.0f, 1.0f}) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      Vec3 pts[4];
      // The signs run round the face, which makes corners 0 and 2 opposite, so their average is
      // the face's centre.
      const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
      for (int k = 0; k < 4; ++k) {
        float s3[3];
        s3[axis] = side;
        s3[u] = su[k];
        s3[v] = sv[k];
        pts[k] = corner(s3[0], s3[1], s3[2]);
      }
      Vec3 faceMid = (pts[0] + pts[2]) * 0.5f;
      // Taking the normal from the box's centre to the face's centre makes it point outwards
      // regardless of corner winding, even when a negative scale mirrors the box.
      Vec3 n = (faceMid - mid).Normalized();
      if (n.SqrMagnitude() == 0) {  // a flat box: its front is whichever side faces the view
        n = Vec3::Cross(pts[1] - pts[0], pts[3] - pts[0]).Normalized();
        if (n.z > 0) n = -n;
      }
      // The viewer looks along +Z: faces whose outside points to -Z are seen.
      if (n.z > -1e-3f) continue;
      Face f;
      for (int k = 0; k < 4; ++k) f.corners[k] = pts[k];
      f.normal = n;
      out.push_back(f);
    }
  return out;
}

// Draws the visible faces as one batch of triangles, clipped to the context's depth range. Seen
// along Z, the front faces of a convex box do not cover each other, so they need no sorting.
void MeshRenderer::RenderFaces(RenderContext& ctx) {
  const std::vector<Face> faces = VisibleFaces();
  // The gradient spans the whole silhouette rather than each face, so the colours match where two
  // faces share an edge.
  Rect wb = BoundsOf(WorldOutline());
  const float top = wb.y + wb.h, bot = wb.y;
  const Color bottom = Shade(color, 1 - mathf::Clamp01(shade));
  RendererImpl* R = ctx.draw().impl();
  auto& v = R->verts;
  v.clear();
  // The clipped outlines are kept so that their lines can be drawn after all the bodies, which
  // would otherwise cover them.
  std::vector<std::vector<Vec2>> drawn;
  for (const Face& f : faces) {
    std::vector<Vec3> poly(f.corners, f.corners + 4);
    ClipDepth(poly, ctx.nearZ(), 1);
    ClipDepth(poly, ctx.farZ(), -1);
    if (poly.size() < 3) continue;
    // Facing the viewer shows the full colour; a face swinging edge-on darkens, and one
    // tipped up towards the light brightens a little.
    const float facing = -f.normal.z;
    // A face seen square on gets 0.45 + 0.55 = 1.0; one turned 60 degrees about Y has facing 0.5
    // and gets 0.725. Values above 1 go to Lighten below as the excess.
    const float light = std::clamp(0.45f + 0.55f * facing + 0.2f * f.normal.y, 0.2f, 1.1f);
    auto vert = [&](Vec2 p) {
      Color c = Color::Lerp(bottom, color, wb.h > 0 ? (p.y - bot) / (top - bot) : 1.0f);
      c = light <= 1 ? Shade(c, light) : Lighten(c, light - 1);
      c.a = color.a;
      const Vec2 s = ctx.WorldToScreen(p);
      v.push_back({{s.x, s.y}, ToSDL(c), {0, 0}});
    };
    // A fan from the first corner works because a clipped face stays convex; five corners give
    // three triangles.
    for (size_t k = 1; k + 1 < poly.size(); ++k) {
      vert(poly[0].xy());
      vert(poly[k].xy());
      vert(poly[k + 1].xy());
    }
    drawn.emplace_back();
    for (const Vec3& p : poly) drawn.back().push_back(p.xy());
  }
  if (v.empty()) return;
  SDL_SetRenderDrawBlendMode(R->r, SDL_BLENDMODE_BLEND);
  R->Geometry(nullptr, v);
  if (outlineColor.a > 0 && outlineWidth > 0) {
    Draw2D& d = ctx.draw();
    for (const auto& poly : drawn)
      for (size_t k = 0; k < poly.size(); ++k)
        d.DrawLine(ctx.WorldToScreen(poly[k]), ctx.WorldToScreen(poly[(k + 1) % poly.size()]), outlineColor,
                   outlineWidth);
  }
}

void MeshRenderer::Render(RenderContext& ctx) {
  if (color.a <= 0) return;
  if (TurnedInDepth()) {
    RenderFaces(ctx);
    return;
  }
  Draw2D& d = ctx.draw();
  float ppu = ctx.pixelsPerUnit();
  Color bottom = Shade(color, 1 - mathf::Clamp01(shade));
  // Width of the lit edge in whole pixels, at least one so it survives zooming out. A bevel of
  // 0.08 at 50 pixels per unit gives 4.
  int band = std::max(1, static_cast<int>(std::lround(bevel * ppu)));
  Vec2 o, ax, ay;
  RenderContext::ProjectTransform(transform(), o, ax, ay);
  // A quarter turn swaps the axes and fails this test, so such a box takes the triangle route
  // below.
  bool axisAligned = std::fabs(ax.y) < 1e-4f && std::fabs(ay.x) < 1e-4f;

  if (shape == MeshShape::Box && axisAligned) {
    Rect wb = BoundsOf(WorldOutline());
    // Screen Y grows downwards, so the world's top left becomes a and its bottom right becomes b.
    Vec2 a = ctx.WorldToScreen({wb.x, wb.y + wb.h}), b = ctx.WorldToScreen({wb.x + wb.w, wb.y});
    // Rounding the edges, rather than a position and a size, lets boxes that share a world edge
    // meet on the same pixel.
    int x0 = static_cast<int>(std::lround(a.x)), y0 = static_cast<int>(std::lround(a.y));
    int x1 = static_cast<int>(std::lround(b.x)), y1 = static_cast<int>(std::lround(b.y));
    int W = x1 - x0, H = y1 - y0;
    if (W <= 0 || H <= 0) return;
    // Body in flat bands darkening downwards: as smooth as a gradient on these dark
    // colours, and far cheaper than a stretched texture in the software renderer.
    int vis0 = std::max(y0, 0), vis1 = std::min(y1, d.height());
    // About one band per six pixels: a height of 40 gives 6 bands, and 96 or more gives the full
    // 16.
    int bands = std::clamp(H / 6, 1, 16);
    for (int i = 0; i < bands; ++i) {
      // Each band ends exactly where the next begins, so integer division leaves no gaps. With H =
      // 40 and 6 bands the offsets are 0, 6, 13, 20, 26, 33 and 40.
      int by0 = y0 + H * i / bands, by1 = y0 + H * (i + 1) / bands;
      if (by1 <= vis0 || by0 >= vis1) continue;
      // Dividing by bands - 1 makes the last band reach the full bottom colour; a single band
      // would divide by zero, so it uses the top colour.
      Color c = Color::Lerp(color, bottom, bands > 1 ? static_cast<float>(i) / (bands - 1) : 0.0f);
      c.a = color.a;
      d.FillRect({float(x0), float(by0), float(W), float(by1 - by0)}, c);
    }
    if (highlight > 0) {
      int bh = std::min(band, H);
      for (int i = 0; i < bh; ++i) {
        // Fades linearly down the band, with the first row boosted into a crisp edge. For
        // highlight 0.35 over 4 rows, row 0 lightens by 0.49 and row 1 by about 0.18.
        float k = highlight * (1.0f - static_cast<float>(i) / bh);
        Color c = Lighten(color, i == 0 ? std::min(1.0f, k * 1.4f) : k * 0.7f);
        d.FillRect({float(x0), float(y0 + i), float(W), 1}, c);
      }
    }
    if (outlineColor.a > 0 && outlineWidth > 0)
      d.DrawRectOutline({float(x0), float(y0), float(W), float(H)}, outlineColor, outlineWidth);
    return;
  }

  std::vector<Vec2> world = WorldOutline();
  if (world.size() < 3) return;
  // Triangles in local space are kept until the outline changes.
  std::vector<Vec2> tris;
  if (shape == MeshShape::Polygon) {
    // The cache key is a copy of the points themselves, so edits to the public `polygon` are
    // noticed without a dirty flag. Pose and centre are applied afterwards, so moving the object
    // does not trigger a new triangulation.
    if (m_TriSource != polygon) {
      m_TriSource = polygon;
      geom2d::Triangulate(polygon, m_TriCache);
    }
    const Transform& t = transform();
    for (auto& p : m_TriCache) tris.push_back(t.TransformPoint({p.x + center.x, p.y + center.y, center.z}).xy());
  } else {
    geom2d::Triangulate(world, tris);
  }
  Rect wb = BoundsOf(world);
  float top = wb.y + wb.h, bot = wb.y;
  auto colorAt = [&](float y) {
    Color c = Color::Lerp(bottom, color, wb.h > 0 ? (y - bot) / (top - bot) : 1.0f);
    c.a = color.a;
    return c;
  };
  RendererImpl* R = ctx.draw().impl();
  std::vector<Vec2>& screen = R->softPoly;
  screen.clear();
  for (auto& p : tris) screen.push_back(ctx.WorldToScreen(p));
  // The software route fills the triangles row by row. It returns false when the surface's layout
  // does not suit it, and the same triangles then go through SDL with a colour per vertex.
  if (!R->SoftGradientTriangles(screen, ctx.WorldToScreen({0, top}).y, colorAt(top), ctx.WorldToScreen({0, bot}).y,
                                colorAt(bot))) {
    auto& v = R->verts;
    v.clear();
    // screen and tris share indices: positions come from one, while the gradient needs the world Y
    // of the other.
    for (size_t i = 0; i < tris.size(); ++i) v.push_back({{screen[i].x, screen[i].y}, ToSDL(colorAt(tris[i].y)), {0, 0}});
    SDL_SetRenderDrawBlendMode(R->r, SDL_BLENDMODE_BLEND);
    R->Geometry(nullptr, v);
  }

  // Lit edges: those whose outward side faces up.
  float area = geom2d::SignedArea(world);
  size_t n = world.size();
  if (highlight > 0) {
    for (size_t i = 0; i < n; ++i) {
      Vec2 a = world[i], b = world[(i + 1) % n];
      Vec2 e = (b - a).Normalized();
      // The winding decides which perpendicular points outwards. In a counter-clockwise outline
      // the top edge runs towards -X, so e = (-1, 0) gives (0, 1), which is up.
      Vec2 out = area >= 0 ? Vec2{e.y, -e.x} : Vec2{-e.y, e.x};
      // Leaves out edges steeper than about 70 degrees from the horizontal, as well as those
      // facing down.
      if (out.y < 0.35f) continue;
      // Shifts the stroke inwards by half its width, converted from pixels to world units, so that
      // it lies inside the body instead of straddling the edge.
      Vec2 inward = -out * (band * 0.5f / ppu);
      Color c = Lighten(color, highlight * out.y);
      d.DrawLine(ctx.WorldToScreen(a + inward), ctx.WorldToScreen(b + inward), c, static_cast<float>(band));
    }
  }
  if (outlineColor.a > 0 && outlineWidth > 0)
    for (size_t i = 0; i < n; ++i)
      d.DrawLine(ctx.WorldToScreen(world[i]), ctx.WorldToScreen(world[(i + 1) % n]), outlineColor, outlineWidth);
}

// ------------------------------------------------------------------ LineRenderer

std::vector<Vec2> LineRenderer::WorldPoints() const {
  std::vector<Vec2> p;
  p.reserve(positions.size());
  // Smoothing runs after the transform, so the curve is built on the flattened world X/Y points.
  for (auto& q : positions) p.push_back(useWorldSpace ? q.xy() : transform().TransformPoint(q).xy());
  return Smooth(p, smoothing, loop);
}

bool LineRenderer::WorldBounds(Rect& out) const {
  auto p = WorldPoints();
  // Uses the smoothed points, since the curve can swing outside its control points. A negative
  // endWidth loses to `width` in the max, which matches its meaning of "same as width".
  out = BoundsOf(p, std::max(width, endWidth) * 0.5f + 0.01f);
  return true;
}

void LineRenderer::Render(RenderContext& ctx) {
  auto pts = WorldPoints();
  if (pts.size() < 2) return;
  float ppu = ctx.pixelsPerUnit();
  float w1 = endWidth < 0 ? width : endWidth;
  std::vector<float> len(pts.size(), 0);
  // Running length along the line, so width and colour change with distance rather than point
  // index. Points at lengths 0, 1 and 4 get t = 0, 0.25 and 1.
  for (size_t i = 1; i < pts.size(); ++i) len[i] = len[i - 1] + Vec2::Distance(pts[i - 1], pts[i]);
  // Keeps the division valid when all points coincide.
  float total = std::max(len.back(), 1e-6f);
  std::vector<Vec2> sp;
  std::vector<float> widths;
  std::vector<Color> colors;
  for (size_t i = 0; i < pts.size(); ++i) {
    float t = len[i] / total;
    sp.push_back(ctx.WorldToScreen(pts[i]));
    // Never thinner than one pixel, so distant lines stay visible.
    widths.push_back(std::max(1.0f, mathf::Lerp(width, w1, t) * ppu));
    colors.push_back(colorGradient ? Color::Lerp(color, endColor, t) : color);
  }
  Draw2D& d = ctx.draw();
  d.DrawPolyline(sp, widths, colors, loop);
  // A loop has no ends to cap, and at two pixels or less a round end would hardly show.
  if (roundCaps && !loop && widths.front() > 2) {
    d.FillCircle(sp.front(), widths.front() * 0.5f, colors.front());
    d.FillCircle(sp.back(), widths.back() * 0.5f, colors.back());
  }
}

}  // namespace bw
