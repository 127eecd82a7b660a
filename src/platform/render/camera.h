// The orthographic game camera. It looks along +Z; what it sees of the X/Y plane is a
// rectangle 2 * orthographicSize high, as wide as the screen's aspect makes it.
#pragma once

#include "platform/scene/core.h"

namespace bw {

class Camera : public Component {
 public:
  float orthographicSize = 5;  // half the view height in world units
  Color backgroundColor{0.03f, 0.035f, 0.06f, 1};
  float depth = 0;  // among several cameras, the lower depth is drawn first
  // What lies nearer than camera z + near or farther than camera z + far is not drawn: a
  // level built round corners shows only the faces about the character's plane.
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;

  // The first enabled camera tagged "MainCamera", else the first enabled camera; null if none.
  static Camera* main(Scene& scene);

  // Screen pixels, origin bottom-left (like the mouse position); screen.z is the distance
  // in front of the camera, so the result's z = camera z + screen.z.
  Vec3 ScreenToWorldPoint(Vec3 screen) const;
  Vec3 WorldToScreenPoint(Vec3 world) const;
  // The view in world units: x, y bottom-left.
  Rect WorldRect() const;
  float aspect() const;
  // Screen size from the scene's renderer, else 1280 x 720 when headless.
  int pixelWidth() const;
  int pixelHeight() const;
  float pixelsPerUnit() const { return pixelHeight() / (2.0f * (orthographicSize > 1e-4f ? orthographicSize : 1e-4f)); }
};

}  // namespace bw
