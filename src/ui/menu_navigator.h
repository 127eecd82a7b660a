// Keyboard and gamepad play of a menu made of buttons and sliders: one of them is always
// selected (outlined and lit like a button under the pointer), Up and Down move between
// rows, Left and Right move within a row or turn a slider, accept clicks, back goes back.
// The pointer selects what it moves onto. When menus are stacked (settings over the pause
// menu), only the one opened last listens.
#pragma once

#include <functional>
#include <vector>

#include "platform/scene/core.h"
#include "platform/ui/ui.h"

namespace bw {

class MenuNavigator : public Component {
 public:
  // What the back button (Escape, Backspace, gamepad B) does; nothing when empty.
  std::vector<UICall> m_OnBack;
  std::vector<std::function<void()>> onBack;  // code listeners
  float sliderStep = 0.1f;                     // of the slider's range, per press
  // While set, the menu ignores keys and buttons (a control waiting for a key to bind).
  bool listening = false;

  struct Item {
    GameObject* object = nullptr;
    Button* button = nullptr;
    Slider* slider = nullptr;
    Rect rect;  // screen pixels, origin top-left
  };
  // The usable buttons and sliders below this object, in rows from the top down (items
  // whose centres lie within half the smaller height of each other share a row), each
  // row from left to right.
  std::vector<std::vector<Item>> Rows() const;
  GameObject* selected() const { return m_Selected.get(); }
  void Select(GameObject* item);
  // Moves the selection by rows (dy, + is down) or within a row (dx, + is right); on a
  // slider, dx turns it instead.
  void Move(int dx, int dy);
  void Accept();
  void Back();
  // Stops listening, and lets this frame's keys pass (the key just bound is no command).
  void SkipThisFrame();
  // The menu that takes the keys and the gamepad: the active one opened last.
  static MenuNavigator* Top(Scene& scene);

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Highlight(GameObject* item);
  void EnsureSelection(const std::vector<std::vector<Item>>& rows);
  Ref<GameObject> m_Selected;
  Ref<GameObject> m_Outline;
  Ref<Button> m_LitButton;
  long m_Serial = 0;
  int64_t m_QuietFrame = -1;
  Vec2 m_LastPointer{-1, -1};
  int m_HeldX = 0, m_HeldY = 0;
  float m_Repeat = 0;
};

}  // namespace bw
