// Particles in the software renderer: blended straight into the surface from the sprite
// scaled once per size, they look like the scaled copies drawn one by one; put off until
// the next drawing and shared out over threads, they land in their place among the rest
// and write what one thread writes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

// A particle whose motion blew up (a NaN or a huge position) must not land on an edge.
TEST(ParticleDrawing, QuadsOffTheScreenClearOrNotANumberDrawNothing) {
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
                                                 {{100, 50, 0.2f, 0.2f}, Color::White()},
                                                 {{std::nanf(""), 50, 20, 20}, Color::White()},
                                                 {{100, std::nanf(""), 20, 20}, Color::White()},
                                                 {{-3e9f, 50, 20, 20}, Color::White()},
                                                 {{100, 4e9f, 20, 20}, Color::White()}};
  r.AddOverlayPass(0, [&](Draw2D& d) { d.DrawSprites(*spr, quads.data(), static_cast<int>(quads.size())); });
  r.RenderFrame();
  std::vector<uint32_t> px;
  ASSERT_TRUE(r.ReadPixels(px));
  for (uint32_t p : px) ASSERT_EQ(p, px[0]);
}


// Many copies over band edges, in both modes, with copies too large for the batch among
// them, a clip and a sprite with colours of its own: every thread count writes the same.
std::vector<uint32_t> DrawMany(int threads) {
  Scene scene;
  auto* cam = scene.CreateObject("Main Camera");
  cam->SetTag("MainCamera");
  cam->AddComponent<Camera>()->backgroundColor = Color(0.3f, 0.2f, 0.25f, 1);
  Renderer& r = Renderer::CreateSoftware(scene, kW, kH);
  r.SetWorkerThreads(threads);
  auto soft = SpriteLibrary::Get().Find("SoftCircle");
  auto tinted = Sprite::SoftCircle(40, Color(1, 0.5f, 0.2f), 0.4f, 40);
  std::vector<Draw2D::SpriteQuad> q;
  for (int i = 0; i < 700; ++i) {
    const float size = i % 97 == 0 ? 110.0f : 4.0f + static_cast<float>(i * 7 % 37);
    const float x = -20.0f + static_cast<float>(i * 41 % 350), y = -20.0f + static_cast<float>(i * 29 % 215);
    q.push_back({{x, y, size, size * (i % 5 == 0 ? 1.3f : 1.0f)}, Color(0.2f + 0.001f * i, 0.9f, 0.5f, 0.15f + 0.001f * i)});
  }
  const int half = static_cast<int>(q.size()) / 2;
  r.AddOverlayPass(0, [&](Draw2D& d) {
    d.DrawSprites(*soft, q.data(), half);
    d.DrawSprites(*tinted, q.data() + half, static_cast<int>(q.size()) - half);
    d.DrawSprites(*soft, q.data(), half, true);
    d.PushClip({30, 25, 200, 120});
    d.DrawSprites(*tinted, q.data() + half, static_cast<int>(q.size()) - half, true);
    d.PopClip();
  });
  r.RenderFrame();
  std::vector<uint32_t> px;
  EXPECT_TRUE(r.ReadPixels(px));
  return px;
}

TEST(ParticleDrawing, EveryThreadCountWritesThePixelsOneThreadWrites) {
  const std::vector<uint32_t> one = DrawMany(1);
  int touched = 0;
  for (uint32_t p : one) touched += p != one[0];
  EXPECT_GT(touched, kW * kH / 2);
  for (int threads : {2, 3, 8}) EXPECT_EQ(DrawMany(threads), one) << threads << " threads";
}

// Copies put off land before what is drawn after them: an opaque shape drawn next covers
// them, as it covers the background, whatever draws it.
TEST(ParticleDrawing, WhatIsDrawnNextCoversTheCopies) {
  const Rect box{100, 60, 80, 50};
  const Color red(0.9f, 0.1f, 0.1f, 1);
  auto solid = Sprite::FromPixels(4, 4, std::vector<uint32_t>(16, 0x3366CCFFu), 4);
  struct Case {
    const char* name;
    std::function<void(Draw2D&)> draw;
  } cases[] = {
      {"rect", [&](Draw2D& d) { d.FillRect(box, red); }},
      {"polygon", [&](Draw2D& d) {
         d.FillPolygon({{box.x, box.y}, {box.x + box.w, box.y}, {box.x + box.w, box.y + box.h}, {box.x, box.y + box.h}}, red);
       }},
      {"sprite", [&](Draw2D& d) { d.DrawSprite(*solid, box); }},
      {"large copy", [&](Draw2D& d) {
         const Draw2D::SpriteQuad big{{box.x - 10, box.y - 40, 130, 130}, Color::White()};
         d.DrawSprites(*solid, &big, 1);
       }},
  };
  auto spr = SpriteLibrary::Get().Find("SoftCircle");
  std::vector<Draw2D::SpriteQuad> dust;
  for (int i = 0; i < 600; ++i)
    dust.push_back({{30.0f + static_cast<float>(i * 13 % 240), 20.0f + static_cast<float>(i * 7 % 140), 12, 12},
                    Color(0.8f, 0.8f, 0.7f, 0.6f)});
  for (const Case& c : cases) {
    std::vector<uint32_t> with, alone;
    for (bool particles : {true, false}) {
      Scene scene;
      auto* cam = scene.CreateObject("Main Camera");
      cam->SetTag("MainCamera");
      cam->AddComponent<Camera>()->backgroundColor = Color(0.3f, 0.2f, 0.25f, 1);
      Renderer& r = Renderer::CreateSoftware(scene, kW, kH);
      r.AddOverlayPass(0, [&](Draw2D& d) {
        if (particles) d.DrawSprites(*spr, dust.data(), static_cast<int>(dust.size()));
        c.draw(d);
      });
      r.RenderFrame();
      ASSERT_TRUE(r.ReadPixels(particles ? with : alone));
    }
    int covered = 0, dusty = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const size_t i = static_cast<size_t>(y) * kW + x;
        const bool inside = x >= box.x + 1 && x < box.x + box.w - 1 && y >= box.y + 1 && y < box.y + box.h - 1;
        if (inside) {
          EXPECT_EQ(with[i], alone[i]) << c.name << " at " << x << "," << y;
          ++covered;
        } else {
          dusty += with[i] != alone[i];
        }
        if (::testing::Test::HasFailure()) return;
      }
    EXPECT_GT(covered, 3000) << c.name;
    EXPECT_GT(dusty, 500) << c.name;  // the copies drew round the shape
  }
}

}  // namespace
}  // namespace bw
