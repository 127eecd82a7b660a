/*
 * Runs a scene's sequence of levels. StartLevel switches the levels off, removes extra hearts,
 * sets the index and hands over to LoadInSceneLevel, which wakes the chosen level, places the
 * character, sets the lights and raises OnLevelStart; restarts, goal jumps, level buttons and
 * debug keys share that path. Scores, unlocked levels, hint flags and volumes are kept in the
 * scene's Prefs. On the final level the lights start dimmed and Update brightens them along the
 * ending's timeline. Level events are also noted in a per-scene list, which the trace empties as
 * it writes its lines.
 */
#include "game_flow/in_scene_level_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "character/character_controller_base.h"
#include "game_flow/first_active.h"
#include "game_flow/game_manager.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_switcher.h"
#include "input/player_input.h"
#include "light/detectedable_light.h"
#include "light/flower.h"
#include "light/heart_controller.h"
#include "platform/io/audio.h"
#include "platform/io/input.h"
#include "platform/render/light2d.h"
#include "platform/base/log.h"
#include "platform/io/prefs.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/render_components.h"
#include "platform/scene/timeline.h"
#include "platform/diag/trace.h"
#include "platform/ui/ui.h"
#include "ui/top_bar_controller.h"
#include "ui/ui_manager.h"
#include "ui/ui_phone_panel.h"

namespace bw {

// The events are static, so a listener such as a goal can subscribe without having a manager at
// hand, and has to unsubscribe itself when it is disabled.
StaticEvent InSceneLevelManager::OnLevelStart;
StaticEvent InSceneLevelManager::OnCutSceneStart;
StaticEvent InSceneLevelManager::OnCutSceneEnd;
StaticEvent InSceneLevelManager::OnLevelFinished;
Ref<InSceneLevelManager> InSceneLevelManager::g_InSceneLevelManager;

BW_COMPONENT(InSceneLevelManager, order::Default) {
  BW_FIELDS(t, m_Levels, firstLevel, DEBUG_autoInitLevel, character, playerInput, topBarController,
               RespawnCoolDown, RespawnCounter, isCuttingScene, isGoalAniming, mainLight2D, mainLight2DSub,
               mainLight2DHalf, finalRangeMult, finalIntensityMult, finalSubRangeMult, finalSubIntensityMult,
               backGroundSprite, playable, playableAsset_2, audioLowPassFilter, m_Camera, BGMValue, SFXValue,
               useONGUI, m_ButtonSize, m_ButtonsPerRow, m_ButtonArea);
  t.Operation("TryRespawn", &InSceneLevelManager::TryRespawn);
  t.Operation("Respawn", &InSceneLevelManager::Respawn);
  t.Operation("ShowTopBar", &InSceneLevelManager::ShowTopBar);
  t.Operation("HideTopBar", &InSceneLevelManager::HideTopBar);
  t.Operation("ResetData", &InSceneLevelManager::ResetData);
  t.Operation("OnStartGoal", &InSceneLevelManager::OnStartGoal);
  t.Operation("SaveCurrentLevelPrefs", &InSceneLevelManager::SaveCurrentLevelPrefs);
  t.Operation("EndCutScene", &InSceneLevelManager::EndCutScene);
  t.Operation("PlayEnd", &InSceneLevelManager::PlayEnd);
  t.Operation("CorrectCamera", &InSceneLevelManager::CorrectCamera);
  // The lambdas fix the arguments that these named operations do not take: no cut-scene, and for
  // the plain jump also permission to unlock the next level.
  t.Operation("JumpToNextLevel", [](InSceneLevelManager& m) { m.JumpToNextLevel(false, true); });
  t.Operation("JumpToNextLevelIfUnlocked", [](InSceneLevelManager& m) { m.JumpToNextLevelIfUnlocked(false); });
  t.Operation("JumpToPrevLevel", [](InSceneLevelManager& m) { m.JumpToPrevLevel(false); });
  t.Operation("SetBGMVolume", &InSceneLevelManager::SetBGMVolume);
  t.Operation("SetSFXVolume", &InSceneLevelManager::SetSFXVolume);
  // The level arrives as a float and is truncated, so 2.9 starts index 2; StartLevel does the
  // range check.
  t.Operation("StartLevel", [](InSceneLevelManager& m, float level) { m.StartLevel(static_cast<int>(level), false); });
}

namespace {

// A hint window that is already showing stays as it is (and the window manager is not
// asked to make a second one).
void OpenWindow(UIManager* ui, const char* name) {
  if (!ui->IsWindowOpen(name)) ui->CreateWindow(name);
}

// Keys use the zero-based position in m_Levels, so reordering that list would attach stored scores
// to different levels.
std::string ScoreKey(int i) { return "LEVEL_" + std::to_string(i) + "_SCORE"; }
std::string FlowerStatusKey(int i) { return "LEVEL_" + std::to_string(i) + "_FLOWER_STATUS"; }

// 10 * log2(v): full volume is 0 dB, each halving 10 dB less. Zero (or less) is silence,
// written as the mixer's floor so that the stored value stays a finite number.
float VolumeToDecibels(float v) {
  // Written as a negated comparison so that NaN, for which v > 0 is false, also ends at the floor.
  if (!(v > 0)) return -80.0f;
  // 0.5 gives -10 and 0.25 gives -20; the floor takes over below 1/256, where log2 is -8. Values
  // above 1 are not capped here: 2 gives +10.
  return std::max(-80.0f, 10.0f * std::log2(v));
}

}  // namespace

// Level events raised per scene since the last trace line. Bounded: a run without a
// trace recorder must not grow it forever.
static std::vector<std::pair<const Scene*, std::string>> g_RaisedEvents;

void NoteLevelEvent(const Scene& scene, const char* name) {
  // At 4097 entries the oldest 2048 are dropped, whichever scene they belong to, which leaves 2049
  // before the new one is added.
  if (g_RaisedEvents.size() > 4096) g_RaisedEvents.erase(g_RaisedEvents.begin(), g_RaisedEvents.begin() + 2048);
  g_RaisedEvents.emplace_back(&scene, name);
}

// Moves this scene's names out in the order they were raised and removes their entries in the same
// pass, so a second call returns only what was raised in between. Entries of other scenes stay.
std::vector<std::string> TakeRaisedLevelEvents(const Scene& scene) {
  std::vector<std::string> out;
  std::erase_if(g_RaisedEvents, [&](auto& e) {
    if (e.first != &scene) return false;
    out.push_back(std::move(e.second));
    return true;
  });
  return out;
}

// The name is noted before the listeners run, so an event that a listener raises in turn is listed
// after the one that caused it.
static void RaiseNamed(const Component* source, StaticEvent& e, const char* name) {
  NoteLevelEvent(source->scene(), name);
  e.Raise();
}

// Lays out a grid against the right screen edge, filled left to right and then downwards. With 5
// buttons, 3 per row, size 50 and width 800, button 0 is at (650, 0) and button 4, in row 1 and
// column 1, at (700, 50).
std::vector<LevelButtonRect> LevelButtonLayout(int count, int perRow, int size, float screenWidth) {
  std::vector<LevelButtonRect> out;
  if (count <= 0 || perRow <= 0 || size <= 0) return out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    int r = i / perRow, c = i % perRow;
    LevelButtonRect b;
    b.x = screenWidth - static_cast<float>((perRow - c) * size);
    b.y = static_cast<float>(r * size);
    b.w = b.h = static_cast<float>(size);
    out.push_back(b);
  }
  return out;
}

