/*
 * Switches lists of behaviours, objects and colliders on when the first collider with the target
 * tag enters a zone and off when the last one leaves, with a level start emptying the count. The
 * interaction half ties an interactable to one Interactor while that is in range, and keeps it
 * subscribed only while interaction is also allowed. A button press goes from InteractButton
 * through Interactor::TryInteract to OnInteractStart on each subscriber, where a door opens and
 * withdraws until the interactor has left.
 */
#include "level_objects/zones/zones.h"

#include <algorithm>

#include "game_flow/in_scene_level_manager.h"
#include "input/button_input.h"
#include "input/player_input.h"
#include "platform/base/log.h"
#include "platform/physics/physics2d.h"
#include "platform/physics/physics3d.h"
#include "platform/render/render_components.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

BW_COMPONENT(ActiveZone, order::Default) {
  BW_FIELDS(t, triggerObject, colliders, sceneBehaviours, sceneObjects, targetTag, SetTriggerOnAwake,
               DeactiveOnAwake, OnActiveEvent, OnDeactiveEvent);
  t.Operation("OnLevelStart", &ActiveZone::OnLevelStart);
}
BW_COMPONENT(ActiveZonePlus, order::Default) {
  BW_FIELDS(t, triggerObject, colliders, sceneBehaviours, sceneObjects, targetTag, SetTriggerOnAwake,
               DeactiveOnAwake, OnActiveEvent, OnDeactiveEvent, startRetryCount, RetryCountLast);
  t.Operation("OnLevelStart", &ActiveZonePlus::OnLevelStart);
}
BW_COMPONENT(Interactor, order::Default) { t.Operation("TryInteract", &Interactor::TryInteractYes); }
BW_COMPONENT(InteractableObject, order::Default) {
  BW_FIELDS(t, interactTrigger, interactOuterTrigger, interactableUI);
}
BW_COMPONENT(AutoDoor, order::Default) {
  BW_FIELDS(t, interactTrigger, interactOuterTrigger, interactableUI, door, interactedScale,
               interactableColor, canOpen);
}
BW_COMPONENT(InteractTalk, order::Default) {
  BW_FIELDS(t, interactTrigger, interactableUI);
}
BW_COMPONENT(PoppinTalking, order::Default) {
  BW_FIELDS(t, interactTrigger, interactableUI);
}
BW_COMPONENT(CoreBag, order::Default) {}
BW_COMPONENT(ItemList, order::Default) { t.Field("SlotLayout", &ItemList::SlotLayout); }
BW_COMPONENT(InteractButton, order::Default) { t.Field("m_Interactor", &InteractButton::m_Interactor); }

// ---------------------------------------------------------------- zones

namespace {
// p must be the ActiveZone pointer that OnEnable hands over, since the cast cannot check it.
void LevelStartThunk(void* p) { static_cast<ActiveZone*>(p)->OnLevelStart(); }
}  // namespace

void ActiveZone::Awake() {
  if (!triggerObject) triggerObject.Reset(&gameObject());
}
void ActiveZone::OnEnable() { InSceneLevelManager::SubscribeOnLevelStart({&LevelStartThunk, this}); }
void ActiveZone::OnDisable() { InSceneLevelManager::UnsubscribeOnLevelStart({&LevelStartThunk, this}); }

const std::string* ActiveZone::TagOf3D(Collider3D* a_Other) { return a_Other ? &a_Other->gameObject().tag() : nullptr; }
const std::string* ActiveZone::TagOf2D(Collider2D* a_Other) { return a_Other ? &a_Other->gameObject().tag() : nullptr; }

void ActiveZone::OnTriggerExit(Collider3D* a_Other) { Left(a_Other, TagOf3D(a_Other)); }
void ActiveZone::OnTriggerExit2D(Collider2D* a_Other) { Left(a_Other, TagOf2D(a_Other)); }

// Repeated calls for a collider already counted change nothing, which lets OnTriggerStay call this
// on each step. The stored pointers serve only for comparison and are not dereferenced.
void ActiveZone::Enter(const Object* a_Collider) {
  if (std::find(m_Inside.begin(), m_Inside.end(), a_Collider) != m_Inside.end()) return;
  if (insiderCounter == 0) SetAll(true);
  m_Inside.push_back(a_Collider);
  insiderCounter = static_cast<int>(m_Inside.size());
}

void ActiveZone::Left(const Object* a_Collider, const std::string* a_Tag) {
  if (!a_Tag || *a_Tag != targetTag) return;
  auto it = std::find(m_Inside.begin(), m_Inside.end(), a_Collider);
  if (it == m_Inside.end()) return;
  // Tested before the erase, so 1 means this collider is the last one inside. With two inside, the
  // first exit only lowers the count to 1 and the second switches the zone off.
  if (insiderCounter == 1) SetAll(false);
  m_Inside.erase(it);
  insiderCounter = static_cast<int>(m_Inside.size());
}

void ActiveZone::Entered3D(Collider3D* a_Other) {
  if (!a_Other || !a_Other->gameObject().CompareTag(targetTag)) return;
  log::Info("Triggered!");
  Enter(a_Other);
}

