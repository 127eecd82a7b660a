// Measuring and wrapping text, Latin and Chinese.
#include <gtest/gtest.h>

#include "platform/render/text.h"

namespace bw {
namespace {

TEST(RenderText, MeasureGrowsWithLengthSizeAndLines) {
  Vec2 a = MeasureText("Bloom", 20), b = MeasureText("Bloomwick", 20), c = MeasureText("Bloom", 40);
  EXPECT_GT(a.x, 20);
  EXPECT_GT(b.x, a.x);
  EXPECT_NEAR(c.x, 2 * a.x, a.x * 0.15f);
  Vec2 two = MeasureText("Bloom\nwick", 20);
  EXPECT_NEAR(two.y, 2 * a.y, 0.5f);
  EXPECT_LE(two.x, a.x + 0.5f);
  EXPECT_EQ(MeasureText("", 20).x, 0);
  // Chinese through the fallback font: about one em per character.
  Vec2 zh = MeasureText("你好世界", 20);
  EXPECT_GT(zh.x, 60);
  EXPECT_LT(zh.x, 100);
}

TEST(RenderText, MalformedUtf8IsMeasuredNotRejected) {
  std::string bad = "ok\xC3";  // truncated sequence at the end
  EXPECT_GT(MeasureText(bad, 20).x, MeasureText("ok", 20).x);
  std::string bad2 = "a\xFF\xFE" "b";
  EXPECT_GT(MeasureText(bad2, 20).x, MeasureText("ab", 20).x);
}

TEST(RenderText, WrapBreaksAtSpacesAndBetweenChineseCharacters) {
  float w = MeasureText("Find the", 20).x + 1;
  auto lines = WrapText("Find the light and let it bloom", 20, w);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Find the");
  for (auto& l : lines) {
    EXPECT_LE(MeasureText(l, 20).x, w + 0.5f) << l;
    EXPECT_FALSE(!l.empty() && (l.front() == ' ' || l.back() == ' ')) << "[" << l << "]";
  }
  std::string joined;
  for (auto& l : lines) joined += (joined.empty() ? "" : " ") + l;
  EXPECT_EQ(joined, "Find the light and let it bloom");

  float zw = MeasureText("你好", 20).x + 1;
  auto zh = WrapText("你好世界光", 20, zw);
  ASSERT_EQ(zh.size(), 3u);
  EXPECT_EQ(zh[0], "你好");
  EXPECT_EQ(zh[1], "世界");
  EXPECT_EQ(zh[2], "光");

  // Explicit newlines, and a word longer than the box is split rather than overflowing.
  auto nl = WrapText("a\nb", 20, 500);
  ASSERT_EQ(nl.size(), 2u);
  EXPECT_EQ(nl[1], "b");
  auto longWord = WrapText("Supercalifragilistic", 20, MeasureText("Super", 20).x + 1);
  EXPECT_GE(longWord.size(), 3u);
  for (auto& l : longWord) EXPECT_LE(MeasureText(l, 20).x, MeasureText("Super", 20).x + 1.5f) << l;
}

}  // namespace
}  // namespace bw