// Fits one row of squares into the area, starting at its left edge and centred vertically. Five
// buttons with gap 5 in a 220 by 50 area get min(50, (220 - 20) / 5) = 40 as their size, so they
// stand 45 apart and 5 below the top.
std::vector<LevelButtonRect> LevelButtonRow(int count, LevelButtonRect area, float gap) {
  std::vector<LevelButtonRect> out;
  if (count <= 0 || area.w <= 0 || area.h <= 0) return out;
  gap = std::max(0.0f, gap);
  const float size = std::min(area.h, (area.w - gap * static_cast<float>(count - 1)) / static_cast<float>(count));
  // Gaps that use up the whole width leave no room for buttons, so the row is empty rather than
  // made of negative sizes.
  if (size <= 0) return out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    out.push_back({area.x + static_cast<float>(i) * (size + gap), area.y + (area.h - size) * 0.5f, size, size});
  return out;
}

// Every live manager, in the order they were added, so that Get() can find the first
// active one without a scene at hand (other components ask from their own Awake, which
// may run before the manager's).
static std::vector<Ref<InSceneLevelManager>>& Managers() {
  // A local static is built on first use, so the list exists however early the first manager or
  // caller comes.
  static std::vector<Ref<InSceneLevelManager>> all;
  return all;
}

InSceneLevelManager* InSceneLevelManager::Get() { return FirstActive(g_InSceneLevelManager, Managers()); }

// Registers here and not in Awake, so that Get() can find the manager while other components are
// still waking. Each call appends an entry.
void InSceneLevelManager::Reset() { Managers().emplace_back(this); }

// An input component on the character's own object takes precedence over the one set in the field;
// without one the field keeps its value.
void InSceneLevelManager::Awake() {
  if (character)
    if (PlayerInput* pi = character->gameObject().GetComponent<PlayerInput>()) playerInput.Reset(pi);
}

