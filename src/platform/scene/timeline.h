// Timelines: authored sequences of signals, object activations and property curves,
// and the player that runs one of them over time (goal animations, the ending).
//
// An asset is scene data: a `TimelineAsset` component whose fields are its tracks. A
// `TimelinePlayer` refers to one asset and plays it on the frame clock.
//
//   {"type": "TimelineAsset", "duration": 3,
//    "signals":     [{"time": 1.5, "target": {"ref": "goal"}, "method": "JumpToNextLevel"}],
//    "activations": [{"target": {"ref": "burst"}, "start": 0.2, "end": 1.0}],
//    "curves":      [{"target": {"ref": "goal"}, "property": "localScale", "curve": [[0, 1], [1, 0.2]]},
//                    {"target": {"ref": "glow"}, "property": "Light2D.intensity", "curve": [[0, 0], [1, 2]]}],
//    "colors":      [{"target": {"ref": "ring"}, "property": "SpriteRenderer.color",
//                     "gradient": {"colors": [[0, "#ffffff"], [1, "#ffd080"]]}}]}
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/core.h"
#include "platform/base/curves.h"

namespace bw {

template <class T>
class RecordBuilder;

// Calls the named parameterless operation (`Component::Invoke`) on the target object when
// playback passes `time`. With `component` set only that component type is asked;
// otherwise each component of the object is asked in order until one accepts.
struct TimelineSignal {
  float time = 0;
  Ref<GameObject> target;
  std::string component;
  std::string method;
  static void Describe(RecordBuilder<TimelineSignal>& t);
};

// The target is active while start <= time < end and inactive outside.
struct TimelineActivation {
  Ref<GameObject> target;
  float start = 0;
  float end = 0;
  static void Describe(RecordBuilder<TimelineActivation>& t);
};

// A float property driven by a curve of the timeline's time.
// Transform properties: "localPosition.x|y|z", "localScale" (uniform), "localScale.x|y|z",
// "localEulerAngles.x|y|z". Any component's float field: "Type.field" (e.g. "Light2D.range"),
// or one channel of a colour field: "SpriteRenderer.color.a".
struct TimelineCurve {
  Ref<GameObject> target;
  std::string property;
  AnimationCurve curve;
  static void Describe(RecordBuilder<TimelineCurve>& t);
};

// A colour field driven by a gradient over the normalised time (time / duration).
// `property` names "Type.field" of a colour field (e.g. "SpriteRenderer.color").
struct TimelineColor {
  Ref<GameObject> target;
  std::string property;
  Gradient gradient;
  static void Describe(RecordBuilder<TimelineColor>& t);
};

class TimelineAsset : public Component {
 public:
  float duration = 1;
  std::vector<TimelineSignal> signals;
  std::vector<TimelineActivation> activations;
  std::vector<TimelineCurve> curves;
  std::vector<TimelineColor> colors;

  // Applies every activation, curve and colour track at `time` (no signals).
  void ApplyPose(float time) const;
  // Calls the signals with from < time <= to (from <= time with `includeFrom`), in time
  // order (ties keep authoring order). `stillCurrent` is asked after each call; the walk
  // stops once it says no (a signal restarted or stopped the player).
  void FireSignals(double from, double to, bool includeFrom, const std::function<bool()>& stillCurrent) const;
  // Logs problems of the asset's tracks once (unknown properties, missing targets).
  bool Validate(std::string* report = nullptr) const;

  // The operation a signal would run; false (and a warning) when nobody accepts it.
  static bool Send(const TimelineSignal& s);
};

enum class TimelineWrap : int {
  None = 0,  // at the end: stop, time reads 0
  Hold = 1,  // at the end: keep the last pose and keep reading the duration
  Loop = 2,  // start over
};

enum class TimelineClock : int { GameTime = 0, UnscaledGameTime = 1, Manual = 2 };

class TimelinePlayer : public Component {
 public:
  Ref<TimelineAsset> playableAsset;
  bool playOnAwake = false;
  TimelineWrap extrapolationMode = TimelineWrap::None;
  TimelineClock timeUpdateMode = TimelineClock::GameTime;
  float initialTime = 0;

  TimelineAsset* asset() const { return playableAsset.get(); }
  // Replaces the asset; the player stops and time goes back to 0.
  void SetAsset(TimelineAsset* a);
  double time() const { return m_Time; }
  // Moves the playhead without firing signals; the pose follows at the next Evaluate
  // (or the next frame while playing).
  void SetTime(double t);
  double duration() const;
  bool isPlaying() const { return m_Playing; }
  // Starts from the current time; does nothing while already playing. Without an asset
  // nothing happens.
  void Play();
  // Stops; time reads 0. The pose is left as it is.
  void Stop();
  void Pause();
  void Resume();
  // Applies the pose at the current time (no signals).
  void Evaluate();
  // Advances by dt as the frame would (also for Manual mode, driven by code).
  void Advance(double dt);

  // Bumped by every Play, Stop, SetTime and SetAsset, so a signal that restarts the player
  // ends the walk over the signals of the old playhead.
  uint64_t generation() const { return m_Gen; }

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  double m_Time = 0;
  bool m_Playing = false;
  bool m_IncludeFrom = true;  // signals at the playhead itself are still due (fresh start)
  uint64_t m_Gen = 0;
};

}  // namespace bw
