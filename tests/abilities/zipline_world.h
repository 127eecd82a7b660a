// The jump/climb test character with the zipline and jetpack modules in its slots, and
// ziplines built the way the shipped maps build them: anchors (optionally on a mover), a
// trigger volume on "Ignore Raycast" carrying the line, and a carry point.
#pragma once

#include <string>
#include <vector>

#include "abilities/zipline/jetpack_module.h"
#include "abilities/zipline/zipline_module.h"
#include "jump_climb_world.h"
#include "support/path_mover.h"
#include "level_objects/zipline/zipline.h"

namespace bw::test {

inline const char* kZiplineTemplates = R"({
  "templates": {
    "Zipline": {"name": "Zipline", "components": [{"type": "ZiplineModule", "m_ModuleName": "Zipline",
      "m_Priority": 50, "m_ZiplineReachRadius": 0.6, "m_MaxSpeed": 11, "m_DownhillAcceleration": 22,
      "m_UphillAcceleration": 6, "m_Deceleration": 18, "m_ZiplineMask": ["Ignore Raycast"],
      "m_ZiplineClimbCoolDown": 0.3, "m_CanReleaseZiplineWithInput": true, "m_CanJumpFromZipline": true}]},
    "Jetpack": {"name": "Jetpack", "components": [{"type": "JetpackModule", "m_ModuleName": "Jetpack",
      "m_Priority": 5, "m_JetpackForce": 95, "m_MaxUpwardsVelocity": 7, "m_MinUpwardsVelocity": 0,
      "m_MaxFuel": 1, "m_FuelConsumptionRate": 0.8, "m_FuelRegenerationRate": 2.5,
      "m_RefuelWhileTouchingGround": true}]}
  }
})";

struct LineParts {
  Zipline* line = nullptr;
  GameObject* anchor1 = nullptr;
  GameObject* anchor2 = nullptr;
  GameObject* carry = nullptr;
};

struct ZiplineWorld : JumpClimbWorld {
  ZiplineWorld() {
    const nlohmann::json file = nlohmann::json::parse(kZiplineTemplates);
    for (auto& [name, object] : file.at("templates").items()) Template(name, object);
    // The ride's cool-down counts from game time 0, so the clock first runs past it.
    while (scene.time().fixedTime < 0.5f) Step();
  }

  void SpawnRider(Vec3 at, const std::vector<std::string>& slots = {"Zipline", "Jetpack"}) { Spawn(at, slots); }
  ZiplineModule* Zip() { return Module<ZiplineModule>("Zipline"); }
  JetpackModule* Jet() { return Module<JetpackModule>("Jetpack"); }

  // A line from a1 to a2; bends make it a curve. Anchors go under `anchorParent` (a
  // mover, say) when given.
  LineParts MakeLine(Vec3 a1, Vec3 a2, const std::vector<Vec3>& bends = {}, bool skate = false, float letGo = 0.5f,
                     Transform* anchorParent = nullptr) {
    LineParts p;
    scene.BeginDeferredAwake();
    std::vector<GameObject*> made;
    auto obj = [&](const char* name, Vec3 pos, Transform* parent) {
      GameObject* o = scene.CreateObject(name, parent);
      o->transform().SetPosition(pos);
      made.push_back(o);
      return o;
    };
    p.anchor1 = obj("Anchor1", a1, anchorParent);
    p.anchor2 = obj("Anchor2", a2, anchorParent);
    p.carry = obj("CarryPoint", {}, nullptr);
    GameObject* volume = obj("Line", {}, nullptr);
    volume->SetLayer(2);
    auto* box = volume->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {1, 0.3f, 1};
    if (bends.empty()) {
      p.line = volume->AddComponent<Zipline>();
    } else {
      auto* curve = volume->AddComponent<CurvedZipline>();
      curve->m_BP1.Reset(&obj("Bend1", bends.at(0), anchorParent)->transform());
      curve->m_BP2.Reset(&obj("Bend2", bends.at(1), anchorParent)->transform());
      p.line = curve;
    }
    p.line->m_Anchor1.Reset(&p.anchor1->transform());
    p.line->m_Anchor2.Reset(&p.anchor2->transform());
    p.line->m_ColPointTransform.Reset(&p.carry->transform());
    p.line->m_IsSkateLine = skate;
    p.line->m_LetGoDistance = letGo;
    scene.EndDeferredAwake(made);
    return p;
  }

  // A mover that runs between its start and start + offset at `speed`, without pausing.
  RunnerDemoPathMover* MakeMover(Vec3 at, Vec3 offset, float speed) {
    scene.BeginDeferredAwake();
    GameObject* o = scene.CreateObject("Mover");
    o->transform().SetPosition(at);
    RunnerDemoPathMover* m = AddPathMover(o, {Vec3(), offset}, speed);
    scene.EndDeferredAwake({o});
    return m;
  }

  // Distance from the capsule's attach point to the line it rides.
  float OffLine(const Zipline& line) { return line.GetDistToClosestPointOnZipline(Zip()->GetAttachPoint()); }
};

}  // namespace bw::test
