// Timelines: signals fire as playback passes them (and only then), activation and property
// tracks give a pose for any time, and the player's clock follows the wrap rules; time
// reads 0 once an asset without wrap has finished.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/scene/reflect.h"
#include "platform/scene/scene_io.h"
#include "platform/scene/timeline.h"

namespace bw {
namespace {

// Records the named operations a timeline calls, with the player's time at the call.
class TimelineProbe : public Component {
 public:
  float level = 0;
  Color tint = Color::White();
  std::vector<std::string> calls;
  // Only Rewind and Halt go through this reference. Rig fills it in; the scene-file test leaves it
  // unset and gets by because its one signal, SNext, takes the S branch.
  Ref<TimelinePlayer> player;
  // The return value says whether the name was accepted. True ends the matter, while false on the
  // only receiver makes the player warn that nobody took the signal. Accepted names are appended
  // to calls in the order they arrive, which is what the tests compare; refused names leave no
  // record.
  bool Invoke(std::string_view name) override {
    if (name == "Rewind") {
      // What a goal's last signal does: back to rest and play again.
      calls.emplace_back(name);
      // This runs inside the player's own frame, while it is still passing signals, so the player
      // has to cope with its time changing under it. SetTime only moves the playhead; Evaluate
      // applies the pose for time 0.
      player->SetTime(0);
      player->Evaluate();
      return true;
    }
    if (name == "Halt") {
      calls.emplace_back(name);
      player->Stop();
      return true;
    }
    // substr(0, 1) also works on an empty name: it yields an empty view, which differs from "S",
    // so the name is refused.
    if (name.substr(0, 1) != "S") return false;
    calls.emplace_back(name);
    return true;
  }
};
// The names registered here are the ones property tracks use in their paths, such as
// "TimelineProbe.level" or "TimelineProbe.tint.a". Renaming one breaks the tracks that mention it.
BW_COMPONENT(TimelineProbe, 0) {
  t.Field("level", &TimelineProbe::level);
  t.Field("tint", &TimelineProbe::tint);
}

// One object carrying a probe, an asset and a player, already wired together. The members
// initialise in declaration order and each uses an earlier one (scene, then obj, then its
// components), so they must not be reordered.
struct Rig {
  Scene scene;
  GameObject* obj = scene.CreateObject("Goal");
  TimelineProbe* probe = obj->AddComponent<TimelineProbe>();
  TimelineAsset* asset = obj->AddComponent<TimelineAsset>();
  TimelinePlayer* player = obj->AddComponent<TimelinePlayer>();
  Rig() {
    probe->player.Reset(player);
    // With a one second asset, a time in seconds is also the fraction played, and ten default
    // frames of 0.1 s reach the end.
    asset->duration = 1.0f;
    player->SetAsset(asset);
  }
  // Appends the signal without sorting, so a test controls the stored order separately from the
  // times. The target is the Goal object itself, with no component named.
  void Signal(float t, const char* method) {
    TimelineSignal s;
    s.time = t;
    s.target.Reset(obj);
    s.method = method;
    asset->signals.push_back(s);
  }
  void Frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) scene.RunFrame(dt);
  }
};

TEST(Timeline, SignalsFireInTimeOrderAsPlaybackPassesThem) {
  Rig r;
  // Stored out of time order on purpose: the expected calls follow the times, not the order of
  // these lines.
  r.Signal(0.55f, "S2");
  r.Signal(0.0f, "S0");
  r.Signal(0.25f, "S1");
  r.Signal(1.0f, "SEnd");
  r.player->Play();
  r.Frames(3);  // t = 0.3
  // The signal at 0 counts as passed even though playback begins exactly on it. The one at 0.55 is
  // still ahead of 0.3.
  EXPECT_EQ(r.probe->calls, (std::vector<std::string>{"S0", "S1"}));
  EXPECT_NEAR(r.player->time(), 0.3, 1e-6);
  // Eleven frames make 1.1 s, which crosses 0.55 and the end at 1.0. The signal placed exactly on
  // the end still fires before the player stops and its time goes back to 0.
  r.Frames(8);  // past the end
  EXPECT_EQ(r.probe->calls, (std::vector<std::string>{"S0", "S1", "S2", "SEnd"}));
  EXPECT_FALSE(r.player->isPlaying());
  EXPECT_EQ(r.player->time(), 0.0);
}

