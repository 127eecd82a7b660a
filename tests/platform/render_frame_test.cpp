// Frames drawn by the software renderer at 320x180, checked pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/internal/render_impl.h"
#include "platform/base/log.h"
#include "platform/render/render.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_io.h"
#include "platform/render/text.h"

namespace bw {
namespace {

// Builds small scenes, renders them in software and compares single pixels or whole frames with
// the expected colours. The fixture supplies a tagged camera, a renderer and helpers for flat
// boxes and squares; a test adds its components or passes, calls RenderFrame and then reads back
// what was drawn. World content goes first, then the light pass, then the overlays in rising
// order. Statistics, captured log lines and saved images are checked where pixels alone would not
// tell. Two tests draw the same overlay by different routes and demand identical frames.
constexpr int kW = 320, kH = 180;  // ortho size 5 -> 18 pixels per unit
const Color kBg{0.10f, 0.20f, 0.30f, 1};

// Compares red, green and blue and ignores alpha. The default tolerance is about 5 steps of 255,
// enough for rounding to 8 bits.
bool Near(Color a, Color b, float tol = 0.02f) {
  return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}
::testing::AssertionResult PixelIs(Renderer& r, int x, int y, Color want, float tol = 0.02f) {
  Color got = r.ReadPixel(x, y);
  if (Near(got, want, tol)) return ::testing::AssertionSuccess();
  // The message carries both colours, so a failed probe can be judged without dumping the frame.
  return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is (" << got.r << "," << got.g << ","
                                       << got.b << "), want (" << want.r << "," << want.g << "," << want.b << ")";
}

// Each test gets a fresh scene, with the camera 10 units in front of the plane z = 0 where most
// shapes stand.
class RenderFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    cam = scene.CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    auto* c = cam->AddComponent<Camera>();
    c->backgroundColor = kBg;
    cam->transform().SetPosition({0, 0, -10});
    renderer = &Renderer::CreateSoftware(scene, kW, kH);
  }
  // Screen pixel of a world point for this camera (centre (160, 90), 18 px per unit).
  static int SX(float wx) { return static_cast<int>(160 + wx * 18); }
  // Pixel rows count downwards while world y goes up, hence the minus: y = 2 is row 54 and y = -2
  // is row 126.
  static int SY(float wy) { return static_cast<int>(90 - wy * 18); }

  MeshRenderer* Box(Vec2 pos, Vec2 size, Color c, int order = 0) {
    auto* o = scene.CreateObject("Box");
    o->transform().SetPosition({pos.x, pos.y, 0});
    auto* m = o->AddComponent<MeshRenderer>();
    m->size = {size.x, size.y, 1};
    m->color = c;
    // Without highlight and shade the box is one flat colour, so a probe anywhere inside it can
    // expect exactly c.
    m->highlight = 0;
    m->shade = 0;
    m->sortingOrder = order;
    return m;
  }
  // Draws the sprite named "White" tinted with c, so the tint is the colour a probe should find.
  SpriteRenderer* Square(Vec2 pos, float scale, Color c, int order = 0, float z = 0) {
    auto* o = scene.CreateObject("Square");
    o->transform().SetPosition({pos.x, pos.y, z});
    o->transform().SetLocalScale({scale, scale, 1});
    auto* s = o->AddComponent<SpriteRenderer>();
    s->sprite = "White";
    s->color = c;
    s->sortingOrder = order;
    return s;
  }

