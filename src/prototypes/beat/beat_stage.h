// What the beat scene shows and how it is played: a grid of the current pattern's notes
// per track (notes light up as they sound, a playhead walks the ticks), a beat marker
// that pulses on every beat and harder on bars and patterns, the speed read-out, and the
// keys: Up / Down change the target speed, Space pauses and resumes, M opens the music
// selection window.
#pragma once

#include <vector>

#include "platform/scene/core.h"

namespace bw {

class BeatManagerOld;
class Image;
class Text;
class RectTransform;
struct BeatTickEventArgs;

class BeatStage : public Component {
 public:
  Ref<BeatManagerOld> manager;
  Ref<RectTransform> grid;   // the cells are made under it, one row per track
  Ref<Image> beatMarker;
  Ref<Text> speedText;
  Ref<Text> beatText;
  Ref<Text> patternText;
  float speedStep = 0.25f;
  float minSpeed = 0.5f;
  float maxSpeed = 2.0f;
  bool playOnStart = true;
  std::vector<Color> trackColors = {{1.0f, 0.55f, 0.4f, 1}, {0.45f, 0.8f, 1.0f, 1}, {0.98f, 0.85f, 0.45f, 1}};

  void ChangeTargetSpeed(float delta);
  void TogglePause();
  void OpenMusicSelect();
  void SpeedUp() { ChangeTargetSpeed(speedStep); }
  void SlowDown() { ChangeTargetSpeed(-speedStep); }

  // The glow of a cell (0 = dark, 1 = just sounded), for tests and the look.
  float CellGlow(int track, int localTick) const;
  float markerPulse() const { return m_Pulse; }
  bool paused() const { return m_Paused; }

  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void OnBeat(const BeatTickEventArgs& e);
  void BuildGrid();
  void RefreshPatternMarks(int tick);
  struct Cell {
    Ref<Image> image;
    bool hasNote = false;
    float glow = 0;
  };
  std::vector<std::vector<Cell>> m_Cells;  // [track][local tick]
  int m_Sub = 0;
  int m_Tick = -1;
  int m_Slot = -1;
  float m_Pulse = 0;
  bool m_Paused = false;
};

}  // namespace bw
