/*
 * Splits the carried light in two on a key press and undoes that on reset. Start records the
 * light's intensity, Update turns the key into a CreateDummy call, and CreateDummy dims the light
 * and gives the copy the same strength and colour. ResetHeartController destroys the copy and,
 * while the scene is playing, writes the recorded intensity back. The two share _dummyNum: a split
 * raises it, which blocks further splits until the reset sets it to zero.
 */
#include "light/heart_controller.h"

#include "light/detectedable_light.h"
#include "light/level_link.h"
#include "platform/io/input.h"
#include "platform/render/light2d.h"
#include "platform/base/log.h"
#include "platform/physics/physics3d.h"
#include "platform/io/prefs.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/render/render.h"

namespace bw {

namespace {
// The character controller lives in another subsystem; find it by its registered name.
Component* FindByTypeName(GameObject& o, std::string_view typeName) {
  const ComponentType* t = TypeRegistry::Get().Find(typeName);
  if (!t) return nullptr;
  for (auto& c : o.components())
    if (c->IsAlive() && t->isType(c.get())) return c.get();
  return nullptr;
}
}  // namespace

void HeartController::Start() {
  if (!heartLight) log::Error(gameObject().name() + " need heart light ref");
  if (Light2D* l = heartLight.get()) _intensity = l->intensity;
  if (!groundedCharacter) groundedCharacter = FindByTypeName(gameObject(), "GroundedCharacterController");
}

void HeartController::ResetHeartController() {
  if (scene().isPlaying()) {
    if (Light2D* l = heartLight.get()) {
      l->intensity = _intensity;
      // The visual that draws the heart light comes back with it.
      for (auto& c : l->gameObject().components())
        if (auto* rc = dynamic_cast<RenderComponent*>(c.get()); rc && rc->IsAlive()) rc->SetEnabled(true);
    }
  }
  // The controller may sit on a child of the copy, in which case this removes just that child and
  // the next step takes the root.
  if (HeartController* d = _dummyInst.get()) scene().DestroyImmediate(&d->gameObject());
  // A copy without a controller of its own must not outlive the level either.
  if (GameObject* o = _dummyObj.get()) scene().DestroyImmediate(o);
  _dummyInst.Reset();
  _dummyObj.Reset();
  _dummyNum = 0;
  if (Rigidbody3D* rb = rigidbody.get()) rb->constraints = FreezeAll;
  // During a cut scene the character controller stays as it is, so a reset cannot hand control
  // back early.
  if (Component* g = groundedCharacter.get(); g && !level_link::IsCuttingScene(scene())) g->SetEnabled(true);
}

void HeartController::CreateDummy() {
  if (dummy.empty() || _dummyNum > 0) return;
  // Counted before the template is created, so a failed creation also uses up the split until the
  // next reset.
  _dummyNum += 1;
  level_link::RemoveWindow("LightingHint Split");
  GameObject* copy = scene().InstantiateTemplate(dummy);
  if (!copy) return;
  copy->transform().SetPositionAndRotation(transform().position() + Vec3{0, 0.2f, 0}, transform().rotation());
  _dummyObj = copy;
  _dummyInst = copy->GetComponent<HeartController>();
  if (!_dummyInst) _dummyInst = copy->GetComponentInChildren<HeartController>();
  if (Light2D* l = heartLight.get()) {
    // Works from the present intensity: a light at 1.0 drops to 0.7, and the copy then gets 0.7
    // too.
    l->intensity = 0.7f * l->intensity;
    Light2D* other = nullptr;
    if (HeartController* d = _dummyInst.get()) other = d->heartLight.get();
    if (!other) other = copy->GetComponentInChildren<Light2D>();
    if (other) {
      other->intensity = l->intensity;
      other->color = l->color;
    }
  }
  // Comes after the copy exists, so the manager can take its light into account.
  if (DetectedableLightManager::instance) DetectedableLightManager::instance->refreshLightRef();
}

void HeartController::Update() {
  if (!Input::Of(scene()).GetKeyDown("F")) return;
  if (!level_link::CanSplit(scene())) return;
  Prefs::Of(scene()).SetInt("Hint Split", 1);
  CreateDummy();
}

BW_COMPONENT(HeartController, order::Default) {
  t.Field("dummy", &HeartController::dummy).NamesTemplate();
  BW_FIELDS(t, heartLight, rigidbody, groundedCharacter);
  t.Operation("CreateDummy", &HeartController::CreateDummy);
  t.Operation("ResetHeartController", &HeartController::ResetHeartController);
}

}  // namespace bw
