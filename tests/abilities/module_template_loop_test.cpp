// An ability module template whose copy carries a module manager naming the same template
// would initialise and instantiate without end: the loader refuses it.
#include <gtest/gtest.h>

#include "platform/scene/scene_io.h"

namespace bw {
namespace {

TEST(ModuleTemplateLoop, AModuleTemplateThatInstantiatesItselfIsALoadError) {
  const char* text = R"({
    "objects": [{"name": "Core", "components": [
      {"type": "AbilityModuleManager", "m_AbilitySlots": [{"m_AbilityModuleZendel": "Jump"}]}]}],
    "templates": {"Jump": {"name": "Jump", "components": [
      {"type": "AbilityModule", "m_ModuleName": "Jump"},
      {"type": "AbilityModuleManager", "m_AbilitySlots": [{"m_AbilityModuleZendel": "Jump"}]}]}}})";
  Scene scene;
  SceneLoadResult r = LoadSceneText(text, "modules.json", scene);
  ASSERT_EQ(r.errors.size(), 1u) << r.Report();
  EXPECT_EQ(r.errors[0].ToString(),
            "modules.json (template Jump): object \"Jump\": field AbilityModuleManager.m_AbilitySlots[0].m_AbilityModuleZendel: "
            "template \"Jump\" instantiates itself: \"Jump\" -> \"Jump\"");
}

}  // namespace
}  // namespace bw
