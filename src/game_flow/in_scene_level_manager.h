// The level flow of the one game scene: every level is a region of it, and this manager
// keeps exactly one level active, places the character, relights the scene for the level,
// counts scores and unlocks levels through the preference store, and raises the four
// level events that flowers, goals, zones and panels listen to. It also carries the
// player-facing switches (hint sets, volumes, top bar, data wipe) and the debug controls.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/core.h"
#include "platform/base/event.h"
#include "platform/base/math.h"

namespace bw {

class InSceneLevel;
class CharacterControllerBase;
class PlayerInput;
class TopBarController;
class InSceneHintTextController;
class Light2D;
class SpriteRenderer;
class TimelinePlayer;
class TimelineAsset;
class AudioLowPassFilter;
class Flower;
class RectTransform;

// Screen rectangle of an on-screen level button, in pixels from the top-left corner.
struct LevelButtonRect {
  float x = 0, y = 0, w = 0, h = 0;
};
// Buttons are right-aligned squares filling rows downwards: button i sits in row
// i / perRow, column i % perRow. A non-positive perRow or size gives an empty list.
std::vector<LevelButtonRect> LevelButtonLayout(int count, int perRow, int size, float screenWidth);
// One row of square buttons inside `area` (pixels from the top-left corner), from its left
// edge, as tall as the area, narrower when `count` of them would not fit; `gap` between.
std::vector<LevelButtonRect> LevelButtonRow(int count, LevelButtonRect area, float gap);

// The level events raised in a scene since the last call, by name, in order (the trace's
// "events"). Raisers note their event here.
void NoteLevelEvent(const Scene& scene, const char* name);
std::vector<std::string> TakeRaisedLevelEvents(const Scene& scene);

class InSceneLevelManager : public Component {
 public:
  // The level events (no arguments), raised in subscription order.
  static StaticEvent OnLevelStart;
  static StaticEvent OnCutSceneStart;
  static StaticEvent OnCutSceneEnd;
  static StaticEvent OnLevelFinished;
  static void SubscribeOnLevelStart(EventCallback cb) { OnLevelStart.Subscribe(cb); }
  static void UnsubscribeOnLevelStart(EventCallback cb) { OnLevelStart.Unsubscribe(cb); }
  static void SubscribeOnCutSceneStart(EventCallback cb) { OnCutSceneStart.Subscribe(cb); }
  static void UnsubscribeOnCutSceneStart(EventCallback cb) { OnCutSceneStart.Unsubscribe(cb); }
  static void SubscribeOnCutSceneEnd(EventCallback cb) { OnCutSceneEnd.Subscribe(cb); }
  static void UnsubscribeOnCutSceneEnd(EventCallback cb) { OnCutSceneEnd.Unsubscribe(cb); }
  static void SubscribeOnLevelFinished(EventCallback cb) { OnLevelFinished.Subscribe(cb); }
  static void UnsubscribeOnLevelFinished(EventCallback cb) { OnLevelFinished.Unsubscribe(cb); }

  // Data version of the preference store; an older stored version wipes the store.
  static constexpr int INNER_VERSION = 2024102801;

  // The first active manager of the scene (cached); null when there is none.
  static InSceneLevelManager* Get();

  // --- scene data ---
  std::vector<Ref<InSceneLevel>> m_Levels;  // play order; the last one is the final level
  int firstLevel = 0;
  bool DEBUG_autoInitLevel = false;
  Ref<CharacterControllerBase> character;
  Ref<PlayerInput> playerInput;  // taken from the character's object at creation
  Ref<TopBarController> topBarController;
  float RespawnCoolDown = 2;
  int RespawnCounter = 0;
  bool isCuttingScene = false;
  bool isGoalAniming = false;
  Ref<Light2D> mainLight2D;
  Ref<Light2D> mainLight2DSub;
  Ref<Light2D> mainLight2DHalf;
  float finalRangeMult = 0.3f;
  float finalIntensityMult = 0.7f;
  float finalSubRangeMult = 0;
  float finalSubIntensityMult = 0;
  Ref<SpriteRenderer> backGroundSprite;
  Ref<TimelinePlayer> playable;
  Ref<TimelineAsset> playableAsset_2;
  Ref<AudioLowPassFilter> audioLowPassFilter;
  Ref<Transform> m_Camera;

