// 2D lights and the light map. Each light adds a soft radial pool of its colour; a light
// whose shadow mask names some layers is cut by the outlines of the 2D colliders on those
// layers (a visibility polygon per light). The light map is rasterised by our own code at
// a reduced resolution and multiplied over the rendered scene.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/core.h"
#include "platform/base/layer_mask.h"

namespace bw {

class Collider2D;
class RowPool;

enum class LightType2D : int {
  Point = 0,   // radial falloff within `range`, with shadows
  Global = 1,  // lights everything evenly, no shadows
};

class Light2D : public Component {
 public:
  LightType2D lightType = LightType2D::Point;
  float range = 5;        // outer radius, world units
  float innerRange = 0;   // full intensity inside this radius
  float intensity = 1;
  Color color = Color::White();
  float falloff = 0.6f;   // 0 a firm edge ... 1 a wide, soft fade toward the rim
  // The shadow filter: 2D colliders on these layers cast this light's shadows, and light
  // detection's line-of-sight rays use the same mask. Empty: no shadows.
  LayerMask shadowMask = LayerMask::All();
  // How far light reaches into a shadow caster's face, so walls show a lit rim.
  float shadowRimDepth = 0.08f;
  // Share of this light added on top of the scene as a soft glow (the multiply pass alone
  // cannot brighten a dark world); for small warm lights, not for the big scene lights.
  float glow = 0;

  // The names the level code uses.
  float Range() const { return range; }
  void SetRange(float r) { range = r; }
  float Intensity() const { return intensity; }
  void SetIntensity(float i) { intensity = i; }
  Color GetColor() const { return color; }
  void SetColor(Color c) { color = c; }
  LayerMask filterLayerMask() const { return shadowMask; }
  void SetFilterLayerMask(LayerMask m) { shadowMask = m; }
  Vec2 position2D() const { return transform().position().xy(); }

  void LateUpdate() override;

  // Re-reads a collider's shape for shadows after code changed it (moving scenery).
  static void RefreshShadowShape(Collider2D& collider);

  // The enabled lights of the scene (active objects only), in scene order.
  static std::vector<Light2D*> ActiveLights(Scene& scene);
};

// Light-map settings, reached through LightMap2D::SettingsOf(scene).
struct LightMapSettings {
  Color ambient{0.0f, 0.0f, 0.0f, 1};  // light where no light reaches
  int downscale = 4;                    // light map pixels are this many screen pixels
  float maxBrightness = 1.0f;           // the multiply pass cannot brighten beyond 1
  float haze = 1.0f;                    // scales every light's glow; 0 skips the glow pass
  bool enabled = true;                  // off: the scene is drawn unlit
};

// A rendered light map: 0xRRGGBBAA pixels (as Color::ToRGBA8), row 0 at the top of the view.
struct LightMapImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  // Linear light at a pixel, 0..1 per channel.
  Color ColorAt(int x, int y) const;
};

class LightMap2D {
 public:
  // One game scene runs at a time, so the settings are shared by every scene.
  static LightMapSettings& SettingsOf(Scene& scene);

  // Hooks the light map into the scene's renderer (done by the lights themselves each
  // frame once a renderer exists; call it directly to render before the first frame).
  static bool InstallInto(Scene& scene);

  // Rasterises every enabled light of the scene over the world rectangle `view`
  // (x, y = bottom-left in world units) into a w × h image. Returns false when the scene
  // has no enabled light (callers then skip the multiply pass).
  static bool Render(Scene& scene, Rect view, int w, int h, LightMapImage& out);
  // The same into caller-owned RGBA8 memory with the given row pitch in pixels; `pool`,
  // when given, shares the rows out over its threads (the same pixels).
  static bool Render(Scene& scene, Rect view, int w, int h, uint32_t* pixels, int pitchPixels,
                     uint32_t* glow = nullptr, RowPool* pool = nullptr);

  // The visibility polygon of a point light against the shadow casters on its mask,
  // as a fan around the light's position (world space). Empty when the light has no
  // shadows (every direction is open up to `range`).
  static void VisibilityPolygon(Scene& scene, const Light2D& light, std::vector<Vec2>& out);
};

}  // namespace bw