void InSceneLevelManager::OnDestroy() {
  if (g_InSceneLevelManager.get() == this) g_InSceneLevelManager.Reset();
  // Events are keyed by the scene's address, which a later scene could receive again, so those not
  // yet taken are dropped with the manager.
  TakeRaisedLevelEvents(scene());
}

// Must run before a level can dim the lights, because the final lighting is computed from these
// values. Reading them from a light already dimmed from 10 to 5 would make 5 the new base.
void InSceneLevelManager::KeepLightBases() {
  if (mainLight2D) {
    _mainLight2DRange = mainLight2D->Range();
    _mainLight2DIntensity = mainLight2D->Intensity();
  }
  if (mainLight2DSub) {
    _mainLight2DSubRange = mainLight2DSub->Range();
    _mainLight2DSubIntensity = mainLight2DSub->Intensity();
  }
  if (mainLight2DHalf) {
    _mainLight2DHalfRange = mainLight2DHalf->Range();
    _mainLight2DHalfIntensity = mainLight2DHalf->Intensity();
  }
}

float InSceneLevelManager::baseRange(int light) const {
  return light == 0 ? _mainLight2DRange : light == 1 ? _mainLight2DSubRange : _mainLight2DHalfRange;
}
float InSceneLevelManager::baseIntensity(int light) const {
  return light == 0 ? _mainLight2DIntensity : light == 1 ? _mainLight2DSubIntensity : _mainLight2DHalfIntensity;
}

// Ends in one of three ways: a stored version below INNER_VERSION, or none at all, wipes the
// store; an equal or higher one keeps it; an unreadable one keeps it with a warning.
void InSceneLevelManager::CheckDataVersion() {
  Prefs& prefs = Prefs::Of(scene());
  const char* key = "INNER_VERSION";
  // Only a version read as a number may wipe the store; a damaged one keeps the progress.
  std::optional<long long> stored;
  if (prefs.HasInt(key)) {
    stored = prefs.GetInt(key);
  } else if (prefs.HasKey(key)) {
    std::string text = prefs.GetString(key);
    long long v = 0;
    // from_chars stops at the first character that does not fit, so the end check is what turns
    // away text such as "12a".
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) stored = v;
  } else if (!prefs.WasSetAside(key)) {
    stored = 0;  // none stored: a fresh install
  }
  if (!stored)
    log::Warning("The stored INNER_VERSION could not be read as a number; keeping the progress as it is");
  else if (*stored < INNER_VERSION)
    prefs.DeleteAll();
  // Written after the possible DeleteAll, which would remove it as well. It also replaces an
  // unreadable entry, so the next run finds a number.
  prefs.SetInt(key, INNER_VERSION);
}

// The volumes a player chose are kept between runs, in thousandths.
static constexpr const char* kBGMVolumeKey = "BGM_VOLUME";
static constexpr const char* kSFXVolumeKey = "SFX_VOLUME";

static float StoredVolume(Prefs& prefs, const char* key, float fallback) {
  if (!prefs.HasKey(key)) return fallback;
  // 750 becomes 0.75; a stored number outside 0 to 1000 is pulled back into range.
  return std::clamp(static_cast<float>(prefs.GetInt(key, 0)) / 1000.0f, 0.0f, 1.0f);
}

// Only volumes with a stored key go through the setters. Calling them regardless would write the
// scene's default values into the store as if a player had chosen them.
void InSceneLevelManager::RestoreVolumes() {
  Prefs& prefs = Prefs::Of(scene());
  if (prefs.HasKey(kBGMVolumeKey)) SetBGMVolume(StoredVolume(prefs, kBGMVolumeKey, BGMValue));
  if (prefs.HasKey(kSFXVolumeKey)) SetSFXVolume(StoredVolume(prefs, kSFXVolumeKey, SFXValue));
}

// The order matters: light bases are read before StartLevel may dim the lights, and the version
// check comes before the volumes are restored because it may wipe the store that holds them.
void InSceneLevelManager::Start() {
  KeepLightBases();
  CheckDataVersion();
  RestoreVolumes();
  if (DEBUG_autoInitLevel) {
    std::vector<InSceneLevel*> active = scene().FindObjectsOfType<InSceneLevel>();
    InSceneLevel* chosen = nullptr;
    for (InSceneLevel* l : active)
      if (l->gameObject().activeInHierarchy()) {
        chosen = l;
        break;
      }
    for (InSceneLevel* l : active)
      if (l != chosen) l->gameObject().SetActive(false);
    // Stays -1 when no level is active or the active one is not in m_Levels; firstLevel then keeps
    // its configured value.
    int index = -1;
    for (size_t i = 0; chosen && i < m_Levels.size(); ++i)
      if (m_Levels[i].get() == chosen) {
        index = static_cast<int>(i);
        break;
      }
    if (index >= 0)
      firstLevel = index;
    else
      log::Error("当前关卡没有注册！");
  }
  StartLevel(firstLevel, false);
  CorrectCamera();
}

