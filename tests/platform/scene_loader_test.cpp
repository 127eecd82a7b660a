// The scene loader's reports on malformed scenes: each names the file, the object path
// and the field; loading reports them all and never crashes; --validate exits with 2.
#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/base/log.h"
#include "platform/scene/reflect.h"
#include "platform/scene/scene_io.h"

namespace bw {
namespace {

// Feeds scene JSON to the loader and checks the errors it returns or the objects it builds. Two
// components declare fields of several kinds, and a table pairs broken scenes with the object
// path, field and message piece expected for each. Most tests call LoadSceneText or LoadSceneFile
// on a fresh Scene and look at the result before touching any object; the validation tests go
// through bw::Run and read the exit code and printed text. The last tests tie the documented
// example to the test scene and check where references in template copies lead.
class LoaderProbe : public Component {
 public:
  float speed = 1;
  int count = 0;
  std::string label;
  Vec3 offset;
  std::vector<float> weights;
  bool on = false;
  float radius = 1;
  Vec2 size{1, 1};
  float gravity = 10;
  // The numeric values matter: scenes may give the number, and the declaration below pairs Walk
  // with 0 and Swim with 1. Keep the two in step.
  enum class Mode { Walk, Swim } mode = Mode::Walk;
  LayerMask mask;
};
// The strings are the JSON keys. A key not declared here is reported as an unknown field, as the
// table's "sped" shows.
BW_COMPONENT(LoaderProbe, 0) {
  // Zero is refused as well as negatives; 0.001 still loads.
  t.Field("radius", &LoaderProbe::radius).Positive();
  // On a vector the rule applies per element, and the error carries the index: [1, -2] is reported
  // at size[1].
  t.Field("size", &LoaderProbe::size).Positive();
  // Both ends are allowed: -10000 loads in the edge test below. 3e38 fits in a float yet is
  // refused here, before it can reach a step.
  t.Field("gravity", &LoaderProbe::gravity).Range(-1e4, 1e4);
  // Takes the name or its number, so "Swim" and 1 mean the same. Another number, such as 99, is an
  // error that lists the valid pairs.
  t.Enum("mode", &LoaderProbe::mode, {{"Walk", 0}, {"Swim", 1}});
  // Accepts -1 and 4294967295, both meaning all 32 bits set; 4294967296 needs a 33rd bit and is
  // refused.
  t.Field("mask", &LoaderProbe::mask);
  t.Field("speed", &LoaderProbe::speed);
  t.Field("count", &LoaderProbe::count);
  t.Field("label", &LoaderProbe::label);
  t.Field("offset", &LoaderProbe::offset);
  t.Field("weights", &LoaderProbe::weights);
  t.Field("on", &LoaderProbe::on);
}

// Holds a reference to an object, to its transform and to a component. The same {"ref": "p"}
// resolves differently by the field's type, and a component reference fails if the object has none
// of that type.
class LoaderRefHolder : public Component {
 public:
  Ref<GameObject> target;
  Ref<Transform> where;
  Ref<LoaderProbe> probe;
};
BW_COMPONENT(LoaderRefHolder, 0) {
  t.Field("target", &LoaderRefHolder::target);
  t.Field("where", &LoaderRefHolder::where);
  t.Field("probe", &LoaderRefHolder::probe);
}

// One broken scene and the error it must produce. Path and field are compared whole, the message
// by substring, so wording around the piece may change. Nested objects are joined by a slash, as
// in "P/A".
struct BadScene {
  const char* what;
  const char* text;
  const char* objectPath;  // expected object path of the error
  const char* field;       // expected field ("" = none)
  const char* message;     // a piece of the message
};

// A row passes when one of its errors matches, so a scene may hold a second mistake, like the 1e40
// beside the 1e300. Empty path and field mean the error belongs to no object or field, as when the
// text cannot be parsed at all.
const BadScene kBad[] = {
    {"broken JSON", "{\"objects\": [ {\"name\": \"A\" ]}", "", "", "broken JSON at line 1"},
    {"unknown type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "A", "components",
     "unknown component type \"Nope\""},
    {"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "sped": 2}]}]})", "A",
     "LoaderProbe.sped", "unknown field"},
    {"wrong value type", R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "speed": "fast"}]}]})",
     "A", "LoaderProbe.speed", "expected a number"},
    {"integer out of range",
     R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "count": 99999999999}]}]})", "A",
     "LoaderProbe.count", "integer out of the 32-bit range"},
    {"integer past the signed 64-bit range, once stored wrapped to -1",
     R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "count": 18446744073709551615}]}]})", "A",
     "LoaderProbe.count", "integer out of the 32-bit range"},
    {"a fraction for an integer",
     R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "count": 1.5}]}]})", "A", "LoaderProbe.count",
     "expected a 32-bit integer, got a number"},
    {"wrong element type",
     R"({"objects": [{"name": "P", "children": [{"name": "A", "components": [{"type": "LoaderProbe", "weights": [1, "x"]}]}]}]})",
     "P/A", "LoaderProbe.weights[1]", "expected a number"},
    {"duplicate id", R"({"objects": [{"id": "x", "name": "A"}, {"id": "x", "name": "B"}]})", "B", "id",
     "duplicate id \"x\""},
    {"dangling reference",
     R"({"objects": [{"name": "A", "components": [{"type": "LoaderRefHolder", "target": {"ref": "ghost"}}]}]})", "A",
     "LoaderRefHolder.target", "dangling reference to id \"ghost\""},
    {"component the object lacks",
     R"({"objects": [{"id": "e", "name": "E"}, {"name": "A", "components": [{"type": "LoaderRefHolder", "probe": {"ref": "e"}}]}]})",
     "A", "LoaderRefHolder.probe", "has no LoaderProbe component"},
    {"bad transform", R"({"objects": [{"name": "A", "transform": {"position": [1, "y"]}}]})", "A", "transform.position",
     "not a number"},
    {"unknown layer", R"({"objects": [{"name": "A", "layer": "Nowhere"}]})", "A", "layer", "unknown layer"},
    {"bad setting", R"({"settings": {"fixedStep": -1}, "objects": []})", "", "settings.fixedStep", "seconds"},
    {"not an object", R"([1, 2, 3])", "", "", "a scene file is a JSON object"},
    {"number beyond a float",
     R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "speed": 1e300, "offset": [1e40, 0]}]}]})", "A",
     "LoaderProbe.speed", "out of range"},
    {"number beyond a double", R"({"objects": [{"name": "A", "transform": {"position": [1e999, 0]}}]})", "", "",
     "unreadable JSON"},
    // Keys given twice: nlohmann keeps the last without a word.
    {"a second objects list", R"({"objects": [{"name": "A"}], "objects": []})", "", "objects",
     "duplicate key \"objects\""},
    {"a field given twice",
     R"({"objects": [{"name": "P", "children": [{"name": "A", "components": [{"type": "LoaderProbe", "speed": 1, "speed": 2}]}]}]})",
     "P/A", "LoaderProbe.speed", "duplicate key \"speed\""},
    {"an object key given twice", R"({"objects": [{"name": "A", "active": true, "active": false}]})", "A", "active",
     "duplicate key \"active\""},
    {"a transform key given twice", R"({"objects": [{"name": "A", "transform": {"position": [0, 0], "position": [1, 1]}}]})",
     "A", "transform.position", "duplicate key"},
    {"a setting given twice", R"({"settings": {"fixedStep": 0.02, "fixedStep": 0.01}, "objects": []})", "",
     "settings.fixedStep", "duplicate key"},
    {"a key twice inside a template",
     R"({"objects": [], "templates": {"Spark": {"name": "Spark", "components": [{"type": "LoaderProbe", "on": true, "on": false}]}}})",
     "Spark", "LoaderProbe.on", "duplicate key \"on\""},
    // Values of the right type that cannot work.
    {"a zero radius", R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "radius": 0}]}]})", "A",
     "LoaderProbe.radius", "must be greater than 0, got 0"},
    {"a negative size", R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "size": [1, -2]}]}]})", "A",
     "LoaderProbe.size[1]", "must be greater than 0, got -2"},
    {"a gravity that overflows every step",
     R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "gravity": 3e38}]}]})", "A",
     "LoaderProbe.gravity", "must be in [-10000, 10000], got 3e+38"},
    {"an enum number with no name", R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "mode": 99}]}]})",
     "A", "LoaderProbe.mode", "unknown value 99 (one of: Walk 0, Swim 1)"},
    {"a layer mask past 32 bits",
     R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "mask": 4294967296}]}]})", "A",
     "LoaderProbe.mask", "a layer mask has 32 bits"},
    {"error inside a template",
     R"({"objects": [], "templates": {"Spark": {"name": "Spark", "components": [{"type": "LoaderProbe", "on": 1}]}}})",
     "Spark", "LoaderProbe.on", "expected a boolean"},
};

