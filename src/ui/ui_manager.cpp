/*
 * Keeps two maps: templates by window name, filled in Awake, and open windows by id. CreateWindow
 * copies a template under the canvas and records the copy; RemoveWindow destroys the copy and
 * drops its entry. A panel on the copy is given the window name, which it uses to close itself
 * through the manager and to drop its entry when something else destroys it. The panel also runs
 * its own fade on unscaled time.
 */
#include "ui/ui_manager.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/ui.h"

namespace bw {

UIManager* UIManager::instance = nullptr;

void UIManager::AddZendel(const std::string& name, Zendel z) {
  // Two templates of one name would make CreateWindow depend on scene order; the first
  // one wins and the designer hears about the second.
  if (m_UIZendelsDict.count(name)) {
    log::Warning("UIManager: a second window template named \"" + name + "\" is ignored");
    return;
  }
  m_UIZendelsDict.emplace(name, std::move(z));
}

void UIManager::Awake() {
  if (instance && instance != this && instance->IsAlive())
    scene().Destroy(this);
  else
    instance = this;
  if (!Canvas) log::Error("UIManager need Canvas Reference!");
  else Canvas->gameObject().SetActive(true);
  // Scene objects are registered before the scene file's templates, so when both use one name the
  // scene object wins.
  for (auto& t : UIZendelsArray) {
    if (!t) continue;
    Zendel z;
    z.object = t;
    AddZendel(t->name(), std::move(z));
  }
  for (auto& name : UIZendelsTemplates) {
    Zendel z;
    z.templateName = name;
    z.fromFile = true;
    AddZendel(name, std::move(z));
  }
}

void UIManager::OnDestroy() {
  // A second manager being destroyed must not clear the pointer to the one in use.
  if (instance == this) instance = nullptr;
}

bool UIManager::HasTemplate(std::string_view zendelName) const { return m_UIZendelsDict.find(zendelName) != m_UIZendelsDict.end(); }

bool UIManager::CreateWindow(std::string_view zendelName, std::string_view windowID) {
  auto it = m_UIZendelsDict.find(zendelName);
  if (it == m_UIZendelsDict.end()) {
    log::Warning("cant find windowID " + std::string(zendelName));
    return false;
  }
  const Zendel& z = it->second;
  // A scene template's object may have gone since Awake. File templates have no object here, so
  // their failure shows only when InstantiateTemplate returns null.
  if (!z.fromFile && !z.object) {
    log::Warning("cant load windowZendel " + std::string(zendelName));
    return false;
  }
  std::string id(windowID.empty() ? zendelName : windowID);
  // The id must be free, but the template may be reused: one template can be open several times
  // under different ids.
  if (auto w = m_windowDict.find(id); w != m_windowDict.end()) {
    log::Warning("Window " + id + "is already existed.");
    return false;
  }
  Transform* parent = Canvas.get();
  GameObject* copy = nullptr;
  if (z.fromFile) {
    copy = scene().InstantiateTemplate(z.templateName, parent);
    if (!copy) {
      log::Warning("cant load windowZendel " + std::string(zendelName));
      return false;
    }
  } else {
    copy = scene().Instantiate(*z.object, parent);
  }
  copy->SetName(std::string(zendelName));
  m_windowDict.emplace(id, Ref<GameObject>(copy));
  if (auto* panel = copy->GetComponent<UIPanelBase>()) panel->zendelName = std::string(zendelName);
  // Templates kept in the scene are usually inactive so they do not show; the copy is a
  // live window.
  copy->SetActive(true);
  return true;
}

bool UIManager::RemoveWindow(std::string_view windowID) {
  auto it = m_windowDict.find(windowID);
  if (it == m_windowDict.end()) return false;
  if (GameObject* o = it->second.get())
    scene().Destroy(o);
  else
    log::Info("Window \"" + std::string(windowID) + "\" is Destroyed by other system!");
  // The entry goes even when the object was already destroyed elsewhere, which frees the id for a
  // new window; the result is still true.
  m_windowDict.erase(it);
  return true;
}

void UIManager::ForgetWindow(std::string_view windowID, const GameObject* obj) {
  auto it = m_windowDict.find(windowID);
  // The object is compared because the id may have been reused: a panel destroyed late must not
  // erase the entry of a newer window.
  if (it != m_windowDict.end() && it->second.get() == obj) m_windowDict.erase(it);
}

bool UIManager::IsWindowOpen(std::string_view windowID) const { return m_windowDict.find(windowID) != m_windowDict.end(); }

GameObject* UIManager::GetWindow(std::string_view windowID) const {
  auto it = m_windowDict.find(windowID);
  return it == m_windowDict.end() ? nullptr : it->second.get();
}

// ------------------------------------------------------------------ UIPanelBase

void UIPanelBase::RemoveSelf() {
  // A nested call during removal returns here, so the object is not destroyed twice.
  if (m_Removing) return;
  m_Removing = true;
  bool removed = UIManager::instance && UIManager::instance->RemoveWindow(zendelName);
  // A panel that the manager does not list under its name destroys its own object instead.
  if (!removed) scene().Destroy(&gameObject());
  m_Removing = false;
}

void UIPanelBase::OnEnable() {
  // With no fade time the panel starts at full alpha, and Update returns at once.
  m_Fade = fadeInTime > 0 ? 0.0f : 1.0f;
  if (auto* g = gameObject().GetComponent<CanvasGroup>()) g->alpha = m_Fade;
}

void UIPanelBase::Update() {
  if (m_Fade >= 1) return;
  m_Fade = fadeInTime > 0 ? std::min(1.0f, m_Fade + time().unscaledDeltaTime / fadeInTime) : 1.0f;
  // m_Fade grows linearly while alpha follows a smoothstep curve. With fadeInTime 0.25, a frame of
  // 0.05 s adds 0.2, and the first alpha is 0.04 * 2.6 = 0.104.
  if (auto* g = gameObject().GetComponent<CanvasGroup>()) g->alpha = m_Fade * m_Fade * (3 - 2 * m_Fade);
}

void UIPanelBase::OnDestroy() {
  // A window destroyed from outside must not stay listed as open.
  if (UIManager::instance && !zendelName.empty()) UIManager::instance->ForgetWindow(zendelName, &gameObject());
}

BW_COMPONENT(UIManager, order::UIWindows) {
  t.Field("UIZendelsArray", &UIManager::UIZendelsArray);
  t.Field("UIZendelsTemplates", &UIManager::UIZendelsTemplates).NamesTemplate();
  t.Field("Canvas", &UIManager::Canvas);
}

BW_COMPONENT(UIPanelBase, order::Default) {
  BW_FIELDS(t, zendelName, fadeInTime);
  t.Operation("RemoveSelf", &UIPanelBase::RemoveSelf);
}

}  // namespace bw
