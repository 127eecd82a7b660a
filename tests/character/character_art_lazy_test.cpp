// The character's frames are painted when first read, not when the set is built: a
// headless run never pays for them, and what is painted is the same drawing.
#include <gtest/gtest.h>

#include "character/character_art.h"
#include "character/character_art_canvas.h"
#include "character/character_poses.h"
#include "platform/render/render_sprite.h"
#include "platform/render/sprite_anim.h"

namespace bw {
namespace {

TEST(CharacterArtLazy, FramesArePaintedOnFirstReadAsTheDrawingItself) {
  const SpriteAnimationSet set = CharacterArt::Build();
  ASSERT_FALSE(set.states.empty());
  const auto& first = set.states.front().frameSprites;
  ASSERT_FALSE(first.empty());
  for (const auto& st : set.states)
    for (const auto& sp : st.frameSprites) {
      EXPECT_FALSE(sp->painted()) << sp->name << " painted before anything read it";
      EXPECT_GT(sp->width(), 0);
      EXPECT_GT(sp->height(), 0);
    }
  // Size, pivot, scale and filtering are known unpainted and match the drawing.
  const character_art::PoseState& d = character_art::PoseStates().front();
  const auto drawn = character_art::DrawFigure(d.pose(0, d.frames));
  const Sprite& lazy = *first.front();
  EXPECT_EQ(lazy.width(), drawn->width());
  EXPECT_EQ(lazy.height(), drawn->height());
  EXPECT_EQ(lazy.pivot().x, drawn->pivot().x);
  EXPECT_EQ(lazy.pivot().y, drawn->pivot().y);
  EXPECT_EQ(lazy.pixelsPerUnit(), drawn->pixelsPerUnit());
  EXPECT_EQ(lazy.linearFilter, drawn->linearFilter);
  EXPECT_EQ(lazy.pixels(), drawn->pixels());
  EXPECT_TRUE(lazy.painted());
  EXPECT_FALSE(first.back()->painted() && first.size() > 1) << "reading one frame paints only that one";
}

TEST(CharacterArtLazy, PixelsSetBeforePaintingReplaceThePainting) {
  int painted = 0;
  auto s = Sprite::Painted(2, 1, 100, {0.5f, 0.5f}, [&painted] {
    ++painted;
    return std::vector<uint32_t>{1, 2};
  });
  s->SetPixels(1, 1, {7});
  EXPECT_EQ(s->pixels(), std::vector<uint32_t>{7});
  EXPECT_EQ(painted, 0);
  // A painter that gives too few pixels is padded with transparency.
  auto shortOne = Sprite::Painted(2, 2, 100, {0.5f, 0.5f}, [] { return std::vector<uint32_t>{5}; });
  EXPECT_EQ(shortOne->pixels(), (std::vector<uint32_t>{5, 0, 0, 0}));
  EXPECT_EQ(shortOne->PixelAt(0, 0), 5u);
}

}  // namespace
}  // namespace bw