TEST(Timeline, MovingThePlayheadByCodeNeverFiresSignals) {
  Rig r;
  r.Signal(0.5f, "S");
  // The playhead jumps over 0.5 forwards and then backwards, with a pose applied each time;
  // neither direction may call the probe.
  r.player->SetTime(0.9);
  r.player->Evaluate();
  r.player->SetTime(0);
  r.player->Evaluate();
  r.Frames(2);  // not playing
  EXPECT_TRUE(r.probe->calls.empty());
}

TEST(Timeline, PlayWhilePlayingKeepsTheClockRunning) {
  Rig r;
  r.player->Play();
  r.Frames(4);
  r.player->Play();  // a goal asking again every frame must not restart it
  r.Frames(1);
  // Four frames, a second Play and one more frame give 0.5. Had Play restarted the clock, this
  // would read 0.1.
  EXPECT_NEAR(r.player->time(), 0.5, 1e-6);
}

TEST(Timeline, ASignalThatRewindsThePlayerEndsTheOldWalk) {
  Rig r;
  r.Signal(0.2f, "Rewind");
  r.Signal(0.3f, "SAfter");
  r.player->Play();
  // One long frame crosses both signals; after the rewind the rest belongs to the old
  // playhead and must not run.
  r.Frames(1, 0.5f);
  EXPECT_EQ(r.probe->calls, (std::vector<std::string>{"Rewind"}));
  EXPECT_TRUE(r.player->isPlaying());
  // The 0.3 s left of the long frame after the signal at 0.2 is dropped, not added to the rewound
  // clock.
  EXPECT_EQ(r.player->time(), 0.0);
  // Starting again from 0, this frame crosses 0.2 once more, so a rewind also makes signals
  // already fired ready to fire again. It ends before 0.3, so SAfter is not due.
  r.Frames(1, 0.25f);
  EXPECT_EQ(r.probe->calls, (std::vector<std::string>{"Rewind", "Rewind"}));
}

TEST(Timeline, AStopFromTheLastSignalLeavesTimeAtZero) {
  Rig r;
  // The signal sits on the end, where the player would finish by itself, so Stop arrives from
  // inside the finishing frame. The two frames past the end must not call Halt again.
  r.Signal(1.0f, "Halt");
  r.player->Play();
  r.Frames(12);
  EXPECT_EQ(r.probe->calls, (std::vector<std::string>{"Halt"}));
  EXPECT_FALSE(r.player->isPlaying());
  EXPECT_EQ(r.player->time(), 0.0);
}

TEST(Timeline, WrapModes) {
  struct Case {
    TimelineWrap wrap;
    double timeAfter;  // after 1.3 s of a 1 s asset
    bool playing;
    // Compared below with the number of SStart calls. Loop gets two: one at 0 and one when the
    // second lap begins at 1.0 s.
    int endSignals;
  };
  const Case cases[] = {
      {TimelineWrap::None, 0.0, false, 1},
      {TimelineWrap::Hold, 1.0, true, 1},
      {TimelineWrap::Loop, 0.3, true, 2},  // the start signal runs again on the second lap
  };
  for (const Case& c : cases) {
    Rig r;
    r.player->extrapolationMode = c.wrap;
    r.Signal(0.0f, "SStart");
    r.Signal(1.0f, "SEnd");
    r.player->Play();
    // Thirteen frames of 0.1 s reach 1.3 s. None has finished and reads 0, Hold stays clamped at
    // 1.0 and still counts as playing, and Loop has wrapped to 1.3 - 1 = 0.3.
    r.Frames(13);
    SCOPED_TRACE(static_cast<int>(c.wrap));
    EXPECT_NEAR(r.player->time(), c.timeAfter, 1e-5);
    EXPECT_EQ(r.player->isPlaying(), c.playing);
    int starts = 0;
    for (auto& s : r.probe->calls) starts += s == "SStart";
    EXPECT_EQ(starts, c.endSignals);
  }
}