// Returns null for an index outside the list as well as for an empty slot, so callers have to
// check the result.
InSceneLevel* InSceneLevelManager::GetCurrentLevel() const {
  if (m_CurrentIndex < 0 || m_CurrentIndex >= GetTotalLevelCount()) return nullptr;
  return m_Levels[static_cast<size_t>(m_CurrentIndex)].get();
}

// The checks that can refuse a start come before the first change, so a rejected index, such as
// the -1 that JumpToPrevLevel passes on the first level, leaves the running level untouched.
void InSceneLevelManager::StartLevel(int a_Index, bool useCuttingScene) {
  if (!scene().isPlaying()) {
    log::Warning("Trying StartLevel in Editor");
    return;
  }
  if (a_Index < 0 || a_Index >= GetTotalLevelCount()) return;
  // A missing level object would leave no level active; treat it like a bad index.
  if (!m_Levels[static_cast<size_t>(a_Index)]) {
    log::Error("InSceneLevelManager \"" + name() + "\": field m_Levels[" + std::to_string(a_Index) +
               "] is empty");
    return;
  }
  if (useCuttingScene) {
    log::Chatter(LogLevel::Warning, "useCuttingScene");
    // Input and character stay off until EndCutScene, which the goal calls when its timeline ends.
    isCuttingScene = true;
    if (playerInput) playerInput->SetEnabled(false);
    if (character) character->SetEnabled(false);
  }
  // Restarts of the same level keep their count (the retry read-outs want the number of
  // restarts); any other level starts from zero.
  if (a_Index != m_CurrentIndex) RespawnCounter = 0;

  // Switching a level off also unsubscribes the goals below it from OnLevelStart, so the event
  // raised later does not reach goals of levels that stay off. A goal that has moved itself to the
  // root is not affected and still hears it.
  for (auto& l : m_Levels)
    if (l) l->gameObject().SetActive(false);

  Prefs& prefs = Prefs::Of(scene());
  if (prefs.GetInt("RetryHint", 0) == 1 && topBarController) {
    if (topBarController->retryHint) topBarController->retryHint->SetActive(false);
    topBarController->OnLostFocus();
  }

  GameObject* core = character ? &character->gameObject() : nullptr;
  if (core) {
    // Leaves the character's own heart as the only one. Destruction is immediate, so the others
    // are already gone when the light references are refreshed below.
    for (HeartController* h : scene().FindObjectsOfType<HeartController>(true))
      if (&h->gameObject() != core) scene().DestroyImmediate(&h->gameObject());
    if (HeartController* own = core->GetComponent<HeartController>()) own->ResetHeartController();
  }
  if (DetectedableLightManager::instance) DetectedableLightManager::instance->refreshLightRef();

  UIManager* ui = UIManager::instance;
  // Has to come before m_CurrentIndex changes, because it asks about the level being left.
  if (InSceneLevel* before = GetCurrentLevel(); before && before->canSplit && ui) ui->RemoveWindow("LightingHint Split");

  // Set before loading, since LoadInSceneLevel uses GetCurrentLevel and IsFinalLevel to decide on
  // hints and lighting.
  m_CurrentIndex = a_Index;
  LoadInSceneLevel(m_Levels[static_cast<size_t>(a_Index)].get());

  if (a_Index != 0) {
    if (ui) ui->RemoveWindow("LightHint Move");
  } else if (prefs.GetInt("Hint Move", 0) == 0) {
    // Stored even when there is no window manager, so the first start of level 0 uses up this hint
    // until the store is wiped.
    prefs.SetInt("Hint Move", 1);
    if (ui) OpenWindow(ui, "LightHint Move");
  }
  // Raised last, so listeners find the new level loaded and OnLevelStart already handled.
  if (useCuttingScene) RaiseNamed(this, OnCutSceneStart, "OnCutSceneStart");
}

