// Lock and unlock lists applied by a trigger volume the character falls into, on the
// real physics world's trigger calls.
#include <gtest/gtest.h>

#include "abilities/ability_unlock_trigger.h"
#include "platform/base/log.h"
#include "zipline_world.h"

namespace bw::test {
namespace {

AbilityUnlockTrigger* MakeZone(ZiplineWorld& w, Vec3 center, std::vector<std::pair<std::string, bool>> items,
                               bool once) {
  w.scene.BeginDeferredAwake();
  GameObject* o = w.scene.CreateObject("Unlock Zone");
  o->transform().SetPosition(center);
  auto* box = o->AddComponent<BoxCollider>();
  box->isTrigger = true;
  box->size = {2, 2, 2};
  auto* t = o->AddComponent<AbilityUnlockTrigger>();
  for (auto& [name, lock] : items) t->m_List.m_List.push_back({name, lock});
  t->m_DisableAfterTriggering = once;
  w.scene.EndDeferredAwake({o});
  return t;
}

TEST(AbilityUnlockTrigger, TheCharacterEnteringAppliesTheListInOrderAndAOneShotZoneGoesOff) {
  ZiplineWorld w;
  w.Ground(0);
  w.SpawnRider({0, 6, 0});
  JetpackModule* jet = w.Jet();
  jet->m_IsLocked = true;
  jet->m_Fuel = 0.25f;
  // Named twice: the last item decides; it also resets the module (a full tank).
  AbilityUnlockTrigger* zone = MakeZone(w, {0, 1, 0}, {{"Jetpack", true}, {"Jetpack", false}, {"Nowhere", false}}, true);
  CapturingLogSink sink;
  ASSERT_TRUE(w.StepUntil([&] { return !jet->IsLocked(); }, 100));
  EXPECT_EQ(jet->m_Fuel, jet->m_MaxFuel);
  EXPECT_TRUE(sink.Contains("Trying to unlock module with name Nowhere but this ability cannot be found on the character"));
  w.Step();
  EXPECT_FALSE(zone->gameObject().activeSelf());
}

TEST(AbilityUnlockTrigger, ABodyWithoutModulesLeavesTheZoneArmed) {
  ZiplineWorld w;
  w.Ground(0);
  AbilityUnlockTrigger* zone = MakeZone(w, {5, 1, 0}, {{"Jetpack", true}}, true);
  w.scene.BeginDeferredAwake();
  GameObject* crate = w.scene.CreateObject("Crate");
  crate->transform().SetPosition({5, 4, 0});
  crate->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
  crate->AddComponent<Rigidbody3D>()->isKinematic = false;
  w.scene.EndDeferredAwake({crate});
  w.SpawnRider({-5, 3, 0});
  w.Step(80);  // the crate falls into the zone and comes to rest inside it
  EXPECT_LT(crate->transform().position().y, 2);
  EXPECT_TRUE(zone->gameObject().activeSelf());
  EXPECT_FALSE(w.Jet()->IsLocked());
}

}  // namespace
}  // namespace bw::test
