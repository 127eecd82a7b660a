/*
 * Builds polygon colliders from the visible pixels of a sprite, copies text between labels and
 * mirrors a mesh with its own tint. The collider path runs from pixel scan to box to a new
 * PolygonCollider2D, whose points ModifyShape then moves along the corner normals. The label copy
 * happens when Sync is called, after Awake has filled in missing references. MeshCopy instead
 * repeats its shape copy in each Update and touches the tint when colour or intensity has changed.
 */
#include "level_objects/effects/text_tools.h"

#include <algorithm>
#include <string>

#include "platform/base/log.h"
#include "platform/physics/physics2d.h"
#include "platform/render/render_components.h"
#include "platform/render/render_sprite.h"
#include "platform/render/text.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(TextColliderGenerator, order::Default) {
  t.Field("modifyScale", &TextColliderGenerator::modifyScale);
  t.Operation("ResetShape", &TextColliderGenerator::ResetShape);
  t.Operation("ModifyShape", &TextColliderGenerator::ModifyShape);
}

BW_COMPONENT(TextSynchronizer, order::Default) {
  BW_FIELDS(t, src, dst);
  t.Operation("Sync", &TextSynchronizer::Sync);
}

BW_COMPONENT(MeshCopy, order::Visuals) {
  t.Field("OriginalMesh", &MeshCopy::OriginalMesh);
  t.Field("Color", &MeshCopy::Color_);
  BW_FIELDS(t, Intensity, meshFilter, rend, colorProp);
}

// ------------------------------------------------------------------ TextColliderGenerator

namespace {
// A quarter turn counter-clockwise, length kept: (1, 0) becomes (0, 1).
Vec2 Perp(Vec2 v) { return {-v.y, v.x}; }

const Sprite* SpriteOf(const GameObject& o) {
  const SpriteRenderer* r = o.GetComponent<SpriteRenderer>();
  return r ? r->currentSprite() : nullptr;
}

// Drops the old collider at once, so the new one is the object's only polygon.
PolygonCollider2D* FreshCollider(GameObject& o, const Sprite& s) {
  if (auto* old = o.GetComponent<PolygonCollider2D>()) o.scene().DestroyImmediate(old);
  auto* c = o.AddComponent<PolygonCollider2D>();
  c->SetPath(0, TextColliderGenerator::GetSpriteBoundsPoints(s));
  return c;
}
}  // namespace

std::vector<Vec2> TextColliderGenerator::GetSpriteBoundsPoints(const Sprite& a_Sprite) {
  const int w = a_Sprite.width(), h = a_Sprite.height();
  // The box starts inside out, so the first visible pixel sets all four sides; if there is none,
  // x1 stays -1 and the result is an empty path.
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (Sprite::Unpack(a_Sprite.PixelAt(x, y)).a > 0) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return {};
  // Pixel rows run top to bottom; local y runs upwards from the pivot.
  const float ppu = a_Sprite.pixelsPerUnit();
  const Vec2 pivot{a_Sprite.pivot().x * w, a_Sprite.pivot().y * h};
  // The pivot is in pixels from the bottom-left corner here. For a 10 x 10 sprite at 10 pixels per
  // unit with its pivot at (0.5, 0.5), the top edge (0 from the top) lands at y = (10 - 0 - 5) /
  // 10 = 0.5.
  auto local = [&](float px, float pyFromTop) { return Vec2{(px - pivot.x) / ppu, (h - pyFromTop - pivot.y) / ppu}; };
  // x1 and y1 name the last visible pixel, so its far edge is one further; a single pixel gives a
  // box one pixel wide.
  const float left = static_cast<float>(x0), right = static_cast<float>(x1 + 1);
  const float top = static_cast<float>(y0), bottom = static_cast<float>(y1 + 1);
  return {local(left, bottom), local(right, bottom), local(right, top), local(left, top)};
}

void TextColliderGenerator::ResetShape() {
  const Sprite* s = SpriteOf(gameObject());
  if (!s) {
    log::Error("No SpriteRenderer or sprite assigned to the object.");
    return;
  }
  FreshCollider(gameObject(), *s);
}