// Blends from the final level's multipliers at t = 0 to the kept base values at t = 1. With base
// range 10 and finalRangeMult 0.4 the range is 4, then 7 at t = 0.5, then 10. Starting from the
// bases each time keeps repeated calls from compounding. The half light shares the sub light's
// multipliers.
void InSceneLevelManager::ApplyFinalLighting(float t) {
  if (mainLight2D) {
    mainLight2D->SetRange(_mainLight2DRange * mathf::Lerp(finalRangeMult, 1, t));
    mainLight2D->SetIntensity(_mainLight2DIntensity * mathf::Lerp(finalIntensityMult, 1, t));
  }
  if (mainLight2DSub) {
    mainLight2DSub->SetRange(_mainLight2DSubRange * mathf::Lerp(finalSubRangeMult, 1, t));
    mainLight2DSub->SetIntensity(_mainLight2DSubIntensity * mathf::Lerp(finalSubIntensityMult, 1, t));
  }
  if (mainLight2DHalf) {
    mainLight2DHalf->SetRange(_mainLight2DHalfRange * mathf::Lerp(finalSubRangeMult, 1, t));
    mainLight2DHalf->SetIntensity(_mainLight2DHalfIntensity * mathf::Lerp(finalSubIntensityMult, 1, t));
  }
}

// Undoes the final level's dimming when another level is loaded after it.
void InSceneLevelManager::RestoreLighting() {
  if (mainLight2D) {
    mainLight2D->SetRange(_mainLight2DRange);
    mainLight2D->SetIntensity(_mainLight2DIntensity);
  }
  if (mainLight2DSub) {
    mainLight2DSub->SetRange(_mainLight2DSubRange);
    mainLight2DSub->SetIntensity(_mainLight2DSubIntensity);
  }
  if (mainLight2DHalf) {
    mainLight2DHalf->SetRange(_mainLight2DHalfRange);
    mainLight2DHalf->SetIntensity(_mainLight2DHalfIntensity);
  }
}

void InSceneLevelManager::LoadInSceneLevel(InSceneLevel* level) {
  if (!level) return;
  // Comes first because a level's first activation runs its Awake, which fills levelGoal and
  // FlowerList; the final-level branch below reads levelGoal.
  level->gameObject().SetActive(true);
  if (character && level->m_StartPoint) character->SpawnAndResetAtPosition(level->m_StartPoint->position());

  UIManager* ui = UIManager::instance;
  InSceneLevel* current = GetCurrentLevel();
  if (current && current->canSplit && ui) {
    if (Prefs::Of(scene()).GetInt("Hint Split", 0) == 0) OpenWindow(ui, "LightHint Move");
    OpenWindow(ui, "LightingHint Split");
  }

  if (IsFinalLevel()) {
    log::Info("In FinalLevel");
    GameObject* goal = level->levelGoal.get();
    if (goal) goal->SetActive(true);
    ApplyFinalLighting(0);
    if (audioLowPassFilter) audioLowPassFilter->SetEnabled(true);
    if (playable) {
      playable->SetTime(playable->duration());
      playable->Play();
    }
    if (goal) goal->SetActive(false);
    if (UIPhonePanel* panel = scene().FindObjectOfType<UIPhonePanel>()) panel->OnActiveShowLostLight();
    ShowTopBar();
  } else {
    RestoreLighting();
  }
  ChangeSceneLightColorToLevel(level);
  // Raised once character, lights and colours are in place. Goals answer it by resetting
  // themselves, and one placed under a level also clears isGoalAniming.
  RaiseNamed(this, OnLevelStart, "OnLevelStart");
}

void InSceneLevelManager::ChangeSceneLightColorToLevel(InSceneLevel* level) {
  if (!level) return;
  if (mainLight2D) mainLight2D->SetColor(level->MainLightColor);
  if (mainLight2DSub) mainLight2DSub->SetColor(level->MainLightColor);
  if (mainLight2DHalf)
    mainLight2DHalf->SetColor(level->needOverrideHalfLightColor ? level->HalfLightColor : level->MainLightColor);
  if (backGroundSprite) backGroundSprite->color = level->BackGroundColor;
}

void InSceneLevelManager::Update() {
  if (_respawnCoolDownCounter > 0) _respawnCoolDownCounter -= time().deltaTime;

  // A position that is no longer a number (a runaway value in some movement) would stay
  // so for good: the character goes back to the level's start.
  if (CharacterControllerBase* c = character.get(); c && GetCurrentLevel()) {
    Vec3 p = c->transform().position();
    Quat q = c->transform().rotation();
    // One sum per value is enough: a NaN or infinity in any part carries through, and opposite
    // infinities add up to NaN, which fails the test too.
    if (!std::isfinite(p.x + p.y + p.z) || !std::isfinite(q.x + q.y + q.z + q.w)) {
      if (!_nonFiniteReported)
        log::Error("The character's position is not a finite number; respawning it at the level's start");
      _nonFiniteReported = true;
      // The start point supplies only a position, so a broken rotation has to be repaired here or
      // the same test would fail again next frame.
      c->transform().SetRotation(Quat::Identity());
      // Respawn is used instead of TryRespawn because the rescue must not be held back by the
      // cool-down, a cut-scene or the final level.
      Respawn();
    }
  }

  Input& in = Input::Of(scene());
  if (in.GetKeyDown("R")) TryRespawn();
  if (scene().debugControls) {
    if (in.GetKeyDown("H")) {
      SetHintSetStatus(1, !HintSetStatus[1]);
      SetHintSetStatus(2, !HintSetStatus[2]);
    }
    if (in.GetKeyDown("E")) JumpToNextLevel(false, true);
    if (in.GetKeyDown("Q")) JumpToPrevLevel(false);
  }

  if (GetCurrentLevel() && IsFinalLevel()) {
    double tl = playable ? playable->time() : 0.0;
    // Time 0 has two meanings. Before the ending it keeps the lights dimmed; once PlayEnd has run
    // it means the timeline is back at its start, and the lights must keep their last brightness
    // instead of dropping to the dimmed state.
    if (!(tl == 0.0 && _endingPlayed)) {
      // The lights take 30 seconds of timeline to recover, so at 15 seconds t is 0.5.
      ApplyFinalLighting(static_cast<float>(tl / 30.0));
      if (tl > 30.0 && audioLowPassFilter) audioLowPassFilter->SetEnabled(false);
    }
  }
}

