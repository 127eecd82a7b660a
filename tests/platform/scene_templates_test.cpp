// Templates that instantiate themselves: the loader finds the loops its fields show, and
// instantiation inside instantiation is bounded for the loops no field shows.
#include <gtest/gtest.h>

#include <string>

#include "app/runner.h"
#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/scene/scene_io.h"

namespace bw {
namespace {

// Instantiates templates as it wakes, like a module manager or a window manager does.
class TemplateSpawner : public Component {
 public:
  std::string spawn;                 // declared as naming a template
  std::vector<std::string> spawnAll;  // likewise, a list
  std::string spawnByText;           // a plain string the loader cannot know is a template
  void Awake() override {
    if (!spawn.empty()) scene().InstantiateTemplate(spawn, &transform());
    for (auto& s : spawnAll) scene().InstantiateTemplate(s, &transform());
    if (!spawnByText.empty()) scene().InstantiateTemplate(spawnByText, &transform());
  }
};
BW_COMPONENT(TemplateSpawner, order::Default) {
  t.Field("spawn", &TemplateSpawner::spawn).NamesTemplate();
  t.Field("spawnAll", &TemplateSpawner::spawnAll).NamesTemplate();
  t.Field("spawnByText", &TemplateSpawner::spawnByText);
}

std::string SceneWith(const std::string& templates) {
  return R"({"objects": [{"name": "Root", "components": [{"type": "TemplateSpawner", "spawn": "A"}]}], "templates": )" +
         templates + "}";
}

TEST(SceneTemplates, ALoopOfTemplatesIsALoadErrorAtTheFieldThatClosesIt) {
  struct Case {
    const char* what;
    std::string templates;
    const char* file;        // the template the error is reported in
    const char* objectPath;
    const char* field;
    const char* loop;
  };
  const Case cases[] = {
      {"itself", R"({"A": {"name": "A", "components": [{"type": "TemplateSpawner", "spawn": "A"}]}})", "(template A)", "A",
       "TemplateSpawner.spawn", R"("A" -> "A")"},
      {"through another, from a child and a list",
       R"({"A": {"name": "A", "children": [{"name": "Kid", "components": [{"type": "TemplateSpawner", "spawnAll": ["B"]}]}]},
           "B": {"name": "B", "components": [{"type": "TemplateSpawner", "spawnAll": ["Leaf", "A"]}]},
           "Leaf": {"name": "Leaf"}})",
       "(template B)", "B", "TemplateSpawner.spawnAll[1]", R"("A" -> "B" -> "A")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    CapturingLogSink logs;
    SceneLoadResult r = LoadSceneText(SceneWith(c.templates), "loop.json", scene);
    ASSERT_EQ(r.errors.size(), 1u) << r.Report();
    const SceneError& e = r.errors[0];
    EXPECT_EQ(e.file, std::string("loop.json ") + c.file);
    EXPECT_EQ(e.objectPath, c.objectPath);
    EXPECT_EQ(e.field, c.field);
    EXPECT_NE(e.message.find(std::string("instantiates itself: ") + c.loop), std::string::npos) << e.message;
    // Never woken: the root's spawner did not run.
    EXPECT_EQ(scene.objects().size(), 1u);
  }
  // A chain without a loop is fine and instantiates once each.
  Scene scene;
  SceneLoadResult ok = LoadSceneText(
      SceneWith(R"({"A": {"name": "A", "components": [{"type": "TemplateSpawner", "spawn": "B"}]}, "B": {"name": "B"}})"),
      "chain.json", scene);
  ASSERT_TRUE(ok.ok()) << ok.Report();
  EXPECT_NE(scene.Find("A"), nullptr);
  EXPECT_NE(scene.Find("B"), nullptr);
}

TEST(SceneTemplates, ValidateReportsALoopAndExitsTwo) {
  RunOptions o;
  o.sceneText = SceneWith(R"({"A": {"name": "A", "components": [{"type": "TemplateSpawner", "spawn": "A"}]}})");
  o.scenePath = "loop.json";
  o.validate = true;
  RunResult r = bw::Run(o);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.error.find("instantiates itself"), std::string::npos) << r.error;
}

TEST(SceneTemplates, ALoopNoFieldShowsStopsAtABoundedDepthWithAClearError) {
  Scene scene;
  CapturingLogSink logs;
  SceneLoadResult r = LoadSceneText(
      R"({"objects": [{"name": "Root", "components": [{"type": "TemplateSpawner", "spawnByText": "A"}]}],
          "templates": {"A": {"name": "A", "components": [{"type": "TemplateSpawner", "spawnByText": "A"}]}}})",
      "hidden_loop.json", scene);
  ASSERT_TRUE(r.ok()) << r.Report();
  int copies = 0;
  for (auto& o : scene.objects()) copies += o->name() == "A";
  EXPECT_EQ(copies, 32);
  int errors = 0;
  for (auto& l : logs.lines())
    if (l.level == LogLevel::Error) {
      ++errors;
      EXPECT_EQ(l.text,
                "hidden_loop.json: template \"A\" not instantiated: instantiations nested 32 deep (a template that "
                "instantiates itself?)");
    }
  EXPECT_EQ(errors, 1);
  // The scene still runs, and instantiating again from the top works.
  scene.RunFrame(1.0f / 60);
  EXPECT_NE(scene.InstantiateTemplate("A"), nullptr);
}

}  // namespace
}  // namespace bw
