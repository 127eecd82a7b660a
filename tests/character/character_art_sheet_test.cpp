// The character's frames laid out on a dark stage and drawn by the software renderer, at
// the game's own scale and close up. The PNGs land in $TMPDIR/bloomwick-character-art for
// a person to look at; the checks read pixels back.
#include <gtest/gtest.h>

#include <filesystem>

#include "character/character_art.h"
#include "platform/render/camera.h"
#include "platform/render/render.h"
#include "platform/render/render_components.h"
#include "platform/render/sprite_anim.h"
#include "platform/render/text.h"

namespace bw {
namespace {

float Luma(Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

struct Cell {
  std::string state;
  float time;  // seconds into the state
  Vec2 feet;   // world position of the feet
};

struct Sheet {
  Scene scene;
  Renderer* renderer = nullptr;
  Camera* camera = nullptr;

  Sheet(int w, int h, float orthoSize) {
    renderer = &Renderer::CreateSoftware(scene, w, h);
    GameObject* cam = scene.CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->transform().SetPosition({0, 0, -10});
    camera = cam->AddComponent<Camera>();
    camera->orthographicSize = orthoSize;
    camera->backgroundColor = Color(0.02f, 0.024f, 0.045f, 1);  // the game's dark world
  }

  void Add(const Cell& c) {
    GameObject* o = scene.CreateObject("Character " + c.state);
    o->transform().SetPosition({c.feet.x, c.feet.y, 0});
    o->AddComponent<SpriteRenderer>();
    auto* player = o->AddComponent<SpriteAnimationPlayer>();
    player->animationSet = CharacterArt::kSetName;
    player->defaultState = c.state;
    GameObject* label = scene.CreateObject("Label " + c.state);
    label->transform().SetPosition({c.feet.x, c.feet.y - 0.35f, 0});
    auto* text = label->AddComponent<TextLabel>();
    text->text = c.state;
    text->size = 0.3f;
    text->color = Color(0.75f, 0.78f, 0.9f, 1);
    scene.RunFrame(0);
    player->Play(c.state, true);
    player->Advance(c.time);
  }

  std::string Save(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / "bloomwick-character-art";
    std::filesystem::create_directories(dir);
    std::string p = (dir / (name + ".png")).string();
    EXPECT_TRUE(renderer->SaveScreenshot(p));
    return p;
  }

  // Brightest pixel in a small square around a world point.
  float BrightestNear(Vec2 world, int radius) {
    Vec3 s = camera->WorldToScreenPoint({world.x, world.y, 0});
    int cx = static_cast<int>(s.x), cy = camera->pixelHeight() - 1 - static_cast<int>(s.y);
    float best = 0;
    for (int y = cy - radius; y <= cy + radius; ++y)
      for (int x = cx - radius; x <= cx + radius; ++x)
        if (x >= 0 && y >= 0 && x < camera->pixelWidth() && y < camera->pixelHeight())
          best = std::max(best, Luma(renderer->ReadPixel(x, y)));
    return best;
  }
};

TEST(CharacterArtSheet, EveryStateDrawsABrightCharacterOnTheDarkWorld) {
  // The game's camera: 16 units of height on a 1280 x 720 screen.
  Sheet sheet(1280, 720, 8);
  const auto& names = CharacterArt::StateNames();
  std::vector<Cell> cells;
  const int columns = 10;
  for (size_t i = 0; i < names.size(); ++i) {
    int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
    cells.push_back({names[i], 0.25f, {-12.6f + col * 2.8f, 4.4f - row * 3.9f}});
  }
  ASSERT_LE(cells.size(), 40u) << "the sheet has room for 40 states";
  for (const Cell& c : cells) sheet.Add(c);
  sheet.renderer->RenderFrame();
  sheet.Save("states");
  const float background = Luma(sheet.renderer->ReadPixel(2, 2));
  for (const Cell& c : cells) {
    // Some part of the pale body shows within a unit of the feet, whatever the pose.
    EXPECT_GT(sheet.BrightestNear(c.feet + Vec2(0, 1.0f), 30), 0.6f) << c.state;
    // Nothing is drawn two units beside it (the frames have clear borders).
    EXPECT_LT(sheet.BrightestNear(c.feet + Vec2(1.35f, 1.0f), 2), background + 0.05f) << c.state;
  }
}

TEST(CharacterArtSheet, CloseUpsOfEveryState) {
  // Twice the game's scale, twelve states a picture.
  const auto& names = CharacterArt::StateNames();
  for (size_t first = 0, page = 1; first < names.size(); first += 12, ++page) {
    Sheet sheet(1280, 720, 4);
    std::vector<Cell> cells;
    for (size_t i = first; i < std::min(names.size(), first + 12); ++i) {
      int k = static_cast<int>(i - first);
      cells.push_back({names[i], 0.3f, {-5.9f + (k % 6) * 2.35f, 0.35f - (k / 6) * 3.85f}});
    }
    for (const Cell& c : cells) sheet.Add(c);
    sheet.renderer->RenderFrame();
    sheet.Save("closeup_" + std::to_string(page));
    for (const Cell& c : cells) EXPECT_GT(sheet.BrightestNear(c.feet + Vec2(0, 1.0f), 60), 0.6f) << c.state;
  }
}

TEST(CharacterArtSheet, TheRunCycleMovesTheFeet) {
  Sheet a(320, 320, 1.5f), b(320, 320, 1.5f);
  a.Add({"Run", 0.0f, {0, -1.2f}});
  b.Add({"Run", 2.0f / 14, {0, -1.2f}});  // a quarter of the cycle later
  a.renderer->RenderFrame();
  b.renderer->RenderFrame();
  // The lower part of the picture (the legs) changes; the head stays put.
  auto differing = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 60; x < 260; ++x)
        if (std::fabs(Luma(a.renderer->ReadPixel(x, y)) - Luma(b.renderer->ReadPixel(x, y))) > 0.25f) ++n;
    return n;
  };
  EXPECT_GT(differing(250, 300), 150);
}

}  // namespace
}  // namespace bw