void TextColliderGenerator::ModifyShape() {
  const Sprite* s = SpriteOf(gameObject());
  if (!s) {
    log::Error("No SpriteRenderer or sprite assigned to the object.");
    return;
  }
  // Starting from the sprite's box again means repeated calls do not add up their offsets.
  PolygonCollider2D* c = FreshCollider(gameObject(), *s);
  std::vector<std::vector<Vec2>> paths;
  for (int i = 0; i < c->pathCount(); ++i) paths.push_back(c->GetPath(i));
  paths = ModifyPaths(paths, modifyScale * 0.01f);
  c->paths.clear();
  for (size_t i = 0; i < paths.size(); ++i) {
    log::Info("paths" + std::to_string(paths.size()));
    c->SetPath(static_cast<int>(i), paths[i]);
  }
}

std::vector<std::vector<Vec2>> TextColliderGenerator::ModifyPaths(const std::vector<std::vector<Vec2>>& a_Paths,
                                                                  float a_MoveDistance) {
  std::vector<std::vector<Vec2>> out;
  out.reserve(a_Paths.size());
  for (const std::vector<Vec2>& path : a_Paths) {
    const size_t n = path.size();
    std::vector<Vec2> moved(n);
    for (size_t i = 0; i < n; ++i) {
      // The outline is closed, so the first point's neighbour is the last one and the reverse.
      const Vec2 p = path[(i + n - 1) % n], c = path[i], nx = path[(i + 1) % n];
      const Vec2 dir = (Perp(nx - c).Normalized() + Perp(c - p).Normalized()).Normalized();
      // The point itself moves the full distance along the averaged normal, so at a right-angled
      // corner the two edges shift by about 0.71 of it.
      moved[i] = c + dir * a_MoveDistance;
    }
    out.push_back(std::move(moved));
  }
  return out;
}

Vec2 TextColliderGenerator::CalculateSmoothNormal(Vec2 a_A, Vec2 a_B, Vec2 a_C) {
  return (Perp(a_B - a_A).Normalized() + Perp(a_C - a_B).Normalized()).Normalized();
}

// ------------------------------------------------------------------ TextSynchronizer

void TextSynchronizer::Awake() {
  if (!src) src.Reset(gameObject().GetComponent<TextLabel>());
  // An object without a parent leaves dst empty, and Sync then does nothing.
  if (!dst)
    if (Transform* p = transform().parent()) dst.Reset(p->gameObject().GetComponent<TextLabel>());
}

void TextSynchronizer::Sync() {
  const TextLabel* from = src.get();
  TextLabel* to = dst.get();
  if (!from || !to) return;
  // A label here has no font or line spacing of its own: text and size are all there is.
  to->text = from->text;
  to->size = from->size;
}

// ------------------------------------------------------------------ MeshCopy

void MeshCopy::CheckReferences() {
  if (!meshFilter) meshFilter.Reset(gameObject().GetComponent<MeshRenderer>());
  if (!rend) rend.Reset(gameObject().GetComponent<MeshRenderer>());
}

void MeshCopy::Update() {
  CheckReferences();
  if (MeshRenderer* own = meshFilter.get()) {
    if (const MeshRenderer* original = OriginalMesh.get()) {
      own->shape = original->shape;
      own->size = original->size;
      own->center = original->center;
      if (own->polygon != original->polygon) own->polygon = original->polygon;
    } else {
      // Nothing to show: an empty polygon draws nothing.
      own->shape = MeshShape::Polygon;
      own->polygon.clear();
    }
  }
  UpdateColor();
}

void MeshCopy::UpdateColor() {
  // oldIntensity starts at -1, so the default intensity of 1 differs and the first call gets past
  // this test.
  if (Color_ == oldColor && Intensity == oldIntensity) return;
  // Noted before the checks below, so a wrong colorProp is warned about once per change and not in
  // every frame.
  oldColor = Color_;
  oldIntensity = Intensity;
  MeshRenderer* r = rend.get();
  if (!r) return;
  if (colorProp != "_Color") {
    log::Warning("MeshCopy on '" + gameObject().name() + "': no colour property named '" + colorProp + "'");
    return;
  }
  r->color = Color_ * Intensity;
}

}  // namespace bw