// A collider already inside when a level start emptied the count is counted again.
void ActiveZone::OnTriggerStay(Collider3D* a_Other) {
  if (a_Other && a_Other->gameObject().CompareTag(targetTag)) Enter(a_Other);
}

void ActiveZone::Entered2D(Collider2D* a_Other) {
  log::Info("Triggered!");
  if (!a_Other || !a_Other->gameObject().CompareTag(targetTag)) return;
  Enter(a_Other);
  log::Info(gameObject().name() + " OnTrigger " + a_Other->gameObject().name() + " Enter");
}

void ActiveZone::SetAll(bool a_Value) {
  SetBehavioursEnable(a_Value);
  SetObjectsEnable(a_Value);
  SetCollidersEnable(a_Value);
  // The calls run last, when the listed behaviours, objects and colliders have already been
  // switched.
  for (const UICall& call : a_Value ? OnActiveEvent : OnDeactiveEvent) call.Call(gameObject(), 0);
}
void ActiveZone::SetBehavioursEnable(bool a_Value) {
  for (auto& c : sceneBehaviours)
    if (c) c->SetEnabled(a_Value);
}
void ActiveZone::SetObjectsEnable(bool a_Value) {
  for (auto& o : sceneObjects)
    if (o) o->SetActive(a_Value);
}
void ActiveZone::SetCollidersEnable(bool a_Value) {
  for (auto& c : colliders)
    if (c) c->SetEnabled(a_Value);
}

void ActiveZone::OnLevelStart() {
  if (!isActiveAndEnabled()) return;
  if (SetTriggerOnAwake && triggerObject)
    for (Collider3D* c : triggerObject->GetComponentsInChildren<Collider3D>(true))
      if (!c->isTrigger) {
        c->isTrigger = true;
        c->RefreshShape();
      }
  // This runs OnDeactiveEvent too, even when nothing had entered.
  if (DeactiveOnAwake) SetAll(false);
  // Whatever is still inside is counted again by its next physics step inside.
  m_Inside.clear();
  // Emptied without going through Left, so an exit that arrives before the collider is counted
  // again finds no entry and does nothing.
  insiderCounter = 0;
}

// With startRetryCount 3 and RetryCountLast 2, counts 3 and 4 pass and 5 does not, since 5 - 3 is
// not below 2. Without a manager the count is taken as 0.
bool ActiveZonePlus::isInCount() const {
  InSceneLevelManager* manager = InSceneLevelManager::Get();
  const int c = manager ? manager->RespawnCounter : 0;
  if (c < startRetryCount) return false;
  if (RetryCountLast == 0) return true;
  return c - startRetryCount < RetryCountLast;
}
// Exits are not held to the window: a collider counted in while it was open can still switch the
// zone off after it has closed.
void ActiveZonePlus::Entered3D(Collider3D* a_Other) {
  if (isInCount()) ActiveZone::Entered3D(a_Other);
}
void ActiveZonePlus::Entered2D(Collider2D* a_Other) {
  if (isInCount()) ActiveZone::Entered2D(a_Other);
}
// Needs the same gate, or a collider turned away on entry would be counted while it stays. It also
// counts in a collider already inside when the window opens.
void ActiveZonePlus::OnTriggerStay(Collider3D* a_Other) {
  if (isInCount()) ActiveZone::OnTriggerStay(a_Other);
}

// ---------------------------------------------------------------- interaction

