// The one way to build a character in tests: real Bullet world, real components, input
// through the platform's scripted source so PlayerInput publishes it.
//
//   test::CharacterRig rig;
//   rig.Ground(0);                                    // top face at y = 0
//   rig.Box({6, 1, 0}, {2, 2, 4});                    // a static wall
//   rig.OneWayBox({3, 2, 0}, {2, 0.2f, 4});           // on layer "OneWay" (or a chosen one)
//   rig.Trigger({9, 1, 0}, {1, 2, 4}, "Zone");        // a trigger volume
//   rig.Module("DashModule", {{"m_Priority", 4}});    // a slot from a module template
//   test::Character& c = rig.Spawn({0, 1.01f, 0});    // capsule centre; wakes the character
//   rig.Hold("Sprint"); rig.Move(1, 0);               // named elements of PlayerInput
//   rig.Press("Dash");                                // a tap, seen pressed for one step
//   rig.Step(10);
//   EXPECT_EQ(rig.ModuleName(), "Dash");
//   EXPECT_GT(rig.Position().x, 1); EXPECT_TRUE(rig.Grounded());
//
// Settings: the character is the shipped one, read from assets/levels/objects/core.json
// (collider, controller, moving-point solver, PlayerInput with every named element, module
// manager), without its visuals and heart light, and without its solid body and crush test
// unless asked for (CharacterSpec). `spec.shippedSettings = false` keeps the components' own defaults;
// `spec.overrides` changes single fields: {{"GroundedCharacterController", {{"m_JumpVelocity", 21}}}}.
// Modules: `Module(type, fields, name)` adds a template holding one component of that type
// with those fields and a slot naming it, in call order; `Template(name, json)` adds any
// other template the test instantiates itself. Call them before Spawn. (Spawn loads the
// character as scene text, which replaces the scene's templates: hand every template the
// test needs to the rig rather than loading a file of them yourself.)
//
// Timing: Step() makes what the test set visible, lets PlayerInput sample it and runs one
// fixed step, so an input set before Step(1) is read by the controller and the modules in
// that step. Frame() runs a whole scene frame instead (frame updates too), which is how the
// game runs: there an input set before a frame reaches the character one step later.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "abilities/ability_module.h"
#include "abilities/ability_module_manager.h"
#include "character/capsule_moving_collider_solver.h"
#include "character/controlled_capsule_collider.h"
#include "character/grounded_character_controller.h"
#include "input/player_input.h"
#include "platform/io/input.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/core.h"
#include "platform/scene/scene_io.h"

namespace bw::test {

struct CharacterSpec {
  Vec3 position{0, 1.01f, 0};  // capsule centre
  std::string name = "Core";
  bool shippedSettings = true;
  // Components of the shipped character left out; the references to them go too.
  bool controller = true;
  bool solver = true;
  bool playerInput = true;
  bool solidBody = false;  // the kinematic body and capsule that crates and one-way platforms see
  bool crushTest = false;  // CapsuleVolumeIntegrity (with the solid body)
  // Field overrides by component type, applied after the settings above.
  nlohmann::json overrides = nlohmann::json::object();
  // Runs after the character is made and before it wakes, like scene data.
  std::function<void(struct Character&)> edit;

  // The components' own defaults, for tests of the components themselves.
  static CharacterSpec Plain(Vec3 position, bool controller = true, bool solver = true) {
    CharacterSpec s;
    s.position = position;
    s.shippedSettings = false;
    s.controller = controller;
    s.solver = solver;
    return s;
  }
};

struct Character {
  GameObject* object = nullptr;
  ControlledCapsuleCollider* collider = nullptr;
  CapsuleMovingColliderSolver* solver = nullptr;
  GroundedCharacterController* controller = nullptr;
  PlayerInput* input = nullptr;
  AbilityModuleManager* modules = nullptr;
};

class CharacterRig {
 public:
  Scene scene;
  Character c;

  // The shipped game's settings (fixed step, layers, tags, queries not seeing triggers).
  CharacterRig() {
    scene.layerNames[0] = "Default";
    scene.layerNames[2] = "Ignore Raycast";
    scene.layerNames[31] = "Player";
    nlohmann::json settings = ReadJson("assets/levels/game.json").at("settings");
    SceneLoadResult r = LoadSceneText(nlohmann::json{{"settings", settings}}.dump(), "assets/levels/game.json", scene);
    EXPECT_TRUE(r.ok()) << r.Report();
  }

  // --- level pieces (live at once) ---

