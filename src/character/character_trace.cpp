// The character's fields of each trace line.
#include "character/character_controller_base.h"
#include "character/controlled_capsule_collider.h"
#include "platform/diag/trace.h"

namespace bw {
namespace {

void ContributeCharacter(Scene& scene, trace::Line& line) {
  GameObject* core = scene.FindWithTag("Core");
  if (!core) return;
  auto* collider = core->GetComponent<ControlledCapsuleCollider>();
  if (!collider || !collider->m_State) return;
  const CapsuleTransform& capsule = *collider->m_CapsuleTransform;
  const Vec3 p = capsule.GetPosition();
  const Vec3 up = capsule.GetUpDirection();
  const Vec2 v = collider->GetVelocity();
  line.Floats("pos", {p.x, p.y, p.z});
  line.Floats("up", {up.x, up.y, up.z});
  line.Floats("vel", {v.x, v.y});
  line.Bool("grounded", collider->IsGrounded());
  line.Int("wallCount", collider->GetSideCastInfo().m_WallCastCount);
  line.Bool("edge", collider->IsTouchingEdge());
  auto* controller = core->GetComponent<CharacterControllerBase>();
  const std::string module = controller ? controller->GetCurrentModuleName() : std::string();
  if (module.empty())
    line.Null("module");
  else
    line.String("module", module);
  // A one-step module (a second jump, a dash) has ended again by the time the line is
  // written: "ran" names it on its step, and whatever moved the step wherever that is
  // not the module running now.
  const std::string ran = controller ? controller->GetModuleNameOfLastStep() : std::string();
  if (ran != module) {
    if (ran.empty())
      line.Null("ran");
    else
      line.String("ran", ran);
  }
  line.String("sprite", controller ? controller->GetCurrentSpriteState() : std::string());
}

// Constructed during static initialization, which hands over the function without a call from
// elsewhere in this code.
static trace::Registration s_Registration(20, &ContributeCharacter);

}  // namespace
}  // namespace bw