TEST(SceneLoader, EachMalformedSceneIsReportedWithFileObjectAndField) {
  for (const BadScene& b : kBad) {
    // Adds the row's description to a failure, which would otherwise show just this shared loop.
    SCOPED_TRACE(b.what);
    // A new scene per row, so ids and objects left by one load cannot cause or hide an error in
    // the next.
    Scene scene;
    SceneLoadResult r = LoadSceneText(b.text, "bad.json", scene);
    // Ends the test on a scene that loads without complaint, because front() below needs at least
    // one error.
    ASSERT_FALSE(r.ok());
    bool found = false;
    for (const SceneError& e : r.errors) {
      // With a start position of 0, rfind matches just at the beginning, so this is a prefix test.
      // It applies to each error, including those that are not the expected one.
      EXPECT_EQ(e.file.rfind("bad.json", 0), 0u) << e.ToString();
      if (e.objectPath == b.objectPath && e.field == b.field && e.message.find(b.message) != std::string::npos)
        found = true;
    }
    EXPECT_TRUE(found) << r.Report();
    // The one-line form carries all three, so a designer can find the spot.
    std::string line = r.errors.front().ToString();
    EXPECT_NE(line.find("bad.json"), std::string::npos);
    // Tests the first character: an empty string begins with the terminator, so rows without an
    // object path skip the check.
    if (*b.objectPath) {
      EXPECT_NE(r.Report().find(std::string("\"") + b.objectPath + "\""), std::string::npos);
    }
    if (*b.field) {
      EXPECT_NE(r.Report().find(b.field), std::string::npos);
    }
  }
}