  // --- controls (hint sets, volumes, on-screen buttons) ---
  float BGMValue = 0.5f;
  float SFXValue = 0.5f;
  std::vector<Ref<InSceneHintTextController>> HintTextList;
  bool HintSetStatus[5] = {true, true, true, true, true};
  bool useONGUI = true;
  int m_ButtonSize = 100;
  int m_ButtonsPerRow = 5;
  // Where the level buttons go (the top bar's free end, so they never cover the level and
  // its hint texts): one row in it. Without one, rows of m_ButtonSize pixels, top right.
  Ref<RectTransform> m_ButtonArea;

  // --- level control ---
  void StartLevel(int a_Index, bool useCuttingScene);
  void LoadInSceneLevel(InSceneLevel* level);
  void ChangeSceneLightColorToLevel(InSceneLevel* level);
  void TryRespawn();
  void Respawn();
  void JumpToNextLevel(bool useCuttingScene, bool canUnlockLevel);
  void JumpToNextLevelIfUnlocked(bool useCuttingScene);
  void JumpToPrevLevel(bool useCuttingScene);
  void SetIndex(int a_Index) { m_CurrentIndex = a_Index; }
  void CorrectCamera();

  // --- queries ---
  InSceneLevel* GetCurrentLevel() const;
  int GetCurrentLevelIndex() const { return m_CurrentIndex; }
  int GetTotalLevelCount() const { return static_cast<int>(m_Levels.size()); }
  bool IsFinalLevel() const { return GetTotalLevelCount() == m_CurrentIndex + 1; }
  int GetUnlockedLevelIndex();
  bool IsNextLevelUnlocked() { return m_CurrentIndex < GetUnlockedLevelIndex(); }
  bool FinalFinished() const;
  int GetCurrentScore();
  int GetFullScore() const { return 3 * GetTotalLevelCount() - 3; }

  // --- goal and cut-scene hooks ---
  void OnStartGoal();
  void SaveCurrentLevelPrefs();
  void EndCutScene();
  void PlayEnd();
  void OnFlowerFall(Flower* flower);

  // --- controls ---
  void SetBGMVolume(float v);
  void SetSFXVolume(float v);
  void SetHintSetStatus(int setNum, bool status);
  void ShowTopBar();
  void HideTopBar();
  void ResetData();
  // The on-screen level buttons for a screen of this width (the immediate-mode pass
  // draws these).
  std::vector<LevelButtonRect> LevelButtons(float screenWidth) const;

  // Read-only views for tests and tooling.
  float respawnCoolDownCounter() const { return _respawnCoolDownCounter; }
  bool endingPlayed() const { return _endingPlayed; }
  float baseRange(int light) const;      // 0 main, 1 sub, 2 half
  float baseIntensity(int light) const;  // 0 main, 1 sub, 2 half

  void Reset() override;
  // Applies the volumes kept in the store, if any.
  void RestoreVolumes();
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnGUI() override;
  void OnDestroy() override;

 private:
  void KeepLightBases();
  void CheckDataVersion();
  void ApplyFinalLighting(float t);
  void RestoreLighting();
  void GiveRetryHint();
  // The buttons' layout and labels, laid out again only when what they follow changed.
  const std::vector<LevelButtonRect>& CurrentLevelButtons(float screenWidth);

  // Everything the level buttons' layout is made from.
  struct ButtonLayoutKey {
    int count = 0;
    bool inArea = false, hidden = false;
    float x = 0, y = 0, w = 0, h = 0;  // the area's screen rectangle
    float gap = 0, screenWidth = 0;
    int perRow = 0, size = 0;
    bool operator==(const ButtonLayoutKey&) const = default;
  };
  ButtonLayoutKey LevelButtonsKey(float screenWidth) const;
  static std::vector<LevelButtonRect> LevelButtonsFor(const ButtonLayoutKey& key);
  struct ButtonLayout {
    bool valid = false;
    ButtonLayoutKey key;
    std::vector<LevelButtonRect> rects;
    std::vector<std::string> labels;  // "1", "2", ...
  };
  ButtonLayout m_ButtonLayout;
  int m_CurrentIndex = 0;
  float _respawnCoolDownCounter = 0;
  bool _nonFiniteReported = false;  // one log line per run, however often it recurs
  bool _endingPlayed = false;
  float _mainLight2DRange = 0, _mainLight2DIntensity = 0;
  float _mainLight2DSubRange = 0, _mainLight2DSubIntensity = 0;
  float _mainLight2DHalfRange = 0, _mainLight2DHalfIntensity = 0;
  static Ref<InSceneLevelManager> g_InSceneLevelManager;
};

}  // namespace bw