  // A static box centred at `center`, turned by `angleZ` degrees about the depth axis.
  GameObject* Box(Vec3 center, Vec3 size, float angleZ = 0, const char* name = "Box") {
    GameObject* o = scene.CreateObject(name);
    o->transform().SetPosition(center);
    o->transform().SetRotation(Quat::Euler(0, 0, angleZ));
    auto* box = o->AddComponent<BoxCollider>();
    box->size = size;
    box->RefreshShape();
    return o;
  }
  // Flat ground whose top face is at y = `top`.
  GameObject* Ground(float top, float halfWidth = 50) { return Box({0, top - 0.5f, 0}, {halfWidth * 2, 1, 4}); }
  // A slope of `angle` degrees rising to the right whose surface passes through (0, 0).
  GameObject* Slope(float angle, float length = 40) {
    const float r = angle * kDeg2Rad;
    const Vec3 n(-std::sin(r), std::cos(r), 0);
    return Box(n * -0.5f, {length, 1, 4}, angle, "Slope");
  }
  // A box on its own named layer (made if the scene lacks it), solid to the character
  // until a module takes the layer out of its mask.
  GameObject* OneWayBox(Vec3 center, Vec3 size, const std::string& layer = "OneWay") {
    GameObject* o = Box(center, size, 0, "OneWay");
    o->SetLayer(LayerNamed(layer));
    o->GetComponent<BoxCollider>()->RefreshShape();
    return o;
  }
  // A trigger volume; add the component that reacts to it on the returned object.
  GameObject* Trigger(Vec3 center, Vec3 size, const char* name = "Trigger") {
    GameObject* o = scene.CreateObject(name);
    o->transform().SetPosition(center);
    auto* box = o->AddComponent<BoxCollider>();
    box->size = size;
    box->isTrigger = true;
    box->RefreshShape();
    return o;
  }
  // The index of layer `name`, taking a free slot (9..30) when the scene lacks it.
  int LayerNamed(const std::string& name) {
    int l = scene.LayerFromName(name);
    for (int i = 9; l < 0 && i < 31; ++i)
      if (scene.layerNames[static_cast<size_t>(i)].empty()) {
        scene.layerNames[static_cast<size_t>(i)] = name;
        l = i;
      }
    EXPECT_GE(l, 0) << "no free layer for " << name;
    return l < 0 ? 0 : l;
  }

  // --- the character ---

  // A module slot: a template `name` (default: the module name in `fields`, else the type)
  // holding one `type` component with `fields`.
  CharacterRig& Module(const std::string& type, nlohmann::json fields = nlohmann::json::object(), std::string name = "") {
    if (name.empty()) name = fields.value("m_ModuleName", type);
    fields["type"] = type;
    Template(name, {{"name", name}, {"components", nlohmann::json::array({fields})}});
    m_Slots.push_back(name);
    return *this;
  }
  // A slot naming a template without adding one (an empty or unknown slot).
  CharacterRig& Slot(const std::string& name) {
    m_Slots.push_back(name);
    return *this;
  }
  CharacterRig& Template(const std::string& name, nlohmann::json object) {
    m_Templates[name] = std::move(object);
    return *this;
  }