void Interactor::Subscribe(InteractableObject* a_Listener) { m_Listeners.emplace_back(a_Listener); }
void Interactor::Unsubscribe(InteractableObject* a_Listener) {
  for (size_t i = m_Listeners.size(); i-- > 0;)
    if (m_Listeners[i].get() == a_Listener) {
      m_Listeners.erase(m_Listeners.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}
void Interactor::TryInteract(InteractType a_Type) {
  if (m_Listeners.empty()) return;
  const InteractArgs args{a_Type};
  // A listener may unsubscribe while it handles the event.
  const std::vector<Ref<InteractableObject>> listeners = m_Listeners;
  // Because the loop runs over the copy, a listener that leaves the list during it is still called
  // if its turn has not come.
  for (const auto& l : listeners)
    if (l) l->OnInteractStart(&gameObject(), args);
}

namespace {
Interactor* InteractorOf(Collider2D* a_Other) {
  return a_Other ? a_Other->gameObject().GetComponentInParent<Interactor>() : nullptr;
}
}  // namespace

void InteractableObject::Awake() {
  if (interactableUI && scene().isPlaying()) interactableUI->SetActive(false);
  if (!interactTrigger) interactTrigger.Reset(gameObject().GetComponentInChildren<Collider2D>(true));
  if (!interactOuterTrigger) interactOuterTrigger = interactTrigger;
  if (!interactTrigger) {
    log::Error(gameObject().name() + " need interactTrigger!");
    SetEnabled(false);
    return;
  }
  if (!interactTrigger->isTrigger) {
    interactTrigger->isTrigger = true;
    interactTrigger->RefreshShape();
  }
}

// The first interactor to arrive is kept, and others are ignored until it is let go. It is stored
// before CheckInteractable because OnInteractable subscribes through it.
void InteractableObject::OnTriggerEnter2D(Collider2D* a_Other) {
  Interactor* found = InteractorOf(a_Other);
  if (_interactor || !found) return;
  _interactor.Reset(found);
  OnInRange();
  CheckInteractable();
}

void InteractableObject::OnTriggerExit2D(Collider2D* a_Other) {
  if (!_interactor || InteractorOf(a_Other) != _interactor.get()) return;
  OnOutRange();
  CheckInteractable();
  // Let go last: CheckInteractable can reach OnDisInteractable, which needs the reference to
  // unsubscribe. Cleared earlier, this object would stay on the interactor's list. OnDisable keeps
  // the same order.
  _interactor.Reset(nullptr);
}

void InteractableObject::OnDisable() {
  if (!_interactor) return;
  OnOutRange();
  CheckInteractable();
  _interactor.Reset(nullptr);
}

void InteractableObject::SetCanInteract(bool a_Value) {
  _bCanInteract = a_Value;
  CheckInteractable();
}

// Acts only when the combined state changes, so subscribing and unsubscribing stay paired however
// often this is called.
void InteractableObject::CheckInteractable() {
  const bool can = _bIsInRange && _bCanInteract;
  if (_bIsInteractableNow && !can) OnDisInteractable();
  else if (!_bIsInteractableNow && can) OnInteractable();
}

void InteractableObject::StartIntaract() {
  if (_interactor) _interactor->EndInteract();
  OnInteractEnd();
}

void InteractableObject::OnInteractable() {
  _bIsInteractableNow = true;
  if (_interactor) _interactor->Subscribe(this);
  if (interactableUI) interactableUI->SetActive(true);
}

void InteractableObject::OnDisInteractable() {
  _bIsInteractableNow = false;
  if (_interactor) _interactor->Unsubscribe(this);
  if (interactableUI) interactableUI->SetActive(false);
}

void InteractableObject::OnInteractStart(GameObject*, const InteractArgs&) {
  if (_interactor) _interactor->EndInteract();
  OnInteractEnd();
}

void AutoDoor::Awake() {
  InteractableObject::Awake();
  if (!door) {
    log::Error(gameObject().name() + " need door ref !");
    return;
  }
  // The closed look is recorded before OnInteractStart can change it, for OnDisInteractable and
  // OnOutRange to restore. Without a door the renderer stays null and the colour steps are
  // skipped.
  _spriteRenderer = door->GetComponentInChildren<SpriteRenderer>(true);
  if (_spriteRenderer) _defaultColor = _spriteRenderer->color;
  _defaultLocalScale = door->transform().localScale();
}

// An answer of NO, or canOpen being false, leaves the door as it is and still interactable.
// Otherwise it takes interactedScale, by default 0.1 in Y, and SetCanInteract(false) unsubscribes
// it and hides its UI until the interactor goes out of range.
void AutoDoor::OnInteractStart(GameObject* a_Sender, const InteractArgs& a_Args) {
  InteractableObject::OnInteractStart(a_Sender, a_Args);
  if (!canOpen || a_Args.type == InteractType::NO) return;
  if (!_bIsChanged && door) {
    _bIsChanged = true;
    door->transform().SetLocalScale(interactedScale);
  }
  SetCanInteract(false);
}

void AutoDoor::OnOutRange() {
  if (_bIsChanged && door) {
    _bIsChanged = false;
    door->transform().SetLocalScale(_defaultLocalScale);
  }
  // The range flag must be cleared before interaction is allowed again. The other way round,
  // CheckInteractable would find both flags set on a used door and subscribe it to the interactor
  // that is leaving.
  InteractableObject::OnOutRange();
  SetCanInteract(true);
}

void AutoDoor::OnInteractable() {
  InteractableObject::OnInteractable();
  if (_spriteRenderer) _spriteRenderer->color = interactableColor;
}

void AutoDoor::OnDisInteractable() {
  InteractableObject::OnDisInteractable();
  // Reached after a successful use as well as on leaving, so an opened door already has its own
  // colour back.
  if (_spriteRenderer) _spriteRenderer->color = _defaultColor;
}

void InteractButton::Start() {
  if (!m_Interactor) m_Interactor.Reset(gameObject().GetComponentInParent<Interactor>());
}

void InteractButton::FixedUpdate() {
  if (!m_Interactor) return;
  auto* input = gameObject().GetComponentInParent<PlayerInput>();
  if (!input) return;
  // Only the first entry with this name counts; the search ends there even when it yields no
  // button.
  for (auto& e : input->m_Inputs)
    if (e.m_Name == "Interact") {
      std::shared_ptr<ButtonInput> b = e.GetButtonInput();
      if (b && b->m_WasJustPressed) m_Interactor->TryInteract(InteractType::YES);
      return;
    }
}

}  // namespace bw
