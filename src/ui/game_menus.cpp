#include "ui/game_menus.h"

#include <algorithm>
#include <cmath>

#include "game_flow/game_manager.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/io/input.h"
#include "platform/io/prefs.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/scene/timeline.h"
#include "ui/control_bindings.h"
#include "ui/ui_manager.h"

namespace bw {

// After the level flow, whose start begins the first level and checks the stored data.
BW_COMPONENT(GameMenus, order::LevelUI) {
  t.Field("closingDelay", &GameMenus::closingDelay);
  t.Operation("ShowTitle", &GameMenus::ShowTitle);
  t.Operation("Continue", &GameMenus::Continue);
  t.Operation("OpenLevels", &GameMenus::OpenLevels);
  t.Operation("OpenSettings", &GameMenus::OpenSettings);
  t.Operation("OpenControls", &GameMenus::OpenControls);
  t.Operation("QuitToTitle", &GameMenus::QuitToTitle);
  t.Operation("QuitGame", &GameMenus::QuitGame);
  t.Operation("CloseTop", &GameMenus::CloseTop);
  t.Operation("ToggleFullscreen", &GameMenus::ToggleFullscreen);
}

namespace {
// The pages a page can open; any other open window (the pause menu) is what they sit on.
bool IsPage(std::string_view w) {
  return w == GameMenus::kTitle || w == GameMenus::kLevels || w == GameMenus::kSettings || w == GameMenus::kControls ||
         w == GameMenus::kClosing;
}
// Seconds of play are stored in steps of this, not every frame.
constexpr float kStoreEvery = 5;
// The banners that teach play. The level behind the title opens them as it starts; they
// wait out of sight until play begins, so a fresh save meets the move hint after the title.
constexpr const char* kPlayHints[] = {"LightHint Move", "LightingHint Split"};
void ShowPlayHints(bool show) {
  UIManager* ui = UIManager::instance;
  if (!ui) return;
  for (const char* name : kPlayHints)
    if (GameObject* w = ui->GetWindow(name); w && w->activeSelf() != show) w->SetActive(show);
}
}  // namespace

GameMenus* GameMenus::Get(Scene& scene) {
  for (GameMenus* m : scene.FindObjectsOfType<GameMenus>())
    if (m->isActiveAndEnabled()) return m;
  return nullptr;
}

void GameMenus::Awake() {}

void GameMenus::Start() {
  Scene& s = scene();
  controls::RestoreBindings(s);
  Prefs& prefs = Prefs::Of(s);
  if (prefs.HasKey(kFullscreenKey) && (prefs.GetInt(kFullscreenKey, 0) != 0) != s.app.fullscreenWanted) {
    s.app.fullscreenWanted = prefs.GetInt(kFullscreenKey, 0) != 0;
    s.app.fullscreenChanged = true;
  }
  if (!s.app.titleScreen) {
    // Scripted runs play from their first frame.
    if (GameManager::instance) GameManager::instance->StartGame();
    return;
  }
  // The level behind the title is the one Continue goes on with.
  if (InSceneLevelManager* lm = InSceneLevelManager::Get(); lm && lm->GetCurrentLevelIndex() != ContinueIndex())
    lm->StartLevel(ContinueIndex(), false);
  ShowTitle();
}

void GameMenus::OnDestroy() { StoreTime(); }

int GameMenus::ContinueIndex() const {
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  if (!lm || lm->GetTotalLevelCount() == 0) return 0;
  return std::clamp(lm->GetUnlockedLevelIndex(), 0, lm->GetTotalLevelCount() - 1);
}

int GameMenus::timePlayed() const {
  return Prefs::Of(const_cast<Scene&>(scene())).GetInt(kTimePlayedKey, 0) + static_cast<int>(m_Unstored);
}

void GameMenus::StoreTime() {
  const int whole = static_cast<int>(m_Unstored);
  if (whole <= 0) return;
  Prefs& prefs = Prefs::Of(scene());
  prefs.SetInt(kTimePlayedKey, prefs.GetInt(kTimePlayedKey, 0) + whole);
  m_Unstored -= static_cast<float>(whole);
}

bool GameMenus::IsOpen(std::string_view window) const {
  return UIManager::instance && UIManager::instance->IsWindowOpen(window);
}

void GameMenus::Open(const char* window) {
  UIManager* ui = UIManager::instance;
  if (!ui) return;
  // The page below stays open but out of sight until this one closes.
  if (!m_Stack.empty())
    if (GameObject* below = ui->GetWindow(m_Stack.back())) below->SetActive(false);
  if (m_Stack.empty() && GameManager::instance && GameManager::instance->IsGamePausing())
    if (GameObject* pause = ui->GetWindow(GameManager::instance->PauseWindowName())) {
      m_Stack.emplace_back(GameManager::instance->PauseWindowName());
      pause->SetActive(false);
    }
  if (ui->CreateWindow(window)) m_Stack.emplace_back(window);
}

void GameMenus::CloseTop() {
  UIManager* ui = UIManager::instance;
  if (!ui || m_Stack.empty()) return;
  // The title is the bottom page of its stack: back from it goes nowhere.
  if (m_Stack.size() == 1 && m_Stack.back() == kTitle) return;
  ui->RemoveWindow(m_Stack.back());
  m_Stack.pop_back();
  if (!m_Stack.empty()) {
    if (GameObject* below = ui->GetWindow(m_Stack.back())) below->SetActive(true);
    // The pause menu is not a page of ours: once it shows again it is the game manager's.
    if (!IsPage(m_Stack.back()) && m_Stack.size() == 1) m_Stack.clear();
  }
}

void GameMenus::CloseAll() {
  UIManager* ui = UIManager::instance;
  for (auto it = m_Stack.rbegin(); it != m_Stack.rend(); ++it)
    if (ui && IsPage(*it)) ui->RemoveWindow(*it);
    else if (ui)
      if (GameObject* w = ui->GetWindow(*it)) w->SetActive(true);
  m_Stack.clear();
}

void GameMenus::ShowTitle() {
  CloseAll();
  if (GameManager* gm = GameManager::instance) {
    gm->StopGame();
    if (GameObject* b = gm->menuButton.get()) b->SetActive(false);
  } else {
    scene().time().timeScale = 0;
  }
  m_ClosingShown = false;
  Open(kTitle);
}

void GameMenus::Resume() {
  CloseAll();
  ShowPlayHints(true);
  if (GameManager* gm = GameManager::instance) {
    gm->StartGame();
    gm->SetIsGamePausing(false);  // shows the menu button again
  } else {
    scene().time().timeScale = 1;
  }
}

void GameMenus::Continue() { StartAt(ContinueIndex()); }

void GameMenus::StartAt(int levelIndex) {
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  Resume();
  if (lm && (levelIndex != lm->GetCurrentLevelIndex() || lm->isGoalAniming || lm->FinalFinished() || lm->endingPlayed()))
    lm->StartLevel(levelIndex, false);
}

void GameMenus::OpenLevels() { Open(kLevels); }
void GameMenus::OpenSettings() { Open(kSettings); }
void GameMenus::OpenControls() { Open(kControls); }

void GameMenus::QuitToTitle() {
  StoreTime();
  ShowTitle();
}

void GameMenus::QuitGame() {
  StoreTime();
  scene().app.quit = true;
}

void GameMenus::ToggleFullscreen() {
  Scene& s = scene();
  s.app.fullscreenWanted = !s.app.fullscreenWanted;
  s.app.fullscreenChanged = true;
  Prefs::Of(s).SetInt(kFullscreenKey, s.app.fullscreenWanted ? 1 : 0);
}

void GameMenus::ShowClosing() {
  if (m_ClosingShown) return;
  m_ClosingShown = true;
  StoreTime();
  CloseAll();
  if (GameManager* gm = GameManager::instance) {
    gm->StopGame();
    // Play is over: no pause menu over the closing screen.
    if (GameObject* b = gm->menuButton.get()) b->SetActive(false);
  }
  Open(kClosing);
}

void GameMenus::Update() {
  Input& in = Input::Of(scene());
  // Alt+Enter and F11 switch full screen anywhere.
  if (in.GetKeyDown("F11") || ((in.GetKey("LeftAlt") || in.GetKey("RightAlt")) && in.GetKeyDown("Return")))
    ToggleFullscreen();

  GameManager* gm = GameManager::instance;
  const bool playing = gm ? gm->IsGameStarted() && !gm->IsGamePausing() : true;
  if (playing && scene().app.titleScreen) {
    m_Unstored += time().unscaledDeltaTime;
    if (m_Unstored >= kStoreEvery) StoreTime();
  }

  // The ending: once the final level has relit, the closing screen, then the title.
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  const bool ending = lm && lm->endingPlayed() && lm->playable && lm->playableAsset_2 &&
                      lm->playable->asset() == lm->playableAsset_2.get() && lm->playable->isPlaying();
  if (ending && !m_EndingWasPlaying) m_EndingTime = 0;
  if (m_EndingTime >= 0) {
    m_EndingTime += time().deltaTime;
    if (m_EndingTime >= closingDelay || !ending) {
      m_EndingTime = -1;
      if (scene().app.titleScreen) ShowClosing();
    }
  }
  m_EndingWasPlaying = ending;

  if (!m_Stack.empty() && m_Stack.front() == kTitle) ShowPlayHints(false);
}

}  // namespace bw
