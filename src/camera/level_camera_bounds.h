// Keeps the follow camera's view inside the current level: at every level start it
// measures the level's solid geometry and hands that rectangle (with a margin) to the
// virtual camera on its object, so the view never shows the empty void past the level. A
// level smaller than the view is shown closer (the camera's half height shrinks to fit it).
// While a level built round corners turns, the view glides from the face it leaves to the
// face that turns in, in step with the turn, so the view never cuts.
#pragma once

#include "platform/base/math.h"
#include "platform/scene/core.h"

namespace bw {

class WorldTurner;

class LevelCameraBounds : public Component {
 public:
  // World units of the void the view may show past the outermost geometry.
  float margin = 0.5f;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnLevelStart();
  // Applies the current level's rectangle now (also used at level start). Only geometry in
  // the view camera's depth window counts: the faces of a level built round corners that
  // lie folded away in the depth are not in play.
  void Refresh();
  // Lets the view go where the character goes until the next Refresh.
  void Release();
  // "WorldTurnStarted" starts the glide to the rectangle the level will have when the turn
  // ends; "WorldTurnEnded" measures the level again.
  void OnMessage(std::string_view a_Message, int a_Arg) override;
  bool IsGliding() const { return _gliding; }

 private:
  struct View {
    bool any = false;  // the level has geometry in the depth window
    Vec2 min, max;     // the view bounds, margin included
    float size = 0;    // the half height that fits them (0: the camera's own)
  };
  // The rectangle of the current level's geometry; with a_Turning, as it will stand when
  // that world's turn ends.
  View Measure(const WorldTurner* a_Turning);
  void Apply(const View& a_View);
  void StartGlide();

  bool _subscribed = false;
  float _baseSize = 0;  // the view's half height before any level shrank it
  bool _gliding = false;
  float _glideStart = 0, _glideDuration = 0;
  View _from, _to;
};

}  // namespace bw
