// The world's drawable components: sprites, level geometry and lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/render/render.h"

namespace bw {

enum class SpriteDrawMode : int { Simple = 0, Sliced = 1, Tiled = 2 };

// Draws a sprite at its object's pose (position, rotation about Z, scale; a negative
// scale or a turn about Y mirrors it). `Sliced` stretches the sprite to `size` world
// units, `Tiled` repeats it over `size`.
class SpriteRenderer : public RenderComponent {
 public:
  std::string sprite;  // a SpriteLibrary name
  Color color = Color::White();
  bool flipX = false;
  bool flipY = false;
  SpriteDrawMode drawMode = SpriteDrawMode::Simple;
  Vec2 size{1, 1};
  bool additive = false;  // glows and halos

  // Sets a sprite directly (animation frames, procedural art); `sprite` takes its name.
  void SetSprite(std::shared_ptr<Sprite> s);
  // The sprite drawn (the direct one, else the library's by name); null if none.
  const Sprite* currentSprite() const;
  void Render(RenderContext& ctx) override;
  bool WorldBounds(Rect& out) const override;

 private:
  mutable std::shared_ptr<Sprite> m_Resolved;
  mutable std::string m_ResolvedName;
  mutable bool m_Warned = false;
};

enum class MeshShape : int { Box = 0, Polygon = 1 };

// Level geometry: a box (`size`, centred on the object, offset by `center`) or a polygon
// (`polygon`, local X/Y) extruded along Z and seen from the front. Drawn as a solid body
// darkening toward the bottom, a soft lit top edge, and an optional outline.
class MeshRenderer : public RenderComponent {
 public:
  MeshShape shape = MeshShape::Box;
  Vec3 size{1, 1, 1};
  Vec3 center;
  std::vector<Vec2> polygon;
  Color color{0.16f, 0.17f, 0.24f, 1};
  float highlight = 0.35f;  // strength of the lit top edge, 0 = flat
  float bevel = 0.08f;      // width of the lit edge in world units
  float shade = 0.25f;      // how much darker the bottom is than the top
  Color outlineColor = Color::Clear();
  float outlineWidth = 0;   // pixels

  void Render(RenderContext& ctx) override;
  bool WorldBounds(Rect& out) const override;
  // The box's centre: a long box turned in depth sorts by its middle, not its pivot.
  float SortDepth() const override;
  void DepthRange(float& o_Near, float& o_Far) const override;
  // The outline drawn, in world X/Y (after the object's pose).
  std::vector<Vec2> WorldOutline() const;
  // A box turned out of the view's plane (a level face turning round a corner) is drawn
  // face by face: each face towards the viewer, projected, shaded by where it faces.
  struct Face {
    Vec3 corners[4];  // world
    Vec3 normal;      // world
  };
  bool TurnedInDepth() const;
  std::vector<Face> VisibleFaces() const;

 private:
  void RenderFaces(RenderContext& ctx);
  mutable std::vector<Vec2> m_TriCache;  // local triangles of the polygon
  mutable std::vector<Vec2> m_TriSource;
};

// A polyline in the world (ziplines, ropes, trails).
class LineRenderer : public RenderComponent {
 public:
  std::vector<Vec3> positions;
  float width = 0.1f;
  float endWidth = -1;  // < 0: same as width
  Color color = Color::White();
  bool colorGradient = false;  // true: fade from color to endColor along the line
  Color endColor = Color::White();
  bool useWorldSpace = true;  // false: positions are local to the object
  bool loop = false;
  int smoothing = 0;  // extra points per segment on a Catmull-Rom curve
  bool roundCaps = true;

  int positionCount() const { return static_cast<int>(positions.size()); }
  void SetPositionCount(int n) { positions.resize(n > 0 ? static_cast<size_t>(n) : 0); }
  void SetPosition(int i, Vec3 p) {
    if (i >= 0 && i < positionCount()) positions[static_cast<size_t>(i)] = p;
  }
  void SetPositions(const std::vector<Vec3>& p) { positions = p; }
  // The points drawn (world X/Y, smoothing applied).
  std::vector<Vec2> WorldPoints() const;

  void Render(RenderContext& ctx) override;
  bool WorldBounds(Rect& out) const override;
};

}  // namespace bw