TEST(Timeline, PoseAtAnyTimeFromActivationAndPropertyTracks) {
  Rig r;
  GameObject* burst = r.scene.CreateObject("Burst");
  TimelineActivation act;
  act.target.Reset(burst);
  // The target is on between these two times and off outside them, so 0.5 finds it active and 0
  // finds it inactive.
  act.start = 0.25f;
  act.end = 0.75f;
  r.asset->activations.push_back(act);

  TimelineCurve scale;
  scale.target.Reset(r.obj);
  scale.property = "localScale";
  // Arguments are time, value, time, value: from 1 at time 0 to 0.5 at time 1, so 0.75 halfway.
  // The path names no axis, so the single value drives x and z alike.
  scale.curve = AnimationCurve::Linear(0, 1, 1, 0.5f);
  r.asset->curves.push_back(scale);
  TimelineCurve height;
  height.target.Reset(r.obj);
  // A path ending in an axis drives that axis alone: 0 to 4 gives 2 at the middle.
  height.property = "localPosition.y";
  height.curve = AnimationCurve::Linear(0, 0, 1, 4);
  r.asset->curves.push_back(height);
  TimelineCurve level;
  level.target.Reset(r.obj);
  level.property = "TimelineProbe.level";
  level.curve = AnimationCurve::Linear(0, 0, 1, 10);
  r.asset->curves.push_back(level);
  TimelineCurve alpha;
  alpha.target.Reset(r.obj);
  // Only the alpha channel is driven. Red must keep the 1 it has from the probe's white default,
  // which is checked below.
  alpha.property = "TimelineProbe.tint.a";
  alpha.curve = AnimationCurve::Linear(0, 1, 1, 0);
  r.asset->curves.push_back(alpha);

  EXPECT_TRUE(r.asset->Validate());

  // The player is never played here. SetTime and Evaluate together are enough to pose the scene at
  // any time, forwards or back.
  r.player->SetTime(0.5);
  r.player->Evaluate();
  EXPECT_TRUE(burst->activeSelf());
  EXPECT_NEAR(r.obj->transform().localScale().x, 0.75f, 1e-5);
  EXPECT_NEAR(r.obj->transform().localScale().z, 0.75f, 1e-5);
  EXPECT_NEAR(r.obj->transform().localPosition().y, 2.0f, 1e-5);
  EXPECT_NEAR(r.probe->level, 5.0f, 1e-5);
  EXPECT_NEAR(r.probe->tint.a, 0.5f, 1e-5);
  EXPECT_EQ(r.probe->tint.r, 1.0f);

  // Time 0 is the rest pose.
  r.player->SetTime(0);
  r.player->Evaluate();
  EXPECT_FALSE(burst->activeSelf());
  EXPECT_NEAR(r.obj->transform().localScale().x, 1.0f, 1e-5);
  EXPECT_NEAR(r.obj->transform().localPosition().y, 0.0f, 1e-5);
  EXPECT_NEAR(r.probe->level, 0.0f, 1e-5);
}

TEST(Timeline, ColourTrackFollowsItsGradientOverTheAsset) {
  Rig r;
  r.asset->duration = 2;
  TimelineColor col;
  col.target.Reset(r.obj);
  col.property = "TimelineProbe.tint";
  col.gradient.colorKeys = {{Color(0, 0, 0, 1), 0}, {Color(1, 0.5f, 0, 1), 1}};
  col.gradient.alphaKeys = {{1, 0}, {0, 1}};
  r.asset->colors.push_back(col);
  // Gradient keys run from 0 to 1 over the whole duration, not in seconds. Time 1 of 2 s is key
  // position 0.5, giving red 0.5, green 0.25 and alpha 0.5; read as seconds, it would land on the
  // last key instead.
  r.player->SetTime(1.0);
  r.player->Evaluate();
  EXPECT_NEAR(r.probe->tint.r, 0.5f, 1e-4);
  EXPECT_NEAR(r.probe->tint.g, 0.25f, 1e-4);
  EXPECT_NEAR(r.probe->tint.a, 0.5f, 1e-4);
}

TEST(Timeline, BrokenTracksAreReportedAndSkipped) {
  Rig r;
  TimelineCurve bad;
  bad.target.Reset(r.obj);
  // Three different faults follow: a field the component lacks, an axis a scale lacks, and a
  // signal without a target. Validate must list them all, not stop at the first.
  bad.property = "TimelineProbe.nothing";
  bad.curve = AnimationCurve::Linear(0, 0, 1, 1);
  r.asset->curves.push_back(bad);
  TimelineCurve wrongKind;
  wrongKind.target.Reset(r.obj);
  wrongKind.property = "localScale.w";
  wrongKind.curve = AnimationCurve::Linear(0, 0, 1, 1);
  r.asset->curves.push_back(wrongKind);
  TimelineSignal orphan;
  orphan.method = "S";
  r.asset->signals.push_back(orphan);
  std::string report;
  EXPECT_FALSE(r.asset->Validate(&report));
  EXPECT_NE(report.find("TimelineProbe.nothing"), std::string::npos);
  EXPECT_NE(report.find("localScale.w"), std::string::npos);
  EXPECT_NE(report.find("no target"), std::string::npos);

  // Created before Play so that it catches warnings from the first frame on.
  CapturingLogSink sink;
  r.player->Play();
  r.Frames(12);  // must not crash; the orphan signal warns
  EXPECT_TRUE(sink.Contains(LogLevel::Warning, "Timeline signal S has no target"));
  EXPECT_EQ(r.obj->transform().localScale().x, 1.0f);
}