// Runs the same kind of table against components the game uses instead of the test's own probe, so
// it notices if one of their declarations loses its limit.
TEST(SceneLoader, TheShippedCollidersAndCharacterRefuseSizesThatCannotWork) {
  const BadScene cases[] = {
      {"a box of negative depth", R"({"objects": [{"name": "Wall", "components": [{"type": "BoxCollider", "size": [1, 1, -1]}]}]})",
       "Wall", "BoxCollider.size[2]", "must be greater than 0"},
      {"a sphere of radius 0", R"({"objects": [{"name": "Ball", "components": [{"type": "SphereCollider", "radius": 0}]}]})",
       "Ball", "SphereCollider.radius", "must be greater than 0"},
      {"a 2D circle of negative radius",
       R"({"objects": [{"name": "Flower", "components": [{"type": "CircleCollider2D", "radius": -0.5}]}]})", "Flower",
       "CircleCollider2D.radius", "must be greater than 0"},
      {"the character's capsule of radius 0",
       R"({"objects": [{"name": "Core", "components": [{"type": "ControlledCapsuleCollider", "m_Radius": 0}]}]})", "Core",
       "ControlledCapsuleCollider.m_Radius", "must be greater than 0, got 0"},
      {"a gravity of 3e38",
       R"({"objects": [{"name": "Core", "components": [{"type": "GroundedCharacterController", "m_Gravity": 3e38}]}]})",
       "Core", "GroundedCharacterController.m_Gravity", "must be in [-10000, 10000]"},
      // The reference's type is an undeclared base class: named as in the code, not mangled.
      {"a reference to a base type the object lacks",
       R"({"objects": [{"id": "e", "name": "E"}, {"name": "Core", "components": [{"type": "GroundedCharacterController", "m_ControlledCollider": {"ref": "e"}}]}]})",
       "Core", "GroundedCharacterController.m_ControlledCollider", "object \"E\" (id \"e\") has no ControlledCollider component"},
  };
  for (const BadScene& b : cases) {
    SCOPED_TRACE(b.what);
    Scene scene;
    SceneLoadResult r = LoadSceneText(b.text, "bad.json", scene);
    bool found = false;
    // Accumulates over all errors, so the expected one may stand anywhere in the list.
    for (const SceneError& e : r.errors)
      found |= e.objectPath == b.objectPath && e.field == b.field && e.message.find(b.message) != std::string::npos;
    EXPECT_TRUE(found) << r.Report();
  }
  // The edges that do work still load.
  Scene scene;
  // Values right at the limits: a radius just above 0, gravity on its lower bound, the enum by
  // number and by name, and the full mask written as -1 and as 4294967295.
  SceneLoadResult ok = LoadSceneText(
      R"({"objects": [{"name": "A", "components": [{"type": "LoaderProbe", "radius": 0.001, "size": [0.5, 2], "gravity": -10000,
                                                   "mode": 1, "mask": -1}]},
                      {"name": "B", "components": [{"type": "LoaderProbe", "mode": "Swim", "mask": 4294967295}]}]})",
      "edges.json", scene);
  // Stops here on failure, since the lookups below dereference what Find returns.
  ASSERT_TRUE(ok.ok()) << ok.Report();
  auto* a = scene.Find("A")->GetComponent<LoaderProbe>();
  EXPECT_FLOAT_EQ(a->radius, 0.001f);
  EXPECT_EQ(a->mode, LoaderProbe::Mode::Swim);
  // -1 has every bit set in two's complement, so it gives the same mask as 4294967295 does on B.
  EXPECT_EQ(a->mask.value, 0xFFFFFFFFu);
  EXPECT_EQ(scene.Find("B")->GetComponent<LoaderProbe>()->mask.value, 0xFFFFFFFFu);
}

