/*
 * Compares each named module's start count with the last one seen and plays the clip when it
 * differs. The first step after the manager is initialised binds the names; m_Modules and
 * m_SeenStarts then run parallel to m_Sounds by index.
 */
#include "abilities/ability_sounds.h"

#include "abilities/ability_module.h"
#include "abilities/ability_module_manager.h"
#include "platform/base/log.h"
#include "platform/io/audio.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

void AbilitySound::Describe(RecordBuilder<AbilitySound>& t) {
  BW_FIELDS(t, m_ModuleName, m_Clip, m_Volume, m_Pitch);
}

// With the visuals: after the character's step has chosen its module.
BW_COMPONENT(AbilitySounds, order::Visuals) {
  BW_FIELDS(t, m_AbilityManager, m_Sounds);
}

void AbilitySounds::FixedUpdate() {
  AbilityModuleManager* manager = m_AbilityManager.get();
  if (!manager || !manager->m_Initialised) return;
  if (!m_Bound) {
    m_Bound = true;
    for (const AbilitySound& s : m_Sounds) {
      AbilityModule* m = manager->GetModuleWithName(s.m_ModuleName);
      if (!m) log::Warning("AbilitySounds on '" + gameObject().name() + "': no module named '" + s.m_ModuleName + "'");
      m_Modules.emplace_back(m);
      // Starts made before binding are not played. A missing module still gets an entry, which
      // keeps the indices aligned.
      m_SeenStarts.push_back(m ? m->m_StartCount : 0);
    }
  }
  for (size_t i = 0; i < m_Sounds.size(); ++i) {
    AbilityModule* m = m_Modules[i].get();
    if (!m || m->m_StartCount == m_SeenStarts[i]) continue;
    // Catches up in one go: from 3 to 5 starts plays one clip.
    m_SeenStarts[i] = m->m_StartCount;
    Audio::Of(scene()).PlayOneShot(m_Sounds[i].m_Clip, AudioGroup::SFX, m_Sounds[i].m_Volume, m_Sounds[i].m_Pitch);
  }
}

}  // namespace bw