void InSceneLevelManager::TryRespawn() {
  if (!scene().isPlaying() || isCuttingScene || IsFinalLevel() || _respawnCoolDownCounter > 0) return;
  _respawnCoolDownCounter = RespawnCoolDown;
  // StartLevel clears this count only when the index changes, so the increment survives a restart
  // of the same level.
  ++RespawnCounter;
  StartLevel(m_CurrentIndex, false);
  CorrectCamera();
}

void InSceneLevelManager::Respawn() {
  StartLevel(m_CurrentIndex, false);
  CorrectCamera();
}

// Reads the current index, so a result has to be saved before this call, as the goal does. On the
// last level OnLevelFinished is still raised, but no level follows.
void InSceneLevelManager::JumpToNextLevel(bool useCuttingScene, bool canUnlockLevel) {
  RaiseNamed(this, OnLevelFinished, "OnLevelFinished");
  int next = m_CurrentIndex + 1;
  if (next >= GetTotalLevelCount()) return;
  Prefs& prefs = Prefs::Of(scene());
  // The unlocked index only rises: moving on to level 5 lifts a stored 3 to 5 but leaves a stored
  // 7 alone.
  if (canUnlockLevel && prefs.GetInt("MAX_LEVEL_INDEX_UNLOCKED", 0) < next) prefs.SetInt("MAX_LEVEL_INDEX_UNLOCKED", next);
  StartLevel(next, useCuttingScene);
}

void InSceneLevelManager::JumpToNextLevelIfUnlocked(bool useCuttingScene) {
  if (m_CurrentIndex < GetUnlockedLevelIndex()) JumpToNextLevel(useCuttingScene, true);
}

void InSceneLevelManager::JumpToPrevLevel(bool useCuttingScene) {
  RaiseNamed(this, OnLevelFinished, "OnLevelFinished");
  StartLevel(m_CurrentIndex - 1, useCuttingScene);
}

int InSceneLevelManager::GetUnlockedLevelIndex() { return Prefs::Of(scene()).GetInt("MAX_LEVEL_INDEX_UNLOCKED", 0); }

// Without a playable the time counts as 0, so a call to PlayEnd alone makes this true.
bool InSceneLevelManager::FinalFinished() const {
  double tl = playable ? playable->time() : 0.0;
  // The ending's first frame also reads time 0; it is finished only once it stopped playing.
  return tl == 0.0 && _endingPlayed && !(playable && playable->isPlaying());
}

// Adds up stored results, so what the current level has earned counts only after
// SaveCurrentLevelPrefs.
int InSceneLevelManager::GetCurrentScore() {
  Prefs& prefs = Prefs::Of(scene());
  int sum = 0;
  for (int i = 0; i < GetTotalLevelCount(); ++i) sum += prefs.GetInt(ScoreKey(i), 0);
  log::Chatter(LogLevel::Error, "GetCurrentScore " + std::to_string(sum));
  return sum;
}

// The goal calls this at its timeline's end even if no cut-scene was started, and it also switches
// back on the character that the goal had stopped. Control is returned before the event, so
// listeners see the restored state.
void InSceneLevelManager::EndCutScene() {
  log::Chatter(LogLevel::Warning, "EndCutScene");
  isCuttingScene = false;
  if (playerInput) playerInput->SetEnabled(true);
  if (character) character->SetEnabled(true);
  RaiseNamed(this, OnCutSceneEnd, "OnCutSceneEnd");
}

void InSceneLevelManager::PlayEnd() {
  if (playable) {
    playable->SetAsset(playableAsset_2.get());
    playable->Play();
  }
  // Set even without a playable, so that FinalFinished can still become true.
  _endingPlayed = true;
}