  // The character file text as the rig loads it (for tests of the file itself).
  static nlohmann::json ShippedCore() { return ReadJson("assets/levels/objects/core.json").at("objects").at(0); }
  // A JSON file of the source tree.
  static nlohmann::json ReadJson(const std::string& rel) {
    std::ifstream in(std::string(BW_SOURCE_DIR) + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return nlohmann::json::parse(ss.str());
  }

  Character& Spawn(Vec3 position) {
    CharacterSpec spec;
    spec.position = position;
    return Spawn(spec);
  }
  Character& Spawn(const CharacterSpec& spec = {}) {
    nlohmann::json core = CoreObject(spec);
    nlohmann::json file = {{"objects", nlohmann::json::array({core})}};
    if (!m_Templates.empty()) file["templates"] = m_Templates;
    std::set<GameObject*> before;
    for (auto& o : scene.objects()) before.insert(o.get());
    scene.BeginDeferredAwake();
    SceneLoadResult r = LoadSceneText(file.dump(), "character rig", scene);
    EXPECT_TRUE(r.ok()) << r.Report();
    std::vector<GameObject*> made;
    for (auto& o : scene.objects())
      if (!before.count(o.get())) made.push_back(o.get());
    c = {};
    for (GameObject* o : made)
      if (o->tag() == "Core") c.object = o;
    if (c.object) {
      c.collider = c.object->GetComponent<ControlledCapsuleCollider>();
      c.solver = c.object->GetComponent<CapsuleMovingColliderSolver>();
      c.controller = c.object->GetComponent<GroundedCharacterController>();
      c.input = c.object->GetComponent<PlayerInput>();
      c.modules = c.object->GetComponent<AbilityModuleManager>();
      if (spec.edit) spec.edit(c);
    }
    scene.EndDeferredAwake(made);
    return c;
  }

  // --- input, by the names of PlayerInput's elements ---

  // A tap: down and up before the next step, which sees it pressed (m_WasJustPressed);
  // the step after sees it released. Pressing before every step presses on every step.
  void Press(const std::string& element) {
    Hold(element);
    Release(element);
  }
  void Hold(const std::string& element) { Input::Of(scene).SetButton(ButtonName(element), true); }
  void Release(const std::string& element) { Input::Of(scene).SetButton(ButtonName(element), false); }
  // A direction element's two axes ("Move" by default).
  void Move(float x, float y = 0) { Direction("Move", x, y); }
  void Direction(const std::string& element, float x, float y) {
    auto [h, v] = AxisNames(element);
    Input::Of(scene).SetAxis(h, x);
    Input::Of(scene).SetAxis(v, y);
  }

  // --- running ---

  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      Input& in = Input::Of(scene);
      in.BeforeFrame(scene);
      if (c.input && c.input->IsAlive() && c.input->isActiveAndEnabled()) c.input->SampleFrame(in);
      scene.RunFixedStep();
    }
  }
  // Whole frames of one fixed step each.
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      scene.RunFrame(scene.time().fixedDeltaTime);
    }
  }
  // Steps until `done` holds (true) or `limit` steps passed (false).
  bool StepUntil(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Step();
    }
    return done();
  }

  // --- reading ---

  Vec3 Position() const { return c.collider->GetCapsuleTransform().GetPosition(); }
  Vec2 Velocity() const { return c.collider->GetVelocity(); }
  bool Grounded() const { return c.collider->IsGrounded(); }
  // The running module's name, "" while the default movement runs.
  std::string ModuleName() const { return c.controller ? c.controller->GetCurrentModuleName() : std::string(); }
  AbilityModule* ModuleNamed(const std::string& name) const { return c.modules ? c.modules->GetModuleWithName(name) : nullptr; }

  // True when the capsule overlaps any solid shape (a slightly smaller capsule, so that
  // resting contact does not count).
  bool Overlapping(float slack = 0.01f) { return Overlapping(*c.collider, slack); }
  bool Overlapping(const ControlledCapsuleCollider& col, float slack = 0.01f) {
    const CapsuleTransform& t = *col.m_CapsuleTransform;
    return Physics3D::Of(scene).CheckCapsule(t.GetDownCenter(), t.GetUpCenter(), col.GetRadius() - slack,
                                             col.GetLayerMask(), QueryTriggerInteraction::Ignore);
  }

 private:
  std::vector<std::string> m_Slots;
  nlohmann::json m_Templates = nlohmann::json::object();

  const InputElement* Element(const std::string& name) const {
    if (c.input)
      for (auto& e : c.input->m_Inputs)
        if (e.m_Name == name) return &e;
    return nullptr;
  }
  std::string ButtonName(const std::string& element) const {
    const InputElement* e = Element(element);
    return e ? e->m_ButtonName : element;
  }
  std::pair<std::string, std::string> AxisNames(const std::string& element) const {
    const InputElement* e = Element(element);
    if (e) return {e->m_HorizontalAxisName, e->m_VerticalAxisName};
    return {"Horizontal", "Vertical"};
  }

  nlohmann::json CoreObject(const CharacterSpec& spec) const {
    using json = nlohmann::json;
    json core = ShippedCore();
    core.erase("children");
    core["name"] = spec.name;
    core["transform"] = {{"position", {spec.position.x, spec.position.y, spec.position.z}}};
    std::set<std::string> keep = {"ControlledCapsuleCollider", "AbilityModuleManager"};
    if (spec.controller) keep.insert("GroundedCharacterController");
    if (spec.solver) keep.insert("CapsuleMovingColliderSolver");
    if (spec.playerInput) keep.insert("PlayerInput");
    if (spec.solidBody || spec.crushTest) keep.insert({"Rigidbody3D", "CapsuleCollider"});
    if (spec.crushTest) keep.insert("CapsuleVolumeIntegrity");
    json comps = json::array();
    for (json& comp : core["components"]) {
      const std::string type = comp.at("type");
      if (!keep.count(type)) continue;
      for (auto it = comp.begin(); it != comp.end();) {
        const json& v = it.value();
        const bool isRef = v.is_object() && v.contains("ref");
        const bool dangling = isRef && v.contains("component") && !keep.count(v.at("component").get<std::string>());
        // Without the shipped settings only the wiring stays; PlayerInput's table is wiring.
        const bool setting = !isRef && it.key() != "type" && !(type == "PlayerInput" && it.key() == "m_Inputs");
        if (dangling || (setting && !spec.shippedSettings)) it = comp.erase(it);
        else ++it;
      }
      if (type == "AbilityModuleManager") {
        json slots = json::array();
        for (auto& s : m_Slots) slots.push_back({{"m_AbilityModuleZendel", s}});
        comp["m_AbilitySlots"] = slots;
      }
      if (auto o = spec.overrides.find(type); o != spec.overrides.end())
        for (auto f = o->begin(); f != o->end(); ++f) comp[f.key()] = f.value();
      comps.push_back(comp);
    }
    core["components"] = comps;
    return core;
  }
};

}  // namespace bw::test
