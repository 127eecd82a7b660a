/*
 * Keeps a current index into a list of levels and moves the character to the chosen level's start
 * point. Scene start, the R key, the on-screen buttons and Respawn go through StartLevel and then
 * CorrectCamera, in that order, because the camera is shifted to where the character stands after
 * the spawn. Components enter a shared list as they are reset, and Get looks there for an active
 * one.
 */
#include "game_flow/in_scene_level_switcher.h"

#include <string>

#include "character/character_controller_base.h"
#include "game_flow/first_active.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/io/input.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/ui.h"

namespace bw {

StaticEvent InSceneLevelSwitcher::OnLevelStart;
Ref<InSceneLevelSwitcher> InSceneLevelSwitcher::g_InSceneLevelSwitcher;

BW_COMPONENT(InSceneLevelSwitcher, order::Default) {
  BW_FIELDS(t, m_Character, m_Levels, m_ButtonSize, m_ButtonsPerRow, m_Camera, m_CurrentIndex);
  t.Operation("Respawn", &InSceneLevelSwitcher::Respawn);
  t.Operation("CorrectCamera", &InSceneLevelSwitcher::CorrectCamera);
}

// A function-local static is built on first use, so the list exists whenever the first Reset adds
// to it.
static std::vector<Ref<InSceneLevelSwitcher>>& Switchers() {
  static std::vector<Ref<InSceneLevelSwitcher>> all;
  return all;
}

InSceneLevelSwitcher* InSceneLevelSwitcher::Get() { return FirstActive(g_InSceneLevelSwitcher, Switchers()); }

void InSceneLevelSwitcher::Reset() { Switchers().emplace_back(this); }

// Events of a scene that goes away must not show up in a later scene's trace.
void InSceneLevelSwitcher::OnDestroy() { TakeRaisedLevelEvents(scene()); }

void InSceneLevelSwitcher::Start() {
  StartLevel(0);
  CorrectCamera();
}

void InSceneLevelSwitcher::StartLevel(int a_Index) {
  // An index outside the list changes nothing and raises no event: with three levels, -1 and 3 are
  // both dropped.
  if (a_Index < 0 || a_Index >= static_cast<int>(m_Levels.size())) return;
  InSceneLevel* level = m_Levels[static_cast<size_t>(a_Index)].get();
  // A missing character, level or start point skips only the move; the index and the event below
  // still follow.
  if (m_Character && level && level->m_StartPoint) m_Character->SpawnAndResetAtPosition(level->m_StartPoint->position());
  // Stored before the event is raised, so a listener that reads the index already sees the new
  // level.
  m_CurrentIndex = a_Index;
  NoteLevelEvent(scene(), "InSceneLevelSwitcher.OnLevelStart");
  OnLevelStart.Raise();
}

void InSceneLevelSwitcher::Respawn() {
  StartLevel(m_CurrentIndex);
  CorrectCamera();
}

void InSceneLevelSwitcher::CorrectCamera() {
  if (!m_Camera || !m_Character) return;
  Vec3 c = m_Character->transform().position();
  Vec3 cam = m_Camera->position();
  // The shift has no z part, as only x and y are to match: a character at (12, 3) and a camera at
  // (10, 0) give (2, 3, 0).
  m_Camera->Translate(Vec3(c.x - cam.x, c.y - cam.y, 0));
}

void InSceneLevelSwitcher::Update() {
  if (Input::Of(scene()).GetKeyDown("R")) {
    StartLevel(m_CurrentIndex);
    CorrectCamera();
  }
}

void InSceneLevelSwitcher::OnGUI() {
  float w = static_cast<float>(UISystem::Of(scene()).screenWidth());
  std::vector<LevelButtonRect> rects =
      LevelButtonLayout(static_cast<int>(m_Levels.size()), m_ButtonsPerRow, m_ButtonSize, w);
  for (size_t i = 0; i < rects.size(); ++i) {
    const LevelButtonRect& r = rects[i];
    // Labels count from 1 and levels from 0, so the button "1" starts level 0.
    if (Gui::Button(scene(), Rect{r.x, r.y, r.w, r.h}, std::to_string(i + 1))) {
      StartLevel(static_cast<int>(i));
      CorrectCamera();
    }
  }
}

}  // namespace bw