  Scene scene;
  GameObject* cam = nullptr;
  Renderer* renderer = nullptr;
};

TEST_F(RenderFrame, BackgroundAndBoxColours) {
  Box({-4, 0}, {2, 2}, Color(0.8f, 0.1f, 0.1f));
  Box({4, 2}, {1, 1}, Color(0.1f, 0.7f, 0.2f));
  renderer->RenderFrame();
  EXPECT_TRUE(PixelIs(*renderer, 0, 0, kBg));
  EXPECT_TRUE(PixelIs(*renderer, kW - 1, kH - 1, kBg));
  EXPECT_TRUE(PixelIs(*renderer, SX(-4), SY(0), Color(0.8f, 0.1f, 0.1f)));
  EXPECT_TRUE(PixelIs(*renderer, SX(4), SY(2), Color(0.1f, 0.7f, 0.2f)));
  // Just outside the first box's right edge (x = -3) is background again.
  EXPECT_TRUE(PixelIs(*renderer, SX(-3) + 2, SY(0), kBg));
  // Counts the two boxes; clearing to the background colour is not counted.
  EXPECT_EQ(renderer->stats().drawn, 2);
}

TEST_F(RenderFrame, BoxLookHasALitTopAndDarkerBottom) {
  auto* m = Box({0, 0}, {4, 4}, Color(0.3f, 0.3f, 0.4f));
  m->highlight = 0.5f;
  m->shade = 0.4f;
  renderer->RenderFrame();
  // The box spans y from -2 to 2, so row 54 is its first row and row 125, read below, its last.
  Color top = renderer->ReadPixel(SX(0), SY(2) + 0);
  Color mid = renderer->ReadPixel(SX(0), SY(0));
  Color bottom = renderer->ReadPixel(SX(0), SY(-2) - 1);
  EXPECT_GT(top.r + top.g + top.b, mid.r + mid.g + mid.b + 0.3f);
  EXPECT_LT(bottom.r + bottom.g + bottom.b, mid.r + mid.g + mid.b);
}

TEST_F(RenderFrame, SortingLayerThenOrderThenDepth) {
  struct Case {
    const char* what;
    int layerA, orderA;
    float zA;
    int layerB, orderB;
    float zB;
    bool aOnTop;
  };
  // Each row changes the key it is about and leaves the stronger keys equal, except the layer row,
  // where the orders pull the other way to show that the layer wins.
  const Case cases[] = {
      {"higher order on top", 0, 5, 0, 0, 1, 0, true},
      {"lower order below even when made last", 0, -1, 0, 0, 0, 0, false},
      {"sorting layer beats order", 1, -10, 0, 0, 10, 0, true},
      {"nearer (smaller z) on top at equal order", 0, 0, -1, 0, 0, 2, true},
      {"farther below", 0, 0, 3, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A is made first so creation order alone would put B on top.
    auto* a = Square({0, 0}, 4, Color(0.9f, 0.1f, 0.1f), c.orderA, c.zA);
    a->sortingLayer = c.layerA;
    auto* b = Square({0, 0}, 4, Color(0.1f, 0.1f, 0.9f), c.orderB, c.zB);
    b->sortingLayer = c.layerB;
    renderer->RenderFrame();
    // The squares cover the same area, so the centre pixel shows whichever was drawn last.
    EXPECT_TRUE(PixelIs(*renderer, SX(0), SY(0), c.aOnTop ? a->color : b->color));
    // Both must be gone before the next case, or its frame would still contain this pair.
    scene.DestroyImmediate(&a->gameObject());
    scene.DestroyImmediate(&b->gameObject());
  }
}

TEST_F(RenderFrame, DisabledAndInactiveRenderersAreNotDrawn) {
  auto* a = Square({-3, 0}, 2, Color(0.9f, 0.9f, 0.1f));
  auto* b = Square({3, 0}, 2, Color(0.9f, 0.9f, 0.1f));
  // Two different switches are tried: the component's own and the one of the whole object.
  a->SetEnabled(false);
  b->gameObject().SetActive(false);
  renderer->RenderFrame();
  EXPECT_TRUE(PixelIs(*renderer, SX(-3), SY(0), kBg));
  EXPECT_TRUE(PixelIs(*renderer, SX(3), SY(0), kBg));
}

// A 2x1 sprite: red left, blue right; 1 pixel per unit, pivot at its centre or left edge.
std::shared_ptr<Sprite> TwoTone(Vec2 pivot) {
  // Pixels are packed with red in the highest byte and alpha in the lowest, so these are opaque
  // red and opaque blue.
  auto s = Sprite::FromPixels(2, 1, {0xFF0000FFu, 0x0000FFFFu}, 1, pivot);
  s->name = "TwoTone";
  return s;
}

TEST_F(RenderFrame, FlipXAndNegativeScaleMirrorAboutThePivot) {
  const Color red(1, 0, 0), blue(0, 0, 1);
  struct Case {
    const char* what;
    Vec2 pivot;
    bool flipX;
    float scaleX;
    float leftProbe, rightProbe;  // world x of two probes at y = 0
    Color left, right;
  };
  // The sprite is 2 units wide and scaled by 2, so a centred one spans -2 to 2 and the probes at
  // -1 and 1 hit the middle of each half. With the pivot on the left edge it spans 0 to 4, or -4
  // to 0 when flipped.
  const Case cases[] = {
      {"plain", {0.5f, 0.5f}, false, 2, -1, 1, red, blue},
      {"flipX", {0.5f, 0.5f}, true, 2, -1, 1, blue, red},
      {"negative scale", {0.5f, 0.5f}, false, -2, -1, 1, blue, red},
      {"flipX and negative scale cancel", {0.5f, 0.5f}, true, -2, -1, 1, red, blue},
      // Pivot on the left edge: the flipped sprite extends to the left of the object.
      {"left pivot plain", {0, 0.5f}, false, 2, 1, 3, red, blue},
      {"left pivot flipped", {0, 0.5f}, true, 2, -3, -1, blue, red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* o = scene.CreateObject("Flip");
    o->transform().SetLocalScale({c.scaleX, 2, 1});
    auto* s = o->AddComponent<SpriteRenderer>();
    s->SetSprite(TwoTone(c.pivot));
    s->flipX = c.flipX;
    renderer->RenderFrame();
    EXPECT_TRUE(PixelIs(*renderer, SX(c.leftProbe), SY(0), c.left));
    EXPECT_TRUE(PixelIs(*renderer, SX(c.rightProbe), SY(0), c.right));
    scene.DestroyImmediate(o);
  }
}

TEST_F(RenderFrame, RotationAboutZTurnsTheSprite) {
  auto* o = scene.CreateObject("Bar");
  // Scaled along x and then turned by 90 degrees, so the long side must end up along y; scaling
  // after the turn would leave a different shape.
  o->transform().SetLocalScale({8, 1, 1});
  o->transform().SetEulerAngles({0, 0, 90});
  auto* s = o->AddComponent<SpriteRenderer>();
  s->sprite = "White";
  s->color = Color(1, 1, 0);
  renderer->RenderFrame();
  // Turned upright: covers (0, 3) but not (3, 0).
  EXPECT_TRUE(PixelIs(*renderer, SX(0), SY(3), Color(1, 1, 0)));
  EXPECT_TRUE(PixelIs(*renderer, SX(3), SY(0), kBg));
}

TEST_F(RenderFrame, ConcavePolygonLeavesItsNotchEmpty) {
  auto* o = scene.CreateObject("L");
  auto* m = o->AddComponent<MeshRenderer>();
  m->shape = MeshShape::Polygon;
  // An L: the square (0..2, 0..2) is the notch.
  m->polygon = {{-4, -4}, {4, -4}, {4, 0}, {0, 0}, {0, 4}, {-4, 4}};
  m->color = Color(0.2f, 0.8f, 0.4f);
  m->highlight = 0;
  m->shade = 0;
  renderer->RenderFrame();
  // One probe in the upright arm and one in the foot, so an empty notch cannot pass merely because
  // nothing was drawn.
  EXPECT_TRUE(PixelIs(*renderer, SX(-2), SY(2), m->color, 0.03f));
  EXPECT_TRUE(PixelIs(*renderer, SX(2), SY(-2), m->color, 0.03f));
  EXPECT_TRUE(PixelIs(*renderer, SX(2), SY(2), kBg));
}

// A see-through polygon is cut into triangles; each pixel must be blended exactly once
// (no seam where two triangles meet), its colour running top to bottom with the shade.
TEST_F(RenderFrame, SeeThroughPolygonsBlendEachPixelOnceAcrossTheirTriangles) {
  auto* o = scene.CreateObject("Hill");
  auto* m = o->AddComponent<MeshRenderer>();
  m->shape = MeshShape::Polygon;
  // A fan of many thin triangles over (-4..4, -3..3): plenty of shared edges.
  m->polygon = {{-4, -3}, {-2, -3.01f}, {0, -3}, {2, -2.99f}, {4, -3}, {4, 3}, {1, 3.02f}, {-1, 2.98f}, {-4, 3}};
  m->color = Color(0.9f, 0.8f, 0.7f, 0.5f);
  m->highlight = 0;
  m->shade = 0;
  renderer->RenderFrame();
  // One copy of the whole frame, row after row from the top, so pixel (x, y) is at y * kW + x.
  std::vector<uint32_t> px;
  ASSERT_TRUE(renderer->ReadPixels(px));
  // Rows well inside the polygon: one value across the whole row, between the colour and
  // the background (a pixel blended twice would be nearer the colour).
  for (int y = SY(2.5f); y <= SY(-2.5f); ++y) {
    // The first pixel of the row is the reference, and the packed values are compared exactly: a
    // seam that is off by a single step fails.
    const uint32_t first = px[static_cast<size_t>(y) * kW + SX(-3.8f)];
    for (int x = SX(-3.8f); x <= SX(3.8f); ++x)
      ASSERT_EQ(px[static_cast<size_t>(y) * kW + x], first) << "row " << y << " pixel " << x;
  }
  const Color inside = renderer->ReadPixel(SX(0), SY(0));
  // Half of 0.1 and half of 0.9 gives a red of 0.5; a second blend would bring it to 0.7, far
  // outside the tolerance.
  const Color once = Color::Lerp(kBg, m->color, 0.5f);
  EXPECT_TRUE(Near(inside, once, 0.02f)) << inside.r << " " << inside.g << " " << inside.b;
  EXPECT_TRUE(PixelIs(*renderer, SX(-4.5f), SY(0), kBg));
  EXPECT_TRUE(PixelIs(*renderer, SX(0), SY(3.5f), kBg));
  // With a shade the colour darkens downwards, the same along each row.
  m->shade = 0.8f;
  // The same component is drawn again, so the changed shade has to take effect without rebuilding
  // the object.
  renderer->RenderFrame();
  const Color high = renderer->ReadPixel(SX(0), SY(2.5f)), low = renderer->ReadPixel(SX(0), SY(-2.5f));
  EXPECT_GT(high.r, low.r + 0.05f);
  // Another pixel of the same row has to match closely, since the shade depends on height alone.
  EXPECT_TRUE(Near(renderer->ReadPixel(SX(-3), SY(-2.5f)), low, 0.005f));
}

TEST_F(RenderFrame, LineRendererDrawsAThickLine) {
  auto* o = scene.CreateObject("Line");
  auto* l = o->AddComponent<LineRenderer>();
  l->SetPositions({{-6, 1, 0}, {6, 1, 0}});
  // Half a unit is 9 pixels, 4.5 on each side of row 72, so the probe 8 rows further down is clear
  // of the line.
  l->width = 0.5f;
  l->color = Color(0.9f, 0.5f, 0.1f);
  renderer->RenderFrame();
  EXPECT_TRUE(PixelIs(*renderer, SX(0), SY(1), l->color, 0.03f));
  EXPECT_TRUE(PixelIs(*renderer, SX(0), SY(1) + 8, kBg));
  EXPECT_TRUE(PixelIs(*renderer, SX(-7), SY(1), kBg));
}

// Counts pixels in the half-open area x0..x1, y0..y1 that differ from the background. The frame is
// fetched once instead of being read pixel by pixel, and the wider tolerance leaves out the
// faintest edge pixels.
int CountNotBackground(Renderer& r, int x0, int y0, int x1, int y1) {
  std::vector<uint32_t> px;
  EXPECT_TRUE(r.ReadPixels(px));
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (!Near(Sprite::Unpack(px[static_cast<size_t>(y) * kW + x]), kBg, 0.05f)) ++n;
  return n;
}

TEST_F(RenderFrame, TextLabelDrawsLatinAndChineseAndIsCached) {
  auto* o = scene.CreateObject("Label");
  o->transform().SetPosition({0, 2, 0});
  auto* t = o->AddComponent<TextLabel>();
  t->text = "Hi";
  t->size = 1.5f;
  renderer->RenderFrame();
  // The label sits at (0, 2), which is pixel (160, 54), and this area surrounds it.
  int latin = CountNotBackground(*renderer, 100, 40, 220, 75);
  EXPECT_GT(latin, 40);
  // Unchanged text is not rasterised again.
  renderer->RenderFrame();
  // The count is per frame: the first frame rasterised the text, yet this one reports zero.
  EXPECT_EQ(renderer->stats().textRasterised, 0);

  t->text = "你";
  renderer->RenderFrame();
  // A changed text is rasterised once, in the next frame that draws it.
  EXPECT_EQ(renderer->stats().textRasterised, 1);
  std::vector<uint32_t> a;
  renderer->ReadPixels(a);
  t->text = "好";
  renderer->RenderFrame();
  std::vector<uint32_t> b;
  renderer->ReadPixels(b);
  EXPECT_GT(CountNotBackground(*renderer, 100, 40, 220, 75), 40);
  // Real glyphs, not the same missing-glyph box twice.
  ASSERT_TRUE(CanRenderText("你好"));
  // Nothing but the character changed between the two frames, so any difference comes from the
  // glyphs.
  EXPECT_NE(a, b);
}

TEST_F(RenderFrame, LightPassMultipliesTheWorldAndOverlaysStayUnlit) {
  Box({0, 0}, {16, 8}, Color(1, 1, 1));
  int calls = 0;
  Rect seen;
  // The pass keeps references to locals of this test, so no frame may be rendered with it once the
  // test body has returned.
  renderer->SetLightPass([&](LightPassContext& lc) {
    ++calls;
    seen = lc.worldRect;
    // The light map has a quarter of the frame's resolution each way: 80 x 45 pixels.
    EXPECT_EQ(lc.width, kW / 4);
    EXPECT_EQ(lc.height, kH / 4);
    // Left half dark, right half half-lit red.
    for (int y = 0; y < lc.height; ++y)
      for (int x = 0; x < lc.width; ++x)
        (*lc.pixels)[static_cast<size_t>(y) * lc.width + x] = x < lc.width / 2 ? 0x000000FFu : 0x800000FFu;
  });
  // The higher order is added first, so the order of adding cannot explain why it ends up on top.
  int ov = renderer->AddOverlayPass(10, [](Draw2D& d) { d.FillRect({0, 0, 20, 20}, Color(0, 1, 0)); });
  renderer->AddOverlayPass(5, [](Draw2D& d) { d.FillRect({10, 10, 20, 20}, Color(0, 0, 1)); });
  renderer->RenderFrame();
  EXPECT_EQ(calls, 1);
  // 320 pixels at 18 per unit are 17.78 units, centred on the camera, so the left edge is at
  // -8.89.
  EXPECT_NEAR(seen.w, kW / 18.0f, 1e-3f);
  EXPECT_NEAR(seen.x, -kW / 36.0f, 1e-3f);
  // The white box shows the light itself: 1 times 0 is black on the left, and 0x80 of 255 gives
  // red 0.5 on the right.
  EXPECT_TRUE(PixelIs(*renderer, SX(-4), SY(0), Color(0, 0, 0)));
  EXPECT_TRUE(PixelIs(*renderer, SX(4), SY(0), Color(0.5f, 0, 0), 0.03f));
  // Overlays come after the light; the higher order is drawn over the lower.
  EXPECT_TRUE(PixelIs(*renderer, 5, 5, Color(0, 1, 0)));
  // Both squares cover this pixel, while (5, 5) has just the green one and (25, 25) just the blue
  // one.
  EXPECT_TRUE(PixelIs(*renderer, 15, 15, Color(0, 1, 0)));
  EXPECT_TRUE(PixelIs(*renderer, 25, 25, Color(0, 0, 1)));
  // Removes the green pass by its id. The blue one stays, but it starts at (10, 10) and does not
  // reach the pixel checked next.
  renderer->RemoveOverlayPass(ov);
  renderer->ClearLightPass();
  renderer->RenderFrame();
  EXPECT_TRUE(PixelIs(*renderer, 5, 5, kBg));
  EXPECT_TRUE(PixelIs(*renderer, SX(-4), SY(0), Color(1, 1, 1)));
}

TEST_F(RenderFrame, GlowAddsAndAnUncompositedPassLeavesTheSceneUnlit) {
  Box({0, 0}, {16, 8}, Color(0.2f, 0.2f, 0.2f));
  // Captured by reference, so changing it below alters what the pass asks for in the next frame.
  bool composite = true;
  renderer->SetLightPass([&](LightPassContext& lc) {
    lc.composite = composite;
    lc.useGlow = true;
    // A white map multiplies by 1 and leaves the world as it was, so the glow alone explains the
    // change from 0.2 to 0.45.
    std::fill(lc.pixels->begin(), lc.pixels->end(), 0xFFFFFFFFu);
    std::fill(lc.glow->begin(), lc.glow->end(), 0x404040FFu);  // +0.25
  });
  renderer->RenderFrame();
  EXPECT_TRUE(PixelIs(*renderer, SX(0), SY(0), Color(0.45f, 0.45f, 0.45f), 0.03f));
  composite = false;
  renderer->RenderFrame();
  // Without compositing neither the map nor the glow reaches the frame, although the pass still
  // filled both.
  EXPECT_TRUE(PixelIs(*renderer, SX(0), SY(0), Color(0.2f, 0.2f, 0.2f)));
}

TEST_F(RenderFrame, LightMapIsSmoothedAcrossItsPixels) {
  Box({0, 0}, {16, 8}, Color(1, 1, 1));
  renderer->SetLightPass([&](LightPassContext& lc) {
    for (int y = 0; y < lc.height; ++y)
      for (int x = 0; x < lc.width; ++x)
        (*lc.pixels)[static_cast<size_t>(y) * lc.width + x] = x < lc.width / 2 ? 0x000000FFu : 0xFFFFFFFFu;
  });
  renderer->RenderFrame();
  // Linear filtering: a pixel at the boundary between dark and lit is in between.
  Color edge = renderer->ReadPixel(kW / 2, SY(0));
  EXPECT_GT(edge.r, 0.15f);
  EXPECT_LT(edge.r, 0.85f);
}

TEST_F(RenderFrame, ScreenshotRoundTripsThroughPng) {
  Box({0, 0}, {4, 4}, Color(0.8f, 0.4f, 0.2f));
  renderer->RenderFrame();
  std::string path = ::testing::TempDir() + "/render_frame_shot.png";
  ASSERT_TRUE(renderer->SaveScreenshot(path));
  std::string err;
  auto img = Sprite::LoadFile(path, 1, {0.5f, 0.5f}, err);
  ASSERT_TRUE(img) << err;
  EXPECT_EQ(img->width(), kW);
  EXPECT_EQ(img->height(), kH);
  // The image comes back with its rows in frame order, so the same pixel coordinates apply to
  // both.
  EXPECT_TRUE(Near(Sprite::Unpack(img->PixelAt(SX(0), SY(0))), Color(0.8f, 0.4f, 0.2f)));
  EXPECT_TRUE(Near(Sprite::Unpack(img->PixelAt(0, 0)), kBg));
  std::remove(path.c_str());

  CapturingLogSink sink;
  // The directory does not exist, so the write must fail with a false result and an error that
  // names the path.
  EXPECT_FALSE(renderer->SaveScreenshot("/nonexistent-dir/x/shot.png"));
  bool named = false;
  for (auto& l : sink.lines())
    named |= l.level == LogLevel::Error && l.text.find("cannot write screenshot \"/nonexistent-dir/x/shot.png\"") == 0;
  EXPECT_TRUE(named);
}

TEST_F(RenderFrame, OffscreenRenderersAreCulled) {
  Box({0, 0}, {1, 1}, Color(1, 0, 0));
  // The view reaches about 8.9 units to each side, so the box at x = 100 is far outside and counts
  // as culled, not drawn.
  Box({100, 0}, {1, 1}, Color(1, 0, 0));
  renderer->RenderFrame();
  EXPECT_EQ(renderer->stats().drawn, 1);
  EXPECT_EQ(renderer->stats().culled, 1);
}

TEST_F(RenderFrame, UnknownSpriteWarnsOnceAndDrawsNothing) {
  CapturingLogSink sink;
  auto* s = Square({0, 0}, 2, Color(1, 1, 1));
  // Replaces the helper's sprite name before the first frame, so the known sprite is never drawn.
  s->sprite = "NoSuchSprite";
  renderer->RenderFrame();
  renderer->RenderFrame();
  // Two frames were rendered, yet the warning must not be repeated for the second.
  EXPECT_EQ(sink.Count("SpriteRenderer on \"Square\": unknown sprite \"NoSuchSprite\""), 1);
  EXPECT_TRUE(PixelIs(*renderer, SX(0), SY(0), kBg));
}

TEST_F(RenderFrame, Draw2DShapesInAnOverlay) {
  // Overlays draw in frame pixels from the top left, not in world units.
  renderer->AddOverlayPass(0, [](Draw2D& d) {
    d.FillRoundedRect({10, 10, 100, 60}, 12, Color(1, 1, 1));
    d.FillCircle({200, 90}, 20, Color(1, 0, 0));
    // The clip keeps columns 250 to 269 of a rectangle that starts at 240, so the probes at 245
    // and 275 are inside the rectangle but cut off.
    d.PushClip({250, 0, 20, 180});
    d.FillRect({240, 0, 80, 180}, Color(0, 1, 0));
    d.PopClip();
  });
  renderer->RenderFrame();
  EXPECT_TRUE(PixelIs(*renderer, 60, 40, Color(1, 1, 1)));
  EXPECT_TRUE(PixelIs(*renderer, 11, 11, kBg, 0.1f));  // the rounded corner is cut
  EXPECT_TRUE(PixelIs(*renderer, 60, 11, Color(1, 1, 1)));
  EXPECT_TRUE(PixelIs(*renderer, 200, 90, Color(1, 0, 0)));
  // 17 pixels both ways is 24 from the centre: inside the circle's bounding square but beyond its
  // radius of 20.
  EXPECT_TRUE(PixelIs(*renderer, 200 + 17, 90 - 17, kBg, 0.1f));
  EXPECT_TRUE(PixelIs(*renderer, 255, 90, Color(0, 1, 0)));
  EXPECT_TRUE(PixelIs(*renderer, 245, 90, kBg));
  EXPECT_TRUE(PixelIs(*renderer, 275, 90, kBg));
}

// Slanted lines and polygons are drawn in clip pieces to spare SDL their bounding boxes,
// opaque ones unblended: the frame must be the one SDL draws whole and blended, blended or
// opaque, in and out of a clip, with lines reaching past the frame's edges and rectangles
// (drawn another way) among them.
TEST_F(RenderFrame, SlantedShapesDrawnInPiecesGiveTheFrameDrawnWhole) {
  Box({0, 0}, {6, 4}, Color(0.6f, 0.3f, 0.2f));
  renderer->AddOverlayPass(0, [](Draw2D& d) {
    for (int i = 0; i < 6; ++i) {
      const float k = static_cast<float>(i);
      // The lines begin left of the frame or near its edge, grow thicker with k, and alternate
      // between see-through and opaque so that both ways of drawing are covered.
      d.DrawLine({-30 + 11.3f * k, 170.4f - 3.1f * k}, {340 - 7.7f * k, 12.6f + 9.2f * k},
                 Color(0.9f, 0.8f - 0.1f * k, 0.3f + 0.1f * k, i % 2 ? 1.0f : 0.55f), 2.5f + 0.7f * k);
    }
    d.DrawPolyline({{5.5f, 20.2f}, {90.3f, 60.8f}, {170.1f, 40.4f}, {310.7f, 150.9f}}, {3, 6, 2, 4},
                   {Color(0.2f, 1, 1, 0.8f), Color(1, 0.2f, 1, 0.6f)});
    d.FillRect({100, 100, 60, 30}, Color(0.1f, 0.9f, 0.2f, 0.7f));
    d.PushClip({40, 30, 200, 110});
    // A polygon with an inward corner, reaching past the clip on several sides, so clip pieces
    // must be combined with the caller's own clip.
    d.FillPolygon({{20.3f, 160.1f}, {150.6f, 5.2f}, {300.2f, 170.7f}, {150.4f, 120.3f}}, Color(0.3f, 0.4f, 1, 0.5f));
    d.DrawLine({0, 0}, {320, 180}, Color(1, 1, 1, 0.9f), 3.3f);
    d.PopClip();
  });
  std::vector<uint32_t> frames[2];
  int pieces[2] = {0, 0};
  for (int split = 0; split < 2; ++split) {
    // Round 0 draws the shapes whole and round 1 in pieces. The overlay stays registered, so both
    // rounds run the same drawing code.
    renderer->impl()->geometryShortcuts = split == 1;
    // The counter keeps running from frame to frame, so the difference is what this frame added.
    const int before = renderer->impl()->splitPieces;
    renderer->RenderFrame();
    pieces[split] = renderer->impl()->splitPieces - before;
    ASSERT_TRUE(renderer->ReadPixels(frames[split]));
  }
  EXPECT_EQ(pieces[0], 0);
  EXPECT_GT(pieces[1], 20);  // the long lines were drawn in pieces
  size_t differing = 0, drawn = 0;
  // The top left corner is touched by none of the shapes and stands for the background.
  const uint32_t bg = frames[0][0];
  for (size_t i = 0; i < frames[0].size(); ++i) {
    differing += frames[0][i] != frames[1][i];
    drawn += frames[0][i] != bg;
  }
  EXPECT_EQ(differing, 0u);
  // Two empty frames would also be equal, so at least a fifth of the pixels must have been drawn
  // on.
  EXPECT_GT(drawn, frames[0].size() / 5);
}

// See-through rectangles are blended by our own code: over stripes of many colours they
// must give SDL's own blended fill pixel for pixel, fractional and negative corners, thin
// sizes, frame edges and a clip included.
TEST_F(RenderFrame, SeeThroughRectanglesGiveSDLsOwnBlendedFill) {
  // The rows cover fractional corners, overhang at the top left and at the bottom right, a width
  // and a height below one pixel, and a clipped rectangle.
  const struct {
    Rect r;
    Color c;
    bool clipped;
  } rects[] = {
      {{10.7f, 5.2f, 120.6f, 40.9f}, Color(0.9f, 0.2f, 0.4f, 0.5f), false},
      {{-20.4f, -7.8f, 60.3f, 50.5f}, Color(0.1f, 0.8f, 0.3f, 0.3f), false},
      {{300.5f, 150.5f, 80, 80}, Color(0.5f, 0.5f, 1, 0.8f), false},
      {{40.2f, 60.9f, 0.4f, 90.2f}, Color(1, 1, 1, 0.6f), false},
      {{50, 120.6f, 200, 0.3f}, Color(1, 0.9f, 0.1f, 0.05f), false},
      {{30.5f, 30.5f, 260, 120}, Color(0.3f, 0.2f, 0.9f, 0.7f), true},
  };
  std::vector<uint32_t> frames[2];
  // Round 0 fills with Draw2D and round 1 calls SDL directly, over the same stripes and with the
  // same clip.
  for (int sdl = 0; sdl < 2; ++sdl) {
    const int id = renderer->AddOverlayPass(0, [&](Draw2D& d) {
      // Sixteen opaque stripes of 20 pixels fill the 320 columns, so the blending meets many
      // different colours underneath.
      for (int i = 0; i < 16; ++i)
        d.FillRect({i * 20.0f, 0, 20, 180}, Color(0.06f * i, 1 - 0.05f * i, (i % 3) * 0.4f, 1));
      for (const auto& q : rects) {
        if (q.clipped) d.PushClip({70, 40, 150, 90});
        if (sdl) {
          // SDL fills with the colour and blend mode currently set on its renderer, so both have
          // to be set before the raw call.
          d.impl()->SetColor(q.c, SDL_BLENDMODE_BLEND);
          SDL_FRect f{q.r.x, q.r.y, q.r.w, q.r.h};
          SDL_RenderFillRectF(d.impl()->r, &f);
        } else {
          d.FillRect(q.r, q.c);
        }
        if (q.clipped) d.PopClip();
      }
    });
    renderer->RenderFrame();
    ASSERT_TRUE(renderer->ReadPixels(frames[sdl]));
    // Without this the second round would draw the first round's overlay as well, and the frames
    // could not be compared.
    renderer->RemoveOverlayPass(id);
  }
  size_t differing = 0;
  for (size_t i = 0; i < frames[0].size(); ++i) differing += frames[0][i] != frames[1][i];
  EXPECT_EQ(differing, 0u);
  // The rectangles were blended: their pixels are neither the stripes nor the fill colour.
  EXPECT_FALSE(PixelIs(*renderer, 5, 5, Color(0, 1, 0)));
  EXPECT_FALSE(PixelIs(*renderer, 100, 80, Color(0.3f, 0.2f, 0.9f), 0.05f));
}

TEST(RenderScene, ComponentsLoadFromSceneData) {
  const char* text = R"({
    "objects": [
      {"id": "cam", "name": "Cam", "tag": "MainCamera", "components": [
        {"type": "Camera", "orthographicSize": 3, "backgroundColor": "#102030"}]},
      {"id": "s", "name": "S", "components": [
        {"type": "SpriteRenderer", "sprite": "Circle", "color": "#ff8000", "sortingOrder": 4, "flipX": true,
         "drawMode": "Sliced", "size": [2, 1]}]},
      {"id": "m", "name": "M", "components": [
        {"type": "MeshRenderer", "shape": "Polygon", "polygon": [[0,0],[1,0],[0,1]]},
        {"type": "LineRenderer", "positions": [[0,0,0],[1,1,0]], "width": 0.2},
        {"type": "TextLabel", "text": "你好", "alignment": "Left"}]}
    ]})";
  Scene scene;
  // The second argument is a label for the source of the text; the scene itself comes from the
  // string.
  auto res = LoadSceneText(text, "inline.json", scene);
  ASSERT_TRUE(res.ok()) << res.Report();
  // Found through the tag in the data, which shows that tags are loaded along with the components.
  Camera* c = Camera::main(scene);
  ASSERT_TRUE(c);
  EXPECT_FLOAT_EQ(c->orthographicSize, 3);
  auto* s = scene.Find("S")->GetComponent<SpriteRenderer>();
  EXPECT_EQ(s->sprite, "Circle");
  EXPECT_EQ(s->sortingOrder, 4);
  EXPECT_TRUE(s->flipX);
  EXPECT_EQ(s->drawMode, SpriteDrawMode::Sliced);
  auto* m = scene.Find("M")->GetComponent<MeshRenderer>();
  EXPECT_EQ(m->shape, MeshShape::Polygon);
  EXPECT_EQ(m->polygon.size(), 3u);
  EXPECT_EQ(scene.Find("M")->GetComponent<TextLabel>()->alignment, TextAlign::Left);

  // A separate scene for the failing load. An unknown drawMode has to be an error whose report
  // names the field, not a silent fall back to a default.
  Scene bad;
  auto r2 = LoadSceneText(R"({"objects": [{"id": "a", "name": "A", "components": [
      {"type": "SpriteRenderer", "drawMode": "Stretchy"}]}]})", "bad.json", bad);
  EXPECT_FALSE(r2.ok());
  EXPECT_NE(r2.Report().find("drawMode"), std::string::npos) << r2.Report();
}

}  // namespace
}  // namespace bw