TEST(SceneLoader, AHugeNameIsCutInEveryMessage) {
  // 5 << 20 is 5 * 1048576 = 5242880, the byte count the shortened messages must state.
  const std::string name(5 << 20, 'n');
  // Holds three mistakes: an unknown key on the object, text for a number, and a radius below 0.
  // Each error names the object, so each has to shorten the name.
  std::string text = R"({"objects": [{"name": ")" + name + R"(", "bogus": 1, "components": [{"type": "LoaderProbe", "speed": "x", "radius": -1}]}]})";
  Scene scene;
  SceneLoadResult r = LoadSceneText(text, "big.json", scene);
  // The report is cut too, so a failure does not print megabytes of text.
  ASSERT_EQ(r.errors.size(), 3u) << r.Report().substr(0, 2000);
  for (const SceneError& e : r.errors) {
    std::string line = e.ToString();
    EXPECT_LT(line.size(), 400u) << line.substr(0, 400);
    EXPECT_NE(line.find("... (5242880 bytes)"), std::string::npos) << line.substr(0, 400);
  }
}

TEST(SceneLoader, AFileWithManyMistakesReportsEveryOneAndWakesNothing) {
  Scene scene;
  // Built from the source folder's path, so the test does not depend on the working directory.
  SceneLoadResult r = LoadSceneFile(std::string(BW_SOURCE_DIR) + "/assets/scenes/test/invalid_scene.json", scene);
  std::string rep = r.Report();
  for (const char* piece : {"dangling reference to id \"nowhere\"", "has no LoaderProbe component",
                            "unknown component type \"NoSuchComponent\"", "LoaderProbe.speed", "LoaderProbe.colour",
                            "duplicate id \"a\""})
    EXPECT_NE(rep.find(piece), std::string::npos) << piece << "\n" << rep;
  // At least one error per piece above; the scene file may gain further mistakes without breaking
  // this.
  EXPECT_GE(r.errors.size(), 6u);
  // A failed load may leave objects in the scene, but none of their components may have been
  // woken.
  for (auto& o : scene.objects())
    for (auto& c : o->components()) EXPECT_FALSE(c->awoken()) << o->name();
}

TEST(SceneLoader, AbsurdlyDeepNestingIsRefusedInsteadOfExhaustingTheStack) {
  // 50000 arrays inside each other: a parser or walker that recurses per level could run out of
  // stack on this.
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  for (const std::string& text : {"{\"templates\": {\"T\": {\"name\": \"T\", \"comment\": " + deep + "}}}",
                                  "{\"settings\": {\"input\": {\"buttons\": " + deep + "}}}"}) {
    Scene scene;
    SceneLoadResult r = LoadSceneText(text, "deep.json", scene);
    // Exactly one error: the refusal ends the load, with no further complaints about the contents.
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].message.find("nested deeper than"), std::string::npos);
  }
  // Brackets inside strings are text, not nesting.
  Scene scene;
  // The brackets sit inside a name, so a depth count that ignored string quoting would see 1000
  // open levels here.
  std::string text = "{\"objects\": [{\"name\": \"" + std::string(1000, '[') + "\"}]}";
  EXPECT_TRUE(LoadSceneText(text, "brackets.json", scene).ok());
}

