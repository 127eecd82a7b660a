// How ladders, nets and one-way platforms look: drawn from the object's own geometry
// each frame in the game's procedural style, so a turned, scaled or moving object is
// drawn where the character meets it.
#pragma once

#include "platform/render/render.h"

namespace bw {

// Two rails and evenly spaced rungs along the ladder on the same object.
class LadderLook : public RenderComponent {
 public:
  Color m_RailColor{0.55f, 0.42f, 0.28f, 1};
  Color m_RungColor{0.72f, 0.56f, 0.36f, 1};
  float m_Width = 0.6f;        // between the rails, world units
  float m_RungSpacing = 0.4f;  // world units

  void Render(RenderContext& ctx) override;
  bool WorldBounds(Rect& out) const override;
};

// A diamond rope mesh with knots over the net on the same object, framed by a rope.
class NetLook : public RenderComponent {
 public:
  Color m_RopeColor{0.62f, 0.58f, 0.46f, 0.85f};
  Color m_FrameColor{0.5f, 0.42f, 0.3f, 1};
  float m_MeshSize = 0.5f;  // world units between crossings

  void Render(RenderContext& ctx) override;
  bool WorldBounds(Rect& out) const override;
};

// A thin plank over the box collider on the same object, with a lit top and a dashed
// underside and small upward marks that say "you can come through from below".
class OneWayPlatformLook : public RenderComponent {
 public:
  Color m_PlankColor{0.36f, 0.3f, 0.4f, 1};
  Color m_TopColor{0.78f, 0.7f, 0.86f, 1};
  Color m_MarkColor{0.6f, 0.55f, 0.75f, 0.55f};

  void Render(RenderContext& ctx) override;
  bool WorldBounds(Rect& out) const override;
};

}  // namespace bw
