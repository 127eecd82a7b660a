// The window manager: window templates registered by object name, created on demand as
// children of one canvas and removed by window id (the pause screens, hints, the
// all-flowers-found window).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

class UIManager : public Component {
 public:
  static UIManager* instance;

  // Window templates kept in the scene as (usually inactive) objects; the object's name
  // is the window name.
  std::vector<Ref<GameObject>> UIZendelsArray;
  // Window templates from the scene file's "templates", by template name.
  std::vector<std::string> UIZendelsTemplates;
  Ref<Transform> Canvas;

  // Creates the window `zendelName` under the canvas, recorded under `windowID`
  // (empty: the window name). False, with a warning, when it cannot.
  bool CreateWindow(std::string_view zendelName, std::string_view windowID = {});
  // Destroys and forgets an open window; false when the id is not open.
  bool RemoveWindow(std::string_view windowID);

  bool IsWindowOpen(std::string_view windowID) const;
  GameObject* GetWindow(std::string_view windowID) const;  // null when closed or destroyed
  bool HasTemplate(std::string_view zendelName) const;

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class UIPanelBase;
  struct Zendel {
    Ref<GameObject> object;    // template object, or
    std::string templateName;  // a scene-file template
    bool fromFile = false;
  };
  // Forgets `windowID` only while it still maps to `obj` (a panel being destroyed).
  void ForgetWindow(std::string_view windowID, const GameObject* obj);
  void AddZendel(const std::string& name, Zendel z);
  std::map<std::string, Zendel, std::less<>> m_UIZendelsDict;
  std::map<std::string, Ref<GameObject>, std::less<>> m_windowDict;
};

// A window that removes itself cleanly, and fades in when it opens.
class UIPanelBase : public Component {
 public:
  std::string zendelName;
  float fadeInTime = 0.25f;  // unscaled seconds; the pause screen opens while time stands still

  void RemoveSelf();
  void OnEnable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  float m_Fade = 1;
  bool m_Removing = false;
};

// The pause panel's close button.
class OnClose : public Component {
 public:
  void OnClosePauseUIButtonClicked();
};

}  // namespace bw
