// The light map composited by the software renderer: a lit flower, the same flower in a
// wall's shadow, and the unlit fallback. Set BW_SHOT_DIR to keep the PNGs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "light_test_util.h"
#include "platform/render/camera.h"
#include "platform/render/render.h"
#include "platform/render/render_components.h"

using namespace bw;
using namespace bw::test;

namespace {

struct Stage {
  Scene s;
  Light2D* heart = nullptr;
  GameObject* wall = nullptr;
  Renderer* r = nullptr;
  Stage() {
    AddWallLayer(s);
    Build b(s);
    LitCamera(b);
    // A pale backdrop so light and shade show clearly.
    auto* back = b.Obj("Backdrop", {0, 0, 5})->AddComponent<MeshRenderer>();
    back->size = {20, 10, 1};
    back->color = {0.6f, 0.6f, 0.65f, 1};
    back->highlight = 0;
    back->shade = 0;
    back->sortingOrder = -10;
    GameObject* flower = b.Obj("Flower", {2, -0.5f, 0});
    auto* head = b.Obj("Circle", {0, 0.4f, 0}, &flower->transform())->AddComponent<SpriteRenderer>();
    head->sprite = "FlowerBloom";
    head->transform().SetLocalScale({0.6f, 0.6f, 1});
    b.Obj("Stem", {0, -0.5f, 0}, &flower->transform())->AddComponent<SpriteRenderer>()->sprite = "FlowerStem";
    wall = b.Obj("Wall", {0.5f, -0.5f, 0});
    wall->SetLayer(kWallLayer);
    wall->AddComponent<BoxCollider2D>()->size = {0.3f, 2};
    wall->AddComponent<MeshRenderer>()->size = {0.3f, 2, 1};
    heart = PointLight(b, "Heart", {-2, -0.5f}, 6, 1.2f, LayerMask(s.LayerMask({"PlayerWall"})), {1, 0.9f, 0.75f, 1});
    b.Done();
    r = &Renderer::CreateSoftware(s, 320, 180);
    LightMap2D::InstallInto(s);
    s.RunFrame(1.0f / 60.0f);
  }
  float LumAt(Vec2 world) {
    Camera* cam = Camera::main(s);
    Vec3 p = cam->WorldToScreenPoint({world.x, world.y, 0});
    Color c = r->ReadPixel(static_cast<int>(p.x), r->height() - 1 - static_cast<int>(p.y));
    return (c.r + c.g + c.b) / 3;
  }
  void Shot(const char* name) {
    if (const char* dir = std::getenv("BW_SHOT_DIR")) r->SaveScreenshot(std::string(dir) + "/" + name);
  }
};

}  // namespace

TEST(LightRender, AWallShadowsTheFlowerUntilTheLightFindsTheAngle) {
  Stage st;
  st.r->RenderFrame();
  st.Shot("shadowed_flower.png");
  float shadowedFlower = st.LumAt({2, -0.1f});
  float openBackdrop = st.LumAt({-2, 1.5f});
  float farCorner = st.LumAt({-5, 2.8f});
  EXPECT_LT(shadowedFlower, 0.08f);
  EXPECT_GT(openBackdrop, 0.3f);
  EXPECT_LT(farCorner, openBackdrop);  // the pool fades out with distance
  // Over the wall's top: the flower is lit.
  st.heart->transform().SetPosition({-1, 2.2f, 0});
  st.r->RenderFrame();
  st.Shot("lit_flower.png");
  EXPECT_GT(st.LumAt({2, -0.1f}), shadowedFlower + 0.15f);
}

TEST(LightRender, WithoutLightsTheSceneIsDrawnUnlit) {
  Stage st;
  st.heart->SetEnabled(false);
  st.r->RenderFrame();
  // The backdrop keeps its own colour.
  EXPECT_NEAR(st.LumAt({-2, 1.5f}), (0.6f + 0.6f + 0.65f) / 3, 0.05f);
}
