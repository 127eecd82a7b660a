/*
 * Builds the animation set by drawing each pose state's frames and then adding aliases that reuse
 * a finished state under another name. A static object registers Build with the animation library
 * before main runs, and the library calls it when the set is needed. Build counts its own runs, so
 * BuildCount shows whether the frames were made more than once.
 */
#include "character/character_art.h"

#include <atomic>
#include <mutex>

#include "character/character_poses.h"
#include "platform/render/render_sprite.h"
#include "platform/render/sprite_anim.h"

namespace bw {

namespace {
std::atomic<int> g_BuildCount{0};
}  // namespace

SpriteAnimationSet CharacterArt::Build() {
  using namespace character_art;
  g_BuildCount.fetch_add(1);
  SpriteAnimationSet set;
  set.defaultState = "Idle";
  for (const PoseState& d : PoseStates()) {
    SpriteAnimationState st;
    st.name = d.name;
    st.frameRate = d.fps;
    st.loop = d.loop;
    for (int i = 0; i < d.frames; ++i) {
      auto sprite = FigureSprite(d.pose(i, d.frames));
      sprite->name = std::string("Character ") + d.name + " " + std::to_string(i);
      st.frameSprites.push_back(std::move(sprite));
    }
    set.states.push_back(std::move(st));
  }
  for (const PoseAlias& a : PoseAliases()) {
    // The lookup runs on the set as built so far, so an alias can also name an alias listed before
    // it; an unknown name is skipped.
    const SpriteAnimationState* of = set.Find(a.of);
    if (!of) continue;
    // Copied before the push_back below, which may reallocate the states and leave `of` dangling.
    SpriteAnimationState st = *of;
    st.name = a.name;
    // A rate of 0 or less keeps the source state's frame rate.
    if (a.fps > 0) st.frameRate = a.fps;
    set.states.push_back(std::move(st));
  }
  return set;
}

const std::vector<std::string>& CharacterArt::StateNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const character_art::PoseState& d : character_art::PoseStates()) n.emplace_back(d.name);
    for (const character_art::PoseAlias& a : character_art::PoseAliases()) n.emplace_back(a.name);
    return n;
  }();
  return names;
}

int CharacterArt::BuildCount() { return g_BuildCount.load(); }

void CharacterArt::Register() {
  static std::once_flag once;
  std::call_once(once, [] { SpriteAnimationLibrary::RegisterGenerator(kSetName, &CharacterArt::Build); });
}

namespace {
// The shipped character's player names the set in scene data; it must exist before any
// scene loads.
struct Registrar {
  Registrar() { CharacterArt::Register(); }
} g_Registrar;
}  // namespace

}  // namespace bw
