/*
 * Keeps one shared instance that owns the pause and started flags. Buttons, the Escape key and
 * loss of focus all go through SetIsGamePausing, which keeps the time scale, menu button and pause
 * window in step. Pointer reads go through a cache that the first request in a frame fills and
 * LateUpdate marks stale.
 */
#include "game_flow/game_manager.h"

#include "game_flow/utility.h"
#include "input/player_input.h"
#include "platform/render/camera.h"
#include "platform/io/input.h"
#include "platform/render/light2d.h"
#include "platform/base/log.h"
#include "platform/ui/ui.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/vcam.h"
#include "ui/menu_navigator.h"
#include "ui/ui_manager.h"

namespace bw {

GameManager* GameManager::instance = nullptr;

// Early, so the pause toggle and the pointer position are settled before game code reads them.
BW_COMPONENT(GameManager, order::GameFlow) {
  BW_FIELDS(t, isDebuging, usingLight, debugIsPhone, core, menuButton);
  t.Operation("StartGame", &GameManager::StartGame);
  t.Operation("PauseGame", &GameManager::PauseGame);
  t.Operation("ResumeGame", &GameManager::ResumeGame);
}

void GameManager::Awake() {
  // A leftover pointer to a manager that is no longer alive does not count, so this one takes
  // over.
  const bool duplicate = instance && instance != this && instance->IsAlive();
  if (!duplicate) instance = this;

  if (!core) core.Reset(scene().FindWithTag("Core"));

  if (!usingLight) {
    // The lights are collected before the aura object is deactivated, so that change cannot alter
    // the list.
    auto lights = Utility::GetAllObjsOfType<Light2D>(scene(), false);
    if (GameObject* aura = scene().Find("AuraRunic when light")) aura->SetActive(false);
    for (Light2D* l : lights) l->SetRange(0);
  }

  // A second manager goes away; it does so after the steps above so that nothing runs on
  // a destroyed object.
  if (duplicate) scene().DestroyImmediate(&gameObject());
}

void GameManager::OnDestroy() {
  // A duplicate being destroyed must not clear the pointer to the manager that stays.
  if (instance == this) instance = nullptr;
}

// Starting unpaused also sets the time scale to 1, shows the menu button and removes a pause
// window.
void GameManager::Start() { SetIsGamePausing(false); }

// The phone window is chosen on Android, or on any platform while debugIsPhone is set.
std::string_view GameManager::PauseWindowName() const {
#if defined(__ANDROID__)
  constexpr bool android = true;
#else
  constexpr bool android = false;
#endif
  return (debugIsPhone || android) ? "LightingPhonePausingMask" : "LightingPausingMask";
}

void GameManager::SetIsGamePausing(bool value) {
  // Opening and closing must use the same window name, so debugIsPhone should not change during a
  // pause.
  const std::string_view window = PauseWindowName();
  m_isGamePausing = value;
  scene().time().timeScale = value ? 0.0f : 1.0f;
  if (!value)
    for (PlayerInput* input : scene().FindObjectsOfType<PlayerInput>()) input->ForgetUnpublishedPresses();
  if (GameObject* b = menuButton.get()) b->SetActive(!value);
  UIManager* ui = UIManager::instance;
  // The flag, time scale and button are already set by now, so pausing works without a UI manager.
  if (!ui) return;
  if (value)
    ui->CreateWindow(window);
  else
    ui->RemoveWindow(window);
}

void GameManager::StopGame() {
  SetIsGamePausing(false);
  m_isGameStarted = false;
  // Must follow SetIsGamePausing(false), which sets the time scale to 1.
  scene().time().timeScale = 0;
}

void GameManager::Update() {
  Input& in = Input::Of(scene());
  // Escape (or the gamepad's Start) pauses; a pause menu with keyboard control closes
  // itself, so the key only resumes here where there is none.
  if (m_isGameStarted && (in.GetKeyDown("Escape") || in.GetButtonDown("Pause"))) {
    if (!m_isGamePausing) SetIsGamePausing(true);
    else if (!MenuNavigator::Top(scene())) SetIsGamePausing(false);
  }
  // A player who switched away is not playing: the pause menu waits for them.
  if (m_isGameStarted && !m_isGamePausing && in.FocusLostThisFrame()) SetIsGamePausing(true);
  if (isDebuging && scene().debugControls && in.GetKeyDown("LeftControl")) {
    UISystem* ui = UISystem::Find(scene());
    if (ui && ui->IsPointerOverGameObject()) {
      GameObject* sel = ui->currentSelectedGameObject();
      log::Info(sel ? sel->name() : std::string("null"));
    }
  }
}

void GameManager::LateUpdate() { m_isInputPositionUpdated = false; }

void GameManager::RefreshInputPosition() {
  // Later requests in the same frame return the stored positions, so all callers see the same
  // pointer.
  if (m_isInputPositionUpdated) return;
  m_isInputPositionUpdated = true;
  ++m_InputReads;
  Input& in = Input::Of(scene());
  // The first touch takes precedence over the mouse.
  Vec2 p = in.touchCount() > 0 ? in.GetTouch(0).position : in.mousePosition();
  m_inputScreenPosition = Vec3{p.x, p.y, 0};
  // Without a main camera the world position is simply the screen position.
  if (Camera* cam = Camera::main(scene()))
    m_inputWorldPosition = cam->ScreenToWorldPoint(m_inputScreenPosition);
  else
    m_inputWorldPosition = m_inputScreenPosition;
}

Vec2 GameManager::GetInputScreenPosition() {
  RefreshInputPosition();
  return m_inputScreenPosition.xy();
}

Vec3 GameManager::GetInputWorldPosition() {
  RefreshInputPosition();
  return m_inputWorldPosition;
}

void GameManager::ShakeTessaneCamera(Vec3 direction, float strength) {
  if (auto* src = gameObject().GetComponent<ImpulseSource>()) src->GenerateImpulse(direction * strength);
}

}  // namespace bw
