// Sprite animation: named states (frame sequences with a frame rate and a loop flag),
// sets of states registered in code by name, and the player component that drives the
// SpriteRenderer on its object.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/core.h"
#include "platform/render/render_sprite.h"

namespace bw {

template <class T>
class RecordBuilder;
class SpriteRenderer;

struct SpriteAnimationState {
  std::string name;
  std::vector<std::string> frames;  // SpriteLibrary names (scene data)
  float frameRate = 12;
  bool loop = true;
  // Frames made in code; used instead of `frames` when not empty.
  std::vector<std::shared_ptr<Sprite>> frameSprites;

  int frameCount() const {
    return static_cast<int>(frameSprites.empty() ? frames.size() : frameSprites.size());
  }
  float duration() const { return frameRate > 0 ? frameCount() / frameRate : 0; }
  static void Describe(RecordBuilder<SpriteAnimationState>& t);
};

struct SpriteAnimationSet {
  std::vector<SpriteAnimationState> states;
  std::string defaultState;  // empty: the first state
  const SpriteAnimationState* Find(std::string_view name) const;
};

// Process-wide animation sets by name ("CharacterAnim", ...), for scene data to select.
class SpriteAnimationLibrary {
 public:
  static void Register(const std::string& name, std::vector<SpriteAnimationState> states,
                       std::string defaultState = "");
  // Built on first use, so art can be registered from static initialisers cheaply.
  static void RegisterGenerator(const std::string& name, std::function<SpriteAnimationSet()> make);
  // Null when unknown.
  static std::shared_ptr<const SpriteAnimationSet> Find(std::string_view name);
  static bool Has(std::string_view name);
};

// Plays states on layer 0 (the only layer). Scene data gives either `animationSet` (a
// library name) or its own `states`; both may be used, own states win on a name clash.
class SpriteAnimationPlayer : public Component {
 public:
  std::string animationSet;
  std::vector<SpriteAnimationState> states;
  std::string defaultState;  // played once before the first frame; empty: the set's default
  float speed = 1;
  bool useUnscaledTime = false;

  // Starts `name` unless it is already the current state.
  void Play(std::string_view name) { Play(name, false); }
  // `restart`: start over even when it is the current state.
  void Play(std::string_view name, bool restart);
  bool HasState(std::string_view name, int layer = 0) const;
  const std::string& currentState() const { return m_Current; }
  // Time in the state over its duration; grows past 1 while a loop repeats
  // (the integer part counts the loops), stays at 1 once a one-shot ended.
  float normalizedTime() const;
  int currentFrame() const { return m_Frame; }
  bool isFinished() const;  // a one-shot state reached its last frame's end
  // The set in use (own states merged over the library set).
  const SpriteAnimationState* FindState(std::string_view name) const;

  void Awake() override;
  void Start() override;
  void Update() override;
  bool Invoke(std::string_view op) override;
  // Advances the current state by dt seconds (the frame update does this).
  void Advance(float dt);

 private:
  void Apply();
  void Resolve();
  SpriteRenderer* target();
  std::shared_ptr<const SpriteAnimationSet> m_Set;
  std::string m_Current;
  std::string m_Missing;  // last unknown state asked for (warned once)
  float m_Time = 0;       // inside the current cycle
  int m_Loops = 0;
  int m_Frame = 0;
  bool m_Resolved = false;
};

}  // namespace bw
