// Activation zones (switching objects, components and colliders on while a tagged
// collider is inside) and interactables (a door that opens when the player interacts
// within its range).
#pragma once

#include <string>
#include <vector>

#include "platform/base/ref.h"
#include "platform/scene/core.h"
#include "platform/ui/ui.h"

namespace bw {

class Collider2D;
class SpriteRenderer;

class ActiveZone : public Component {
 public:
  Ref<GameObject> triggerObject;
  std::vector<Ref<Component>> colliders;
  std::vector<Ref<Component>> sceneBehaviours;
  std::vector<Ref<GameObject>> sceneObjects;
  std::string targetTag = "Core";
  bool SetTriggerOnAwake = true;
  bool DeactiveOnAwake = true;
  std::vector<UICall> OnActiveEvent;
  std::vector<UICall> OnDeactiveEvent;
  int insiderCounter = 0;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(Collider3D* a_Other) override { Entered3D(a_Other); }
  void OnTriggerStay(Collider3D* a_Other) override;
  void OnTriggerExit(Collider3D* a_Other) override;
  void OnTriggerEnter2D(Collider2D* a_Other) override { Entered2D(a_Other); }
  void OnTriggerExit2D(Collider2D* a_Other) override;

  void SetAll(bool a_Value);
  void SetBehavioursEnable(bool a_Value);
  void SetObjectsEnable(bool a_Value);
  void SetCollidersEnable(bool a_Value);
  void OnLevelStart();

 protected:
  virtual void Entered3D(Collider3D* a_Other);
  virtual void Entered2D(Collider2D* a_Other);
  // Counts a collider in once; only colliders counted in count out, so the counter is
  // the number of tagged colliders really inside and never goes below zero.
  void Enter(const Object* a_Collider);
  void Left(const Object* a_Collider, const std::string* a_Tag);
  static const std::string* TagOf3D(Collider3D* a_Other);
  static const std::string* TagOf2D(Collider2D* a_Other);

 private:
  std::vector<const Object*> m_Inside;
};

// Reacts to entries only while the level's respawn count is inside a window.
class ActiveZonePlus : public ActiveZone {
 public:
  int startRetryCount = 0;
  int RetryCountLast = 0;  // 0: without end

  bool isInCount() const;
  void OnTriggerStay(Collider3D* a_Other) override;

 protected:
  void Entered3D(Collider3D* a_Other) override;
  void Entered2D(Collider2D* a_Other) override;
};

enum class InteractType : int { YES = 0, NO = 1 };
struct InteractArgs {
  InteractType type = InteractType::YES;
};

class InteractableObject;

// On the player's object (or a parent of its 2D collider). The "Interact" button calls
// TryInteract through the InteractButton component.
class Interactor : public Component {
 public:
  void TryInteract(InteractType a_Type);
  void TryInteractYes() { TryInteract(InteractType::YES); }
  void EndInteract() {}
  void Subscribe(InteractableObject* a_Listener);
  void Unsubscribe(InteractableObject* a_Listener);
  size_t SubscriberCount() const { return m_Listeners.size(); }

 private:
  std::vector<Ref<InteractableObject>> m_Listeners;
};

class InteractableObject : public Component {
 public:
  Ref<Collider2D> interactTrigger;
  Ref<Collider2D> interactOuterTrigger;
  Ref<GameObject> interactableUI;

  void Awake() override;
  void OnTriggerEnter2D(Collider2D* a_Other) override;
  void OnTriggerExit2D(Collider2D* a_Other) override;
  // Switched off (a level restart or leaving it): the interactor is out of range.
  void OnDisable() override;

  bool IsInteractable() const { return _bIsInteractableNow; }
  bool IsInRange() const { return _bIsInRange; }
  void SetCanInteract(bool a_Value);
  Interactor* GetInteractor() const { return _interactor.get(); }
  void CheckInteractable();
  void StartIntaract();

  virtual void OnInRange() { _bIsInRange = true; }
  virtual void OnOutRange() { _bIsInRange = false; }
  virtual void OnInteractable();
  virtual void OnDisInteractable();
  virtual void OnInteractStart(GameObject* a_Sender, const InteractArgs& a_Args);
  virtual void OnInteractCancel(GameObject*, const InteractArgs&) {}
  virtual void OnInteractEnd() {}

 protected:
  bool _bIsInteractableNow = false;
  bool _bIsInRange = false;
  bool _bCanInteract = true;
  Ref<Interactor> _interactor;
};

class AutoDoor : public InteractableObject {
 public:
  Ref<GameObject> door;
  Vec3 interactedScale{1, 0.1f, 1};
  Color interactableColor{0.5f, 0.5f, 0.5f, 1};
  bool canOpen = true;

  void Awake() override;
  void OnOutRange() override;
  void OnInteractable() override;
  void OnDisInteractable() override;
  void OnInteractStart(GameObject* a_Sender, const InteractArgs& a_Args) override;
  bool IsOpen() const { return _bIsChanged; }

 private:
  Vec3 _defaultLocalScale{1, 1, 1};
  Color _defaultColor;
  bool _bIsChanged = false;
  SpriteRenderer* _spriteRenderer = nullptr;
};

// Placeholders kept so scenes naming them load; they have no behaviour.
class InteractTalk : public InteractableObject {};
class PoppinTalking : public InteractableObject {};
class CoreBag : public Component {};
class ItemList : public Component {
 public:
  Ref<Transform> SlotLayout;
};

// Reads the character's "Interact" button each fixed step and asks the interactor.
class InteractButton : public Component {
 public:
  Ref<Interactor> m_Interactor;
  void Start() override;
  void FixedUpdate() override;
};

}  // namespace bw
