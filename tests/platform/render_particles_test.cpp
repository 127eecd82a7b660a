// Particles in the software renderer: blended straight into the surface from the sprite
// scaled once per size, they look like the scaled copies drawn one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/particles.h"
#include "platform/render/render.h"
#include "platform/render/render_sprite.h"

namespace bw {
namespace {

constexpr int kW = 320, kH = 180;

std::vector<Draw2D::SpriteQuad> Quads() {
  std::vector<Draw2D::SpriteQuad> q;
  for (int i = 0; i < 40; ++i) {
    const float size = 3.0f + static_cast<float>(i % 9) * 4.0f;  // 3..35 pixels
    const float x = -8.0f + static_cast<float>(i * 37 % 320), y = -6.0f + static_cast<float>(i * 53 % 185);
    q.push_back({{x, y, size, size}, Color(0.4f + 0.015f * i, 0.8f, 1.0f - 0.02f * i, 0.3f + 0.017f * i)});
  }
  return q;
}

// Draws the quads in an overlay pass, through the batch or one sprite at a time.
std::vector<uint32_t> Draw(const char* sprite, bool batch, bool additive) {
  Scene scene;
  auto* cam = scene.CreateObject("Main Camera");
  cam->SetTag("MainCamera");
  cam->AddComponent<Camera>()->backgroundColor = Color(0.3f, 0.2f, 0.25f, 1);
  Renderer& r = Renderer::CreateSoftware(scene, kW, kH);
  auto spr = SpriteLibrary::Get().Find(sprite);
  const std::vector<Draw2D::SpriteQuad> quads = Quads();
  r.AddOverlayPass(0, [&](Draw2D& d) {
    if (batch) {
      d.DrawSprites(*spr, quads.data(), static_cast<int>(quads.size()), additive);
    } else {
      for (const auto& q : quads) {
        // One by one, at the whole-pixel place and size the batch uses.
        const float n = std::round(q.dst.w);
        const Rect at{std::round(q.dst.x + q.dst.w * 0.5f - n * 0.5f), std::round(q.dst.y + q.dst.h * 0.5f - n * 0.5f), n, n};
        d.DrawSpriteEx(*spr, at, 0, {0, 0}, false, false, q.tint, additive);
      }
    }
  });
  r.RenderFrame();
  std::vector<uint32_t> px;
  EXPECT_TRUE(r.ReadPixels(px));
  return px;
}

TEST(ParticleDrawing, TheBatchLooksLikeTheSpritesDrawnOneByOne) {
  struct Case {
    const char* sprite;
    bool additive;
    double meanTolerance;  // per channel, 0..255
  } cases[] = {{"SoftCircle", false, 1.5}, {"SoftCircle", true, 1.5}, {"Glow", true, 1.5}, {"RoundedBox", false, 2.5}};
  for (const Case& c : cases) {
    const std::vector<uint32_t> batch = Draw(c.sprite, true, c.additive);
    const std::vector<uint32_t> single = Draw(c.sprite, false, c.additive);
    ASSERT_EQ(batch.size(), single.size());
    double sum = 0;
    int worst = 0, touched = 0;
    const uint32_t bg = single[0];
    for (size_t i = 0; i < batch.size(); ++i) {
      if (single[i] != bg) ++touched;
      for (int sh = 8; sh < 32; sh += 8) {
        const int d = std::abs(static_cast<int>((batch[i] >> sh) & 255) - static_cast<int>((single[i] >> sh) & 255));
        sum += d;
        worst = std::max(worst, d);
      }
    }
    EXPECT_GT(touched, 2000) << c.sprite;  // the quads drew something
    EXPECT_LE(sum / (batch.size() * 3.0), c.meanTolerance) << c.sprite << (c.additive ? " additive" : "");
    // The box filter against SDL's nearest sampling differs most on the tiniest copies.
    EXPECT_LE(worst, 110) << c.sprite;
  }
}

TEST(ParticleDrawing, QuadsOffTheScreenOrClearDrawNothing) {
  Scene scene;
  auto* cam = scene.CreateObject("Main Camera");
  cam->SetTag("MainCamera");
  cam->AddComponent<Camera>()->backgroundColor = Color(0.3f, 0.2f, 0.25f, 1);
  Renderer& r = Renderer::CreateSoftware(scene, kW, kH);
  auto spr = SpriteLibrary::Get().Find("SoftCircle");
  const std::vector<Draw2D::SpriteQuad> quads = {{{-40, 10, 20, 20}, Color::White()},
                                                 {{330, 10, 20, 20}, Color::White()},
                                                 {{100, 190, 20, 20}, Color::White()},
                                                 {{100, 50, 20, 20}, Color(1, 1, 1, 0)},
                                                 {{100, 50, 0.2f, 0.2f}, Color::White()}};
  r.AddOverlayPass(0, [&](Draw2D& d) { d.DrawSprites(*spr, quads.data(), static_cast<int>(quads.size())); });
  r.RenderFrame();
  std::vector<uint32_t> px;
  ASSERT_TRUE(r.ReadPixels(px));
  for (uint32_t p : px) ASSERT_EQ(p, px[0]);
}

}  // namespace
}  // namespace bw
