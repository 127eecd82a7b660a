// The words written into the shipped levels read clearly: no hint sign runs into a wall,
// over a climbable wall or a platform anywhere on its way, over a ladder, a net or a flower,
// over the character where it starts, or into another sign or the E prompts of doors and
// portals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "level_objects/climb/ladder.h"
#include "level_objects/climb/net.h"
#include "level_objects/movers/movers.h"
#include "platform/physics/physics3d.h"
#include "light/flower.h"
#include "platform/physics/physics2d.h"
#include "platform/render/text.h"
#include "scenario_util.h"

namespace bw {
namespace {

struct Box {
  std::string what;
  const Transform* frame;  // the level, or the turned section the box lies in
  float x0, y0, x1, y1;
  bool prompt = false;
  bool Overlaps(const Box& o) const {
    return frame == o.frame && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
  }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << b.what << " (" << b.x0 << ".." << b.x1 << ", " << b.y0 << ".." << b.y1 << ")";
}

// Room kept clear around a sign's words.
constexpr float kClearance = 0.12f;
// A flower in full bloom, about its position: the stem from its foot, the head above.
constexpr float kBloomHalfWidth = 0.6f, kBloomFoot = -0.45f, kBloomTop = 1.15f;
// The character standing, about its capsule's centre (where a start point puts it).
constexpr float kBodyHalfWidth = 0.5f, kBodyFoot = -1.25f, kBodyTop = 1.2f;

// A level's faces turn as a whole: boxes are compared in the frame of the turned section
// (or the level) that holds them, where the map drew them.
const Transform* FrameOf(const Transform& t, const Transform& level) {
  for (const Transform* p = &t; p && p != &level; p = p->parent())
    if (p->gameObject().name() == "Turned Section") return p;
  return &level;
}

Box BoxAt(std::string what, const Transform& t, const Transform& level, Vec2 centre, Vec2 half) {
  const Transform* frame = FrameOf(t, level);
  Vec3 c = frame->InverseTransformPoint(t.TransformPoint(Vec3(centre.x, centre.y, 0)));
  return {std::move(what), frame, c.x - half.x, c.y - half.y, c.x + half.x, c.y + half.y};
}

// Where an object on a path mover goes: its box at the start and at every node.
std::vector<Vec3> Travel(const GameObject& o, const Transform& level) {
  std::vector<Vec3> at{Vec3()};
  for (const Transform* p = &o.transform(); p && p != &level; p = p->parent())
    if (auto* mover = p->gameObject().GetComponent<RunnerDemoPathMover>()) {
      for (const auto& n : mover->m_Nodes) at.push_back(n.m_Position);
      break;
    }
  return at;
}

struct LevelWords {
  std::vector<Box> signs, obstacles;
};

LevelWords Collect(InSceneLevel& level) {
  LevelWords w;
  const Transform& root = level.transform();
  for (TextLabel* t : level.gameObject().GetComponentsInChildren<TextLabel>(true)) {
    if (t->text.empty()) continue;
    const Vec2 m = MeasureText(t->text, 32) * (t->size / 32.0f) * std::fabs(t->transform().lossyScale().y);
    // Left- or right-aligned words run from the pivot; centred ones about it.
    const float cx = t->alignment == TextAlign::Left ? m.x / 2 : t->alignment == TextAlign::Right ? -m.x / 2 : 0;
    const float cy = t->verticalAlignment == TextVAlign::Top ? -m.y / 2
                     : t->verticalAlignment == TextVAlign::Bottom ? m.y / 2 : 0;
    w.signs.push_back(BoxAt("\"" + t->text + "\"", t->transform(), root, {cx, cy},
                            {m.x / 2 + kClearance, m.y / 2 + kClearance}));
    w.signs.back().prompt = t->gameObject().name() != "Hint";
  }
  for (BoxCollider2D* c : level.gameObject().GetComponentsInChildren<BoxCollider2D>(true)) {
    if (c->isTrigger) continue;
    const Vec3 s = c->transform().lossyScale();
    const Vec2 half{c->size.x * std::fabs(s.x) / 2, c->size.y * std::fabs(s.y) / 2};
    for (Vec3 d : Travel(c->gameObject(), root))
      w.obstacles.push_back(BoxAt(c->gameObject().name(), c->transform(), root, c->offset + d.xy(), half));
  }
  // The ladders and nets are no walls, but words over their rungs and mesh are hard to read;
  // so are words over the moving scenery, whose boxes are only 3D.
  for (BoxCollider* c : level.gameObject().GetComponentsInChildren<BoxCollider>(true)) {
    const GameObject& o = c->gameObject();
    const bool climbable = o.GetComponent<Ladder>() || o.GetComponent<Net>();
    if (c->isTrigger ? !climbable : o.GetComponent<BoxCollider2D>() != nullptr) continue;
    const Vec3 s = c->transform().lossyScale();
    const Vec2 half{c->size.x * std::fabs(s.x) / 2, c->size.y * std::fabs(s.y) / 2};
    for (Vec3 d : Travel(o, root))
      w.obstacles.push_back(BoxAt(o.name(), c->transform(), root, c->center.xy() + d.xy(), half));
  }
  // The character where each try of the level begins: its feet, its head and its sprout.
  if (const Transform* start = level.m_StartPoint.get())
    w.obstacles.push_back(BoxAt("the character at the start", *start, root, {0, (kBodyTop - kBodyFoot) / 2 + kBodyFoot},
                                {kBodyHalfWidth, (kBodyTop - kBodyFoot) / 2}));
  for (Flower* f : level.gameObject().GetComponentsInChildren<Flower>(true))
    w.obstacles.push_back(BoxAt("a flower", f->transform(), root, {0, (kBloomFoot + kBloomTop) / 2},
                                {kBloomHalfWidth, (kBloomTop - kBloomFoot) / 2}));
  return w;
}

TEST(LevelSigns, EverySignOfEveryShippedLevelReadsOverOpenSpace) {
  RunOptions o = test::HeadlessRun();
  Session s;
  std::string err;
  ASSERT_TRUE(s.Open(o, err)) << err;
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  ASSERT_NE(lm, nullptr);
  int signs = 0;
  for (const Ref<InSceneLevel>& level : lm->m_Levels) {
    ASSERT_TRUE(level);
    SCOPED_TRACE(level->gameObject().name());
    const LevelWords w = Collect(*level);
    signs += static_cast<int>(w.signs.size());
    for (size_t i = 0; i < w.signs.size(); ++i) {
      if (w.signs[i].prompt) continue;  // a prompt is written on the thing it names (a door)
      for (const Box& b : w.obstacles)
        EXPECT_FALSE(w.signs[i].Overlaps(b)) << w.signs[i] << " runs into " << b;
      for (size_t j = i + 1; j < w.signs.size(); ++j)
        EXPECT_FALSE(w.signs[i].Overlaps(w.signs[j])) << w.signs[i] << " runs into " << w.signs[j];
    }
  }
  EXPECT_GE(signs, 30) << "the levels' signs were found";
}

}  // namespace
}  // namespace bw
