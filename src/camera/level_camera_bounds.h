// Keeps the follow camera's view inside the current level: at every level start it
// measures the level's solid geometry and hands that rectangle (with a margin) to the
// virtual camera on its object, so the view never shows the empty void past the level. A
// level smaller than the view is shown closer (the camera's half height shrinks to fit it).
#pragma once

#include "platform/base/math.h"
#include "platform/scene/core.h"

namespace bw {

class LevelCameraBounds : public Component {
 public:
  // World units of the void the view may show past the outermost geometry.
  float margin = 0.5f;

  void OnEnable() override;
  void OnDisable() override;
  void OnLevelStart();
  // Applies the current level's rectangle now (also used at level start). Only geometry in
  // the view camera's depth window counts: the faces of a level built round corners that
  // lie folded away in the depth are not in play.
  void Refresh();
  // Lets the view go where the character goes until the next Refresh (a turning world has
  // no rectangle while it turns).
  void Release();
  // "WorldTurnStarted" releases the view, "WorldTurnEnded" measures the level again.
  void OnMessage(std::string_view a_Message, int a_Arg) override;

 private:
  bool _subscribed = false;
  float _baseSize = 0;  // the view's half height before any level shrank it
};

}  // namespace bw