void InSceneLevelManager::GiveRetryHint() {
  // This stored 1 is what tells the next StartLevel to hide the hint again.
  Prefs::Of(scene()).SetInt("RetryHint", 1);
  if (topBarController) {
    if (topBarController->retryHint) topBarController->retryHint->SetActive(true);
    topBarController->OnGetFocus();
  }
}

void InSceneLevelManager::OnStartGoal() {
  // Set ahead of the early return, so a level without flowers is marked as well; the goal clears
  // it at the level switch or when it resets.
  isGoalAniming = true;
  InSceneLevel* level = GetCurrentLevel();
  if (!level || level->FlowerList.empty()) return;
  for (auto& f : level->FlowerList) {
    // A single flower outside a good end state is enough for the hint. Empty references are passed
    // over here, although Score counts them as not good.
    if (!f || f->IsGoodEndStatus()) continue;
    log::Chatter(LogLevel::Warning, "不是完美，显示 Retry");
    GiveRetryHint();
  }
}

void InSceneLevelManager::OnFlowerFall(Flower* flower) {
  GiveRetryHint();
  GameManager* gm = GameManager::instance;
  if (!flower || !gm || !gm->core) return;
  // Unit direction from the flower towards the core: a flower at (0, 0) and a core at (3, 4) give
  // (0.6, 0.8).
  Vec2 d = (gm->core->transform().position().xy() - flower->transform().position().xy()).Normalized();
  gm->ShakeTessaneCamera(Vec3(d.x, d.y, 0), 10);
}

void InSceneLevelManager::SaveCurrentLevelPrefs() {
  InSceneLevel* level = GetCurrentLevel();
  if (!level) return;
  Prefs& prefs = Prefs::Of(scene());
  // A replay that blooms fewer flowers keeps the best result won before.
  std::string key = ScoreKey(m_CurrentIndex);
  // Only a strictly better stored score blocks the write. An equal one is rewritten, so "110" can
  // become "011", and score and status always come from the same run.
  if (prefs.HasKey(key) && prefs.GetInt(key, 0) > level->Score()) return;
  prefs.SetInt(key, level->Score());
  prefs.SetString(FlowerStatusKey(m_CurrentIndex), level->FlowerStatus());
}

void InSceneLevelManager::CorrectCamera() {
  if (!m_Camera || !character) return;
  Vec3 c = character->transform().position();
  Vec3 cam = m_Camera->position();
  // Moves by the difference in x and y only, which leaves the camera's depth alone.
  m_Camera->Translate(Vec3(c.x - cam.x, c.y - cam.y, 0));
}

// --- controls ---

static void StoreVolume(Scene& scene, const char* key, float v) {
  // A NaN would pass through the clamp, and lround has no meaningful result for it.
  if (!std::isfinite(v)) return;
  int stored = static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 1000.0f));
  Prefs& prefs = Prefs::Of(scene);
  // Writes only on a change, so RestoreVolumes, which passes back the value it has just read, does
  // not touch the store.
  if (!prefs.HasKey(key) || prefs.GetInt(key, -1) != stored) prefs.SetInt(key, stored);
}

// The field keeps the linear value as given, the mixer receives decibels, and the store receives
// thousandths clamped to 0 to 1000.
void InSceneLevelManager::SetBGMVolume(float v) {
  BGMValue = v;
  Audio::Of(scene()).SetFloat("BGMVolume", VolumeToDecibels(v));
  StoreVolume(scene(), kBGMVolumeKey, v);
}

void InSceneLevelManager::SetSFXVolume(float v) {
  SFXValue = v;
  Audio::Of(scene()).SetFloat("SFXVolume", VolumeToDecibels(v));
  StoreVolume(scene(), kSFXVolumeKey, v);
}

