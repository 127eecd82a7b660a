/*
 * Converts between screen pixels and world units for an orthographic view and picks a scene's main
 * camera. Screen size is asked of the renderer on each call and not cached here. Pixel height and
 * orthographicSize set one scale for both axes; the transform adds its position, and its rotation
 * is not read.
 */
#include "platform/render/camera.h"

#include <algorithm>

#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/render.h"

namespace bw {

BW_COMPONENT(Camera, order::Default) {
  BW_FIELDS(t, orthographicSize, backgroundColor, depth, nearClipPlane, farClipPlane);
}

Camera* Camera::main(Scene& scene) {
  Camera* first = nullptr;
  for (Camera* c : scene.FindObjectsOfType<Camera>()) {
    if (c->CompareTag("MainCamera")) return c;
    // Remembered as the fallback, since a tagged camera may still follow.
    if (!first) first = c;
  }
  return first;
}

int Camera::pixelWidth() const {
  // At least 1, so that aspect() never divides by zero and the scale stays positive.
  if (Renderer* r = Renderer::Find(scene())) return std::max(1, r->width());
  return 1280;
}

int Camera::pixelHeight() const {
  if (Renderer* r = Renderer::Find(scene())) return std::max(1, r->height());
  return 720;
}

float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

Rect Camera::WorldRect() const {
  // The same floor as in pixelsPerUnit(), so the rectangle and the point conversions agree even
  // for a zero or negative size.
  float hh = std::max(orthographicSize, 1e-4f);
  float hw = hh * aspect();
  Vec3 p = transform().position();
  return {p.x - hw, p.y - hh, 2 * hw, 2 * hh};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 s) const {
  float ppu = pixelsPerUnit();
  Vec3 p = transform().position();
  // At 1280 x 720 and size 5 there are 72 pixels per unit, so pixel (1280, 720) lies 8.89 right of
  // and 5 above the camera.
  return {p.x + (s.x - pixelWidth() * 0.5f) / ppu, p.y + (s.y - pixelHeight() * 0.5f) / ppu, p.z + s.z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 w) const {
  float ppu = pixelsPerUnit();
  Vec3 p = transform().position();
  return {(w.x - p.x) * ppu + pixelWidth() * 0.5f, (w.y - p.y) * ppu + pixelHeight() * 0.5f, w.z - p.z};
}

}  // namespace bw
