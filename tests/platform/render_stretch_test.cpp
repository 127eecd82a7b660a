// Sprites stretched past the edges of a software-rendered frame: only the visible part is
// drawn, and it must look the same as that part of the sprite drawn whole inside a larger
// frame (the same world at the same pixels per unit).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/render.h"
#include "platform/render/render_components.h"

namespace bw {
namespace {

// 8x8 texels of varied colour and alpha, so filtering and blending both show.
std::shared_ptr<Sprite> Patchwork(const std::string& name, bool linear) {
  std::vector<uint32_t> px(64);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint32_t r = static_cast<uint32_t>(30 * x + 10), g = static_cast<uint32_t>(255 - 28 * y);
      uint32_t b = static_cast<uint32_t>((x * y * 37) & 255), a = static_cast<uint32_t>(255 - ((x + y) & 3) * 50);
      px[static_cast<size_t>(y * 8 + x)] = (r << 24) | (g << 16) | (b << 8) | a;
    }
  auto s = Sprite::FromPixels(8, 8, std::move(px), 1);
  s->linearFilter = linear;
  s->name = name;
  SpriteLibrary::Get().Register(name, s);
  return s;
}

struct View {
  Scene scene;
  Renderer* renderer = nullptr;
  // 18 pixels per unit at any height: orthographic size = h / 36.
  View(int w, int h) {
    auto* cam = scene.CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    auto* c = cam->AddComponent<Camera>();
    c->orthographicSize = h / 36.0f;
    c->backgroundColor = Color(0.1f, 0.15f, 0.2f);
    cam->transform().SetPosition({0, 0, -10});
    renderer = &Renderer::CreateSoftware(scene, w, h);
  }
  void Add(const std::string& sprite, Vec2 pos, Vec2 scale, Color tint, bool flipX, bool additive) {
    // A box behind, so the blend has something other than a flat background to cover.
    auto* b = scene.CreateObject("Box");
    b->transform().SetPosition({-1.5f, 0.5f, 1});
    auto* m = b->AddComponent<MeshRenderer>();
    m->size = {6, 4, 1};
    m->color = Color(0.6f, 0.3f, 0.2f);
    auto* o = scene.CreateObject("Stretched");
    o->transform().SetPosition({pos.x, pos.y, 0});
    o->transform().SetLocalScale({scale.x, scale.y, 1});
    auto* s = o->AddComponent<SpriteRenderer>();
    s->sprite = sprite;
    s->color = tint;
    s->flipX = flipX;
    s->additive = additive;
    s->sortingOrder = 1;
  }
};

TEST(RenderStretch, SpriteCrossingTheFrameEdgesMatchesTheWholeSpriteDrawnInside) {
  Patchwork("StretchLinear", true);
  Patchwork("StretchNearest", false);
  struct Case {
    const char* what;
    const char* sprite;
    Color tint;
    bool flipX, additive;
  };
  const Case cases[] = {
      {"linear, tinted, blended", "StretchLinear", Color(0.8f, 0.9f, 0.5f, 0.7f), false, false},
      {"nearest, mirrored", "StretchNearest", Color(1, 1, 1, 1), true, false},
      {"linear, additive", "StretchLinear", Color(0.5f, 0.6f, 1.0f, 0.8f), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The small frame (320x180) is the middle of the large one (960x540); the sprite,
    // 23 x 13 units, reaches past all four edges of the small frame only.
    View small(320, 180), large(960, 540);
    for (View* v : {&small, &large}) v->Add(c.sprite, {0.7f, 0.3f}, {23.0f / 8, 13.0f / 8}, c.tint, c.flipX, c.additive);
    small.renderer->RenderFrame();
    large.renderer->RenderFrame();
    std::vector<uint32_t> a, b;
    ASSERT_TRUE(small.renderer->ReadPixels(a));
    ASSERT_TRUE(large.renderer->ReadPixels(b));
    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < 180; ++y)
      for (int x = 0; x < 320; ++x) {
        uint32_t p = a[static_cast<size_t>(y * 320 + x)], q = b[static_cast<size_t>((y + 180) * 960 + x + 320)];
        for (int k = 8; k < 32; k += 8) {
          int d = std::abs(static_cast<int>((p >> k) & 255) - static_cast<int>((q >> k) & 255));
          if (d > worst) worst = d, wx = x, wy = y;
        }
      }
    // Filtering rounds a little differently from SDL's between texels of strong
    // contrast; a texel out of place or a wrong blend is off by far more.
    EXPECT_LE(worst, 8) << "at (" << wx << "," << wy << ")";
    // The sprite was drawn at all: its middle is not the background.
    Color mid = small.renderer->ReadPixel(160, 90);
    EXPECT_GT(std::fabs(mid.r - 0.1f) + std::fabs(mid.g - 0.15f) + std::fabs(mid.b - 0.2f), 0.1f);
  }
}

TEST(RenderStretch, StretchedSpriteKeepsToTheClipRectangle) {
  Patchwork("StretchClip", true);
  View v(320, 180);
  auto sprite = SpriteLibrary::Get().Find("StretchClip");
  ASSERT_TRUE(sprite);
  v.renderer->AddOverlayPass(0, [&](Draw2D& d) {
    d.PushClip({100, 50, 60, 40});
    d.DrawSprite(*sprite, {-200, -100, 900, 500}, Color(1, 1, 1, 1));
    d.PopClip();
  });
  v.renderer->RenderFrame();
  const Color bg(0.1f, 0.15f, 0.2f);
  auto isBg = [&](int x, int y) {
    Color c = v.renderer->ReadPixel(x, y);
    return std::fabs(c.r - bg.r) < 0.01f && std::fabs(c.g - bg.g) < 0.01f && std::fabs(c.b - bg.b) < 0.01f;
  };
  EXPECT_FALSE(isBg(100, 50));
  EXPECT_FALSE(isBg(159, 89));
  EXPECT_TRUE(isBg(99, 60));
  EXPECT_TRUE(isBg(160, 60));
  EXPECT_TRUE(isBg(120, 49));
  EXPECT_TRUE(isBg(120, 90));
  EXPECT_TRUE(isBg(5, 5));
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

// A backdrop (a vertical fade) drawn first over a whole frame lands on the clear colour
// without that colour ever being written: it must give the very rows it gives over a
// frame where something else was drawn first, and the clear must still show wherever
// nothing covers it.
TEST(RenderStretch, BackdropOverTheWholeFrameGivesTheRowsItGivesOverAClearedFrame) {
  struct Case {
    const char* what;
    Vec2 scale;  // of the 0.0625 x 1 unit fade; the frame is 17.8 x 10 units
    bool wholeFrame;
  };
  const Case cases[] = {
      {"past every edge", {320, 14}, true},
      {"the upper half only", {320, 5}, false},
  };
  const int w = 320, h = 180;
  const Color bg(0.1f, 0.15f, 0.2f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> frames[2];
    for (int withSpeck = 0; withSpeck < 2; ++withSpeck) {
      View v(w, h);
      auto* o = v.scene.CreateObject("Backdrop");
      o->transform().SetPosition({0, c.wholeFrame ? 0.0f : 2.6f, 5});
      o->transform().SetLocalScale({c.scale.x, c.scale.y, 1});
      auto* s = o->AddComponent<SpriteRenderer>();
      s->sprite = "GradientV";
      s->color = Color(0.9f, 0.5f, 0.3f, 1);
      s->sortingOrder = -1000;
      if (withSpeck) {
        // Drawn before the backdrop, in the frame's last rows, which are left out below.
        auto* m = v.scene.CreateObject("Speck")->AddComponent<MeshRenderer>();
        m->transform().SetPosition({0, -4.85f, 6});
        m->size = {0.2f, 0.2f, 1};
        m->color = Color(1, 1, 1);
        m->sortingOrder = -2000;
      }
      v.renderer->RenderFrame();
      ASSERT_TRUE(v.renderer->ReadPixels(frames[withSpeck]));
      Color top = v.renderer->ReadPixel(w / 2, 2), bottom = v.renderer->ReadPixel(w / 2, h - 20);
      // The fade was drawn: bright at its top, the clear showing through lower down (and
      // alone below a fade that ends halfway).
      EXPECT_GT(top.r, 0.5f);
      if (c.wholeFrame) EXPECT_LT(bottom.r, top.r - 0.2f);
      else EXPECT_NEAR(bottom.r, bg.r, 0.003f);
    }
    int differing = 0;
    for (int y = 0; y < h - 24; ++y)
      for (int x = 0; x < w; ++x)
        if (frames[0][static_cast<size_t>(y * w + x)] != frames[1][static_cast<size_t>(y * w + x)]) ++differing;
    EXPECT_EQ(differing, 0);
  }
}

TEST(RenderStretch, AFrameWithNothingDrawnIsTheClearColour) {
  View v(64, 36);
  v.renderer->RenderFrame();
  for (int y : {0, 17, 35})
    for (int x : {0, 31, 63}) {
      Color c = v.renderer->ReadPixel(x, y);
      EXPECT_NEAR(c.r, 0.1f, 0.003f);
      EXPECT_NEAR(c.g, 0.15f, 0.003f);
      EXPECT_NEAR(c.b, 0.2f, 0.003f);
    }
}

}  // namespace
}  // namespace bw