void InSceneLevelManager::SetHintSetStatus(int setNum, bool status) {
  if (setNum < 0 || setNum >= static_cast<int>(std::size(HintSetStatus))) return;
  HintSetStatus[setNum] = status;
  // The index does not advance after an erase, because the next entry has moved into the freed
  // place.
  for (size_t i = 0; i < HintTextList.size();) {
    InSceneHintTextController* h = HintTextList[i].get();
    if (!h) {
      HintTextList.erase(HintTextList.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (h->setNum == setNum) h->gameObject().SetActive(status);
    ++i;
  }
}

void InSceneLevelManager::ShowTopBar() {
  if (topBarController) topBarController->gameObject().SetActive(true);
}

void InSceneLevelManager::HideTopBar() {
  if (topBarController) topBarController->gameObject().SetActive(false);
}

// Volumes, hint flags and the stored version go along with the scores; the level and volumes in
// use stay as they are until something sets them.
void InSceneLevelManager::ResetData() { Prefs::Of(scene()).DeleteAll(); }

// Collects only the inputs that affect the layout in the current mode. With a button area the
// screen width, row length and button size stay at their defaults, so changing them does not force
// a rebuild.
InSceneLevelManager::ButtonLayoutKey InSceneLevelManager::LevelButtonsKey(float screenWidth) const {
  ButtonLayoutKey k;
  k.count = GetTotalLevelCount();
  if (const RectTransform* area = m_ButtonArea.get()) {
    k.inArea = true;
    k.hidden = !area->isActiveAndEnabled();  // the top bar is hidden: so are they
    if (!k.hidden) {
      const Rect r = area->ScreenRect();
      k.x = r.x, k.y = r.y, k.w = r.w, k.h = r.h;
      const Canvas* canvas = area->canvas();
      // The gap follows the canvas scale: at a scale of 1.5 it is 6.
      k.gap = 4 * (canvas ? canvas->scaleFactor() : 1.0f);
    }
  } else {
    k.screenWidth = screenWidth;
    k.perRow = m_ButtonsPerRow;
    k.size = m_ButtonSize;
  }
  return k;
}

// Depends on nothing but the key, which is what lets CurrentLevelButtons reuse the rectangles
// while the key is equal.
std::vector<LevelButtonRect> InSceneLevelManager::LevelButtonsFor(const ButtonLayoutKey& k) {
  if (k.hidden) return {};
  if (k.inArea) return LevelButtonRow(k.count, {k.x, k.y, k.w, k.h}, k.gap);
  return LevelButtonLayout(k.count, k.perRow, k.size, k.screenWidth);
}

std::vector<LevelButtonRect> InSceneLevelManager::LevelButtons(float screenWidth) const {
  return LevelButtonsFor(LevelButtonsKey(screenWidth));
}

// Returns the cached rectangles, which the next call with a different key overwrites. Labels count
// from 1, so index 0 reads "1"; they are only ever added, so there is at least one for each
// rectangle.
const std::vector<LevelButtonRect>& InSceneLevelManager::CurrentLevelButtons(float screenWidth) {
  ButtonLayout& l = m_ButtonLayout;
  const ButtonLayoutKey key = LevelButtonsKey(screenWidth);
  if (l.valid && key == l.key) return l.rects;
  l.valid = true;
  l.key = key;
  l.rects = LevelButtonsFor(key);
  while (l.labels.size() < l.rects.size()) l.labels.push_back(std::to_string(l.labels.size() + 1));
  return l.rects;
}

void InSceneLevelManager::OnGUI() {
  if (!scene().isPlaying() || !useONGUI) return;
  // Drawn over everything and first to take the pointer, they would start a level from
  // under the title, the pause menu or the closing screen.
  if (const GameManager* gm = GameManager::instance; gm && (!gm->IsGameStarted() || gm->IsGamePausing())) return;
  float w = static_cast<float>(UISystem::Of(scene()).screenWidth());
  const std::vector<LevelButtonRect>& rects = CurrentLevelButtons(w);
  // A player is offered the levels reached so far; the developer every level.
  const size_t offered = scene().debugControls ? rects.size()
                                         : std::min(rects.size(), static_cast<size_t>(std::max(0, GetUnlockedLevelIndex()) + 1));
  // With unlocked index 2 and ten rectangles a player gets indices 0 to 2; a negative stored index
  // counts as 0, which still offers the first level.
  for (size_t i = 0; i < offered; ++i) {
    const LevelButtonRect& r = rects[i];
    if (Gui::Button(scene(), Rect{r.x, r.y, r.w, r.h}, m_ButtonLayout.labels[i])) {
      StartLevel(static_cast<int>(i), false);
      CorrectCamera();
    }
  }
}

// The trace's "level" and "events": the current index and the level events raised since
// the previous line, in order.
static void ContributeLevel(Scene& scene, trace::Line& line) {
  if (InSceneLevelManager* m = scene.FindObjectOfType<InSceneLevelManager>())
    line.Int("level", m->GetCurrentLevelIndex());
  else if (InSceneLevelSwitcher* sw = scene.FindObjectOfType<InSceneLevelSwitcher>())
    line.Int("level", sw->m_CurrentIndex);
  else
    return;
  // Taking the events empties the list, so each appears in one trace line only. A scene with
  // neither manager nor switcher returns above and leaves them in place.
  line.Strings("events", TakeRaisedLevelEvents(scene));
}
// The constructor of this static object registers the callback at program start, so nothing has to
// call it.
static trace::Registration g_LevelTrace(10, &ContributeLevel);

}  // namespace bw