TEST(SceneLoader, AMissingFileOrAFolderIsAnErrorNamingIt) {
  // A path that exists but is a folder, to tell this case apart from a missing file.
  const std::string folder = std::filesystem::temp_directory_path().string();
  const struct {
    std::string path, message;
  } cases[] = {{"/nonexistent/dir/scene.json", "cannot open"}, {folder, "is a folder, not a scene file"}};
  for (const auto& c : cases) {
    Scene scene;
    SceneLoadResult r = LoadSceneFile(c.path, scene);
    ASSERT_EQ(r.errors.size(), 1u) << c.path;
    // The error repeats the path exactly as it was passed in.
    EXPECT_EQ(r.errors[0].file, c.path);
    EXPECT_NE(r.errors[0].message.find(c.message), std::string::npos) << r.Report();
  }
}

TEST(SceneLoader, ValidLoadSetsFieldsReferencesAndTransforms) {
  // The layer name used by the first object is defined by this scene's own settings, so settings
  // have to take effect before object layers are resolved.
  const char* text = R"({
    "settings": {"fixedStep": 0.01, "layers": {"8": "PlayerWall"}},
    "objects": [
      {"id": "p", "name": "Probe", "layer": "PlayerWall", "transform": {"position": [1, 2, 3], "rotation": [0, 0, 90]},
       "components": [{"type": "LoaderProbe", "speed": 2.5, "count": -3, "label": "hi", "offset": [1, 2], "weights": [0.5, 1], "on": true}]},
      {"name": "Holder", "components": [{"type": "LoaderRefHolder", "target": {"ref": "p"}, "where": {"ref": "p"},
                                         "probe": {"ref": "p", "component": "LoaderProbe"}}]}
    ]})";
  Scene scene;
  SceneLoadResult r = LoadSceneText(text, "good.json", scene);
  ASSERT_TRUE(r.ok()) << r.Report();
  EXPECT_FLOAT_EQ(scene.time().fixedDeltaTime, 0.01f);
  GameObject* p = scene.Find("Probe");
  ASSERT_NE(p, nullptr);
  // "PlayerWall" was given slot 8 in the settings, and the object stores the slot number.
  EXPECT_EQ(p->layer(), 8);
  EXPECT_EQ(p->transform().position(), (Vec3{1, 2, 3}));
  // Compared with a tolerance because angles may come back from the transform with rounding.
  EXPECT_NEAR(p->transform().eulerAngles().z, 90, 1e-3f);
  auto* lp = p->GetComponent<LoaderProbe>();
  EXPECT_FLOAT_EQ(lp->speed, 2.5f);
  EXPECT_EQ(lp->count, -3);
  EXPECT_EQ(lp->label, "hi");
  // Two numbers are enough for a 3D vector; the missing z becomes 0.
  EXPECT_EQ(lp->offset, (Vec3{1, 2, 0}));
  EXPECT_EQ(lp->weights, (std::vector<float>{0.5f, 1}));
  EXPECT_TRUE(lp->on);
  auto* h = scene.Find("Holder")->GetComponent<LoaderRefHolder>();
  EXPECT_EQ(h->target.get(), p);
  EXPECT_EQ(h->where.get(), &p->transform());
  // This reference also names the component type explicitly, the longer form of the same link.
  EXPECT_EQ(h->probe.get(), lp);
}

TEST(SceneLoader, ValidateOnABadSceneExitsWithTwoAndListsTheProblems) {
  RunOptions o;
  o.scenePath = std::string(BW_SOURCE_DIR) + "/assets/scenes/test/invalid_scene.json";
  o.validate = true;
  o.memoryPrefs = true;
  // Validation lists its problems on stderr. The capture has to be ended before the checks, since
  // that call returns the text.
  testing::internal::CaptureStderr();
  RunResult r = bw::Run(o);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.exitCode, 2);
  // Fixes the shape of a printed line: file, object, field, then message. The search starts at the
  // file name, so the folder in front of it does not matter.
  EXPECT_NE(err.find("invalid_scene.json: object \"Holder\": field LoaderRefHolder.target: dangling reference"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("duplicate id"), std::string::npos) << err;
}