TEST(Timeline, SignalsToAnOperationNobodyHasWarn) {
  Rig r;
  r.Signal(0.1f, "Unknown");  // the probe refuses names not starting with S
  CapturingLogSink sink;
  r.player->Play();
  r.Frames(2);
  EXPECT_TRUE(sink.Contains(LogLevel::Warning, "Timeline signal Unknown found no receiver on Goal"));
}

TEST(Timeline, AssetsAndPlayersLoadFromSceneFiles) {
  const char* text = R"({
    "objects": [
      {"id": "goal", "name": "Goal", "components": [
        {"type": "TimelineProbe"},
        {"type": "TimelineAsset", "duration": 0.5,
         "signals": [{"time": 0.2, "target": {"ref": "goal"}, "component": "TimelineProbe", "method": "SNext"}],
         "curves": [{"target": {"ref": "goal"}, "property": "localPosition.x", "curve": [[0, 0], [0.5, 2]]}]},
        {"type": "TimelinePlayer", "playableAsset": {"ref": "goal", "component": "TimelineAsset"},
         "playOnAwake": true, "extrapolationMode": "Hold"}
      ]}
    ]})";
  Scene scene;
  SceneLoadResult res = LoadSceneText(text, "timeline.json", scene);
  ASSERT_TRUE(res.ok()) << res.Report();
  GameObject* goal = scene.Find("Goal");
  ASSERT_NE(goal, nullptr);
  auto* player = goal->GetComponent<TimelinePlayer>();
  auto* probe = goal->GetComponent<TimelineProbe>();
  ASSERT_NE(player->asset(), nullptr);
  EXPECT_DOUBLE_EQ(player->duration(), 0.5);
  // Forty frames are about 0.67 s, past the 0.5 s duration. Playback starts from playOnAwake, with
  // no Play call, and Hold then keeps x at the curve's last value, 2, without firing SNext again.
  for (int i = 0; i < 40; ++i) scene.RunFrame(1.0f / 60.0f);
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"SNext"}));
  EXPECT_TRUE(player->isPlaying());  // holds
  EXPECT_NEAR(goal->transform().localPosition().x, 2.0f, 1e-4);
}

TEST(Timeline, PausedGameTimeStopsThePlayerUnlessItRunsUnscaled) {
  for (TimelineClock clock : {TimelineClock::GameTime, TimelineClock::UnscaledGameTime}) {
    Rig r;
    r.player->timeUpdateMode = clock;
    r.player->Play();
    // A time scale of 0 stops game time, but RunFrame still receives 0.1 s each time, so the
    // unscaled clock reaches 0.3 after three frames.
    r.scene.time().timeScale = 0;
    r.Frames(3);
    EXPECT_NEAR(r.player->time(), clock == TimelineClock::GameTime ? 0.0 : 0.3, 1e-5);
  }
}

TEST(Timeline, SwappingTheAssetStopsAndRewinds) {
  Rig r;
  auto* ending = r.obj->AddComponent<TimelineAsset>();
  // Far longer than the few frames run here, so the player can only finish below if Play keeps the
  // time set just before it. Starting over from 0 would leave it playing.
  ending->duration = 40;
  r.player->Play();
  r.Frames(3);
  r.player->SetAsset(ending);
  EXPECT_FALSE(r.player->isPlaying());
  EXPECT_EQ(r.player->time(), 0.0);
  EXPECT_DOUBLE_EQ(r.player->duration(), 40.0);
  // With the time set to the duration and played, the asset finishes on the next frame.
  r.player->SetTime(r.player->duration());
  r.player->Play();
  r.Frames(1);
  EXPECT_FALSE(r.player->isPlaying());
  EXPECT_EQ(r.player->time(), 0.0);
}

}  // namespace
}  // namespace bw
