// Odds and ends of the music prototype: the music selection window's panel, collectable
// items (data assets whose effect is for later) and the instrument kinds.
#pragma once

#include "platform/scene/core.h"

namespace bw {

enum class InstrumentType : int { Pad = 0, Ray = 1 };

class CollectableItem : public Component {
 public:
  virtual void Apply(GameObject* /*target*/) {}
};

// The panel of the window "MusicSelect"; Close() removes the window.
class UISelectMusic : public Component {
 public:
  static constexpr const char* kWindowName = "MusicSelect";
  void Close();
};

}  // namespace bw
