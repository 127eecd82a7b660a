// Plays a clip each time a named ability module starts (the dash's whoosh, a slide's
// scrape). It counts starts rather than watching the running module, because a dash starts
// and ends within one step.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/core.h"
#include "platform/base/ref.h"

namespace bw {

class AbilityModule;
class AbilityModuleManager;
template <class T>
class RecordBuilder;

struct AbilitySound {
  std::string m_ModuleName;
  std::string m_Clip;  // a built-in or registered clip
  float m_Volume = 1;
  float m_Pitch = 1;
  static void Describe(RecordBuilder<AbilitySound>& t);
};

class AbilitySounds : public Component {
 public:
  Ref<AbilityModuleManager> m_AbilityManager;
  std::vector<AbilitySound> m_Sounds;

  void FixedUpdate() override;

 private:
  // Bound once the manager has made its modules; a missing name stays unbound.
  std::vector<Ref<AbilityModule>> m_Modules;
  std::vector<int> m_SeenStarts;
  bool m_Bound = false;
};

}  // namespace bw