TEST(SceneLoader, ValidateOnAGoodSceneExitsWithZero) {
  RunOptions o;
  o.scenePath = std::string(BW_SOURCE_DIR) + "/assets/scenes/test/example.json";
  o.validate = true;
  testing::internal::CaptureStdout();
  RunResult r = bw::Run(o);
  // A good scene is confirmed on stdout, whereas the problems of a bad one go to stderr.
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.exitCode, 0) << r.error;
  EXPECT_NE(out.find("OK"), std::string::npos);
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, which the caller
// notices when its marker is not found or the JSON does not parse.
std::string ReadText(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(SceneLoader, TheExampleInTheSceneFormatDocLoadsAndMatchesTheTestScene) {
  std::string doc = ReadText(std::string(BW_SOURCE_DIR) + "/docs/scene-format.md");
  // The marker picks the intended block, so other JSON snippets in the document may come before
  // it.
  size_t mark = doc.find("<!-- example-scene -->");
  ASSERT_NE(mark, std::string::npos);
  size_t start = doc.find("```json\n", mark);
  ASSERT_NE(start, std::string::npos);
  // Skips the opening fence: three backticks, "json" and a newline make 8 characters.
  start += 8;
  // Searching from start finds the first fence at the beginning of a line after the example; the
  // newline before it is left out.
  size_t end = doc.find("\n```", start);
  ASSERT_NE(end, std::string::npos);
  std::string example = doc.substr(start, end - start);

  Scene scene;
  SceneLoadResult r = LoadSceneText(example, "docs/scene-format.md", scene);
  ASSERT_TRUE(r.ok()) << r.Report();
  EXPECT_NE(scene.Find("Music"), nullptr);
  ASSERT_NE(scene.Find("Wall"), nullptr);
  EXPECT_EQ(scene.Find("Wall")->layer(), 8);
  EXPECT_NE(scene.Find("Jump Sound"), nullptr);
  // Templates are not objects of the scene until copied, so this one is checked by making a copy.
  EXPECT_NE(scene.InstantiateTemplate("Sparkle"), nullptr);
  // Compares parsed values, so layout and key order may differ while any change in content to one
  // copy must be made in the other.
  EXPECT_EQ(nlohmann::json::parse(example),
            nlohmann::json::parse(ReadText(std::string(BW_SOURCE_DIR) + "/assets/scenes/test/example.json")));
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

// A copy of a template points into itself for the template's own ids and into the scene
// for the rest; its ids are its own, so a later copy never points into an earlier one.
TEST(SceneLoader, TemplateCopiesReferTheirOwnObjectsAndTheScenes) {
  Scene scene;
  // The id "spark" is used by a scene object and by the template, and this must load without a
  // duplicate id error.
  ASSERT_TRUE(LoadSceneText(R"({"objects": [{"id": "home", "name": "Home"}, {"id": "spark", "name": "Scene Spark"}],
    "templates": {"Spark": {"id": "spark", "name": "Spark", "components": [
      {"type": "LoaderRefHolder", "target": {"ref": "home"}, "where": {"ref": "spark"}}]}}})",
                            "t.json", scene)
                  .ok());
  GameObject* home = scene.FindByFileId("home");
  // Both copies are made before either is checked, so a second copy that pointed into the first
  // would show up.
  GameObject* a = scene.InstantiateTemplate("Spark");
  GameObject* b = scene.InstantiateTemplate("Spark");
  ASSERT_TRUE(a && b && home);
  for (GameObject* copy : {a, b}) {
    auto* h = copy->GetComponent<LoaderRefHolder>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->target.get(), home) << "the scene's object";
    EXPECT_EQ(h->where.get(), &copy->transform()) << "its own, not the scene's of the same id nor another copy's";
    // Copies carry no file id, so two of them do not compete for "spark" with each other or with
    // the scene's object.
    EXPECT_EQ(copy->fileId(), "");
  }
}

}  // namespace
}  // namespace bw
