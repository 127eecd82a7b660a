// The flowers' procedural art: a bloom with petals and a golden heart, a closed bud, a
// wilted head, a stem with leaves, a soft halo and the thin ring shown while rising.
// Drawn once on first use; white-ish so the flower's status colour tints them. The heads
// are 3.2 units across at scale 1, because the flower scales its "Circle" child down
// (to about 1.2 units in bloom and a small bud asleep).
#include <algorithm>
#include <cmath>
#include <vector>

#include "light/flower.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/pixel_canvas.h"
#include "platform/render/render_components.h"
#include "platform/render/render_sprite.h"

namespace bw {

namespace {

float Smooth(float edge, float v, float width) { return mathf::Clamp01((edge - v) / width + 0.5f); }

// A 128 px head of petals around the centre: `open` 1 is a full bloom, small values a
// closed bud; `droop` hangs the petals down.
std::shared_ptr<Sprite> Head(float open, Color petalIn, Color petalOut, Color heart, float droop) {
  PixelCanvas c(128, 128);
  const float cx = c.width() * 0.5f, cy = c.height() * 0.5f, R = c.width() * 0.46f;
  const int petals = 6;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      float dx = (x + 0.5f - cx) / R, dy = (y + 0.5f - cy) / R;
      dy -= droop * dx * dx;  // wilted petals hang down
      float r = std::sqrt(dx * dx + dy * dy);
      float th = std::atan2(dy, dx) + kPi / 2;
      // Rounded petal lobes; a bud is a narrow teardrop pointing up.
      float lobe = std::pow(std::fabs(std::cos(th * petals * 0.5f)), 0.6f);
      float edge = open * (0.55f + 0.45f * lobe);
      if (open < 0.5f) {
        float up = std::cos(th);  // 1 straight up (screen y grows downwards)
        edge = 0.32f + 0.28f * std::max(0.0f, -up) * (1 - open) + 0.08f * lobe;
      }
      float cov = Smooth(edge, r, 2.0f / R);
      if (cov <= 0) continue;
      float t = mathf::Clamp01(r / std::max(edge, 1e-3f));
      Color pc = Color::Lerp(petalIn, petalOut, t * t);
      // A faint vein down each petal.
      float vein = std::pow(lobe, 24.0f) * 0.12f * t;
      pc = Color::Lerp(pc, Color{1, 1, 1, 1}, vein);
      c.Blend(x, y, pc, cov);
      float hr = open < 0.5f ? 0.0f : 0.2f;
      if (hr > 0) c.Blend(x, y, heart, Smooth(hr, r, 2.0f / R));
    }
  return c.ToSprite(40, {0.5f, 0.5f});
}

std::shared_ptr<Sprite> Stem() {
  // 48 x 128: a gently curved stem with two leaves, pivot at its foot.
  PixelCanvas c(48, 128);
  Color green{0.42f, 0.72f, 0.5f, 1}, leaf{0.5f, 0.82f, 0.58f, 1};
  for (int y = 0; y < c.height(); ++y) {
    float v = 1.0f - (y + 0.5f) / c.height();  // 0 foot .. 1 top
    float x0 = c.width() * 0.5f + std::sin(v * 2.4f) * 3.0f;
    float half = 1.6f + 0.8f * (1 - v);
    for (int x = 0; x < c.width(); ++x) c.Blend(x, y, green, Smooth(half, std::fabs(x + 0.5f - x0), 1.0f));
  }
  auto leafAt = [&](float baseV, float dir) {
    float by = c.height() * (1 - baseV), bx = c.width() * 0.5f;
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x) {
        float u = (x + 0.5f - bx) * dir / 18.0f, w = (y + 0.5f - by + u * 10.0f) / 5.0f;
        if (u < 0 || u > 1) continue;
        float width = std::sin(u * kPi);
        c.Blend(x, y, leaf, Smooth(width, std::fabs(w), 0.35f));
      }
  };
  leafAt(0.3f, 1);
  leafAt(0.5f, -1);
  return c.ToSprite(128, {0.5f, 0});
}

std::shared_ptr<Sprite> Ring() {
  PixelCanvas c(128, 128);
  const float cx = 64, cy = 64, R = 58, w = 2.2f;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      float r = std::sqrt((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy));
      c.Blend(x, y, Color::White(), Smooth(w, std::fabs(r - R), 1.2f));
    }
  return c.ToSprite(64, {0.5f, 0.5f});
}

struct Registrar {
  Registrar() {
    auto& lib = SpriteLibrary::Get();
    lib.RegisterGenerator("FlowerBloom", [] {
      return Head(1, Color{1, 0.93f, 0.97f, 1}, Color{0.98f, 0.72f, 0.86f, 1}, Color{1, 0.82f, 0.35f, 1}, 0);
    });
    lib.RegisterGenerator("FlowerBud", [] {
      return Head(0.2f, Color{0.86f, 0.94f, 0.86f, 1}, Color{0.72f, 0.86f, 0.75f, 1}, Color{1, 1, 1, 1}, 0);
    });
    lib.RegisterGenerator("FlowerWilted", [] {
      return Head(0.75f, Color{0.75f, 0.7f, 0.72f, 1}, Color{0.5f, 0.45f, 0.5f, 1}, Color{0.6f, 0.5f, 0.3f, 1}, 0.9f);
    });
    lib.RegisterGenerator("FlowerStem", &Stem);
    lib.RegisterGenerator("FlowerRing", &Ring);
    lib.RegisterGenerator("FlowerHalo", [] { return Sprite::Glow(128, Color::White(), 2.2f, 128); });
  }
};
const Registrar g_Registrar;

}  // namespace

// Swaps the head between bud, bloom and wilted with the flower's status; the flower's own
// colour and scale rules still apply on top.
class FlowerLook : public Component {
 public:
  Ref<Flower> flower;
  std::string budSprite = "FlowerBud";
  std::string bloomSprite = "FlowerBloom";
  std::string wiltedSprite = "FlowerWilted";

  void LateUpdate() override {
    Flower* f = flower ? flower.get() : gameObject().GetComponent<Flower>();
    if (!f) return;
    SpriteRenderer* r = f->renderer.get();
    if (!r) return;
    const std::string* want = &bloomSprite;
    switch (f->GetStatus()) {
      case FlowerStatus::Sleep:
      case FlowerStatus::None: want = &budSprite; break;
      case FlowerStatus::Raising:
      case FlowerStatus::Lowering:
        want = f->raisingCounter < 0.35f * f->raiseTime ? &budSprite : &bloomSprite;
        break;
      case FlowerStatus::Fall: want = &wiltedSprite; break;
      default: break;
    }
    if (r->sprite != *want) r->sprite = *want;
  }
};

BW_COMPONENT(FlowerLook, order::LevelUI + 10) {
  BW_FIELDS(t, flower, budSprite, bloomSprite, wiltedSprite);
}

}  // namespace bw
