/*
 * Shows a running beat loop as a grid of cells, one row per track and one column per tick of a
 * pattern, and takes the keys that control it. Start builds the cells and then subscribes to the
 * manager. Beat events mark which cells hold notes and set glow and pulse to their peaks, while
 * Update fades both and repaints every frame. Control goes the other way through the manager's
 * target speed, Play and Pause.
 */
#include "prototypes/beat/beat_stage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/io/input.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/ui.h"
#include "prototypes/beat/beat_manager_old.h"
#include "prototypes/beat/music_select.h"
#include "ui/ui_manager.h"

namespace bw {
namespace {
std::string Fixed(float v) {
  char b[32];
  // snprintf cuts the text to the buffer, so a huge float loses its tail instead of writing past
  // the 32 bytes.
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}
// Finds the kind by comparing pointers with the track's entry in each list. The rarest list is
// checked first, so it wins if one pattern sits in several; a null pattern is a rest.
const char* SlotKind(const Loop& loop, int track, const Pattern* p) {
  auto is = [&](const std::vector<Ref<Pattern>>& list) {
    return p && track < static_cast<int>(list.size()) && list[static_cast<size_t>(track)].get() == p;
  };
  if (is(loop.superRarePatterns)) return "super-rare";
  if (is(loop.rarePatterns)) return "rare";
  if (is(loop.normalPatterns)) return "normal";
  return "rest";
}
}  // namespace

void BeatStage::Start() {
  if (!manager) return;
  // The cells must exist before the subscription and playback begin, so that the first beat has
  // something to light. The loop read here is the running copy that the manager's Awake puts in
  // loopAsset.
  BuildGrid();
  m_Sub = manager->beatTickEvent.Subscribe([this](BeatManagerOld*, BeatTickEventArgs e) { OnBeat(e); });
  if (playOnStart) {
    manager->ReInitMusic();
    manager->Play();
  }
}

void BeatStage::OnDestroy() {
  if (manager && m_Sub) manager->beatTickEvent.Unsubscribe(m_Sub);
  m_Sub = 0;
}

void BeatStage::BuildGrid() {
  Loop* loop = manager->loopAsset.get();
  if (!grid || !loop || !loop->introPattern) return;
  const int len = loop->introPattern->LenPattern();
  // One cell per tick of a pattern: a pattern too long to show leaves the grid empty.
  if (len <= 0 || len * loop->trackNum > 4096) return;
  const Vec2 area = grid->sizeDelta;
  const float cw = area.x / static_cast<float>(std::max(1, len));
  // The floor of 1 guards the division when the loop has no tracks.
  const float ch = area.y / static_cast<float>(std::max(1, loop->trackNum));
  m_Cells.assign(static_cast<size_t>(loop->trackNum), std::vector<Cell>(static_cast<size_t>(len)));
  for (int track = 0; track < loop->trackNum; ++track)
    for (int tick = 0; tick < len; ++tick) {
      GameObject* o = scene().CreateObject("Cell", &grid->transform());
      auto* rt = o->AddComponent<RectTransform>();
      // Anchor and pivot both sit at the top left, so a cell's position is its offset from that
      // corner, and rows go down through negative y: with a row height of 50, track 2 lies at y =
      // -100.
      rt->anchorMin = rt->anchorMax = {0, 1};
      rt->pivot = {0, 1};
      rt->sizeDelta = {cw * 0.82f, ch * 0.78f};
      o->transform().SetLocalPosition({tick * cw, -track * ch, 0});
      auto* img = o->AddComponent<Image>();
      img->cornerRadius = std::min(cw, ch) * 0.2f;
      img->raycastTarget = false;
      m_Cells[static_cast<size_t>(track)][static_cast<size_t>(tick)].image.Reset(img);
    }
  RefreshPatternMarks(0);
}

void BeatStage::RefreshPatternMarks(int tick) {
  Loop* loop = manager->loopAsset.get();
  if (!loop || !loop->introPattern || m_Cells.empty()) return;
  const int len = loop->introPattern->LenPattern();
  // The slot counts from 0 and the label from 1: tick 300 with patterns of 128 is slot 2, shown as
  // Pattern 3.
  m_Slot = len > 0 ? tick / len : 0;
  std::string kinds;
  for (int track = 0; track < static_cast<int>(m_Cells.size()); ++track) {
    Pattern* p = loop->PatternAt(track, tick);
    // Cleared even when there is no pattern, so a resting track loses the marks of the one before.
    for (auto& c : m_Cells[static_cast<size_t>(track)]) c.hasNote = false;
    if (p)
      for (const Note& n : p->NoteList())
        if (n.startTick >= 0 && n.startTick < len) m_Cells[static_cast<size_t>(track)][static_cast<size_t>(n.startTick)].hasNote = true;
    kinds += (track ? "  " : "") + std::string(SlotKind(*loop, track, p));
  }
  if (patternText)
    patternText->text = "Pattern " + std::to_string(m_Slot + 1) + " / " + std::to_string(loop->patternCount) + "   " + kinds;
}

void BeatStage::OnBeat(const BeatTickEventArgs& e) {
  Loop* loop = manager->loopAsset.get();
  m_Tick = e.tick;
  // LOOP ranks above PATTERN, so a loop start refreshes the marks too. A negative slot forces a
  // refresh on a smaller beat.
  if (e.type >= BeatType::PATTERN || m_Slot < 0) RefreshPatternMarks(e.tick);
  const int len = loop && loop->introPattern ? loop->introPattern->LenPattern() : 0;
  const auto& notes = manager->curTickNotes;
  for (size_t track = 0; track < notes.size() && track < m_Cells.size(); ++track)
    if (!notes[track].empty() && len > 0)
      m_Cells[track][static_cast<size_t>(e.tick % len)].glow = 1;
  switch (e.type) {
    case BeatType::TICK: break;
    // Taking the larger value keeps a weak beat from dimming a stronger pulse that is still
    // fading.
    case BeatType::BEAT: m_Pulse = std::max(m_Pulse, 0.35f); break;
    case BeatType::BAR: m_Pulse = std::max(m_Pulse, 0.75f); break;
    case BeatType::PATTERN:
    case BeatType::LOOP: m_Pulse = 1; break;
  }
  if (beatText) beatText->text = "tick " + std::to_string(e.tick) + "   " + BeatTypeName(e.type);
}

void BeatStage::ChangeTargetSpeed(float delta) {
  if (!manager) return;
  // The step is added to the target, not to the current speed, so quick presses add up while the
  // speed is still easing. minSpeed must not exceed maxSpeed, as std::clamp requires.
  float target = std::clamp(manager->GetTargetPlaySpeed() + delta, minSpeed, maxSpeed);
  manager->SetTargetPlaySpeed(target, false);
}

void BeatStage::TogglePause() {
  if (!manager) return;
  m_Paused = !m_Paused;
  if (m_Paused) manager->Pause();
  else manager->Play();
}

void BeatStage::OpenMusicSelect() {
  if (UIManager::instance) UIManager::instance->CreateWindow(UISelectMusic::kWindowName);
}

// Takes a tick within the pattern, not the loop, and gives 0 for anything outside the grid.
float BeatStage::CellGlow(int track, int localTick) const {
  if (track < 0 || track >= static_cast<int>(m_Cells.size())) return 0;
  const auto& row = m_Cells[static_cast<size_t>(track)];
  if (localTick < 0 || localTick >= static_cast<int>(row.size())) return 0;
  return row[static_cast<size_t>(localTick)].glow;
}

void BeatStage::Update() {
  Input& in = Input::Of(scene());
  if (in.GetKeyDown("Up")) SpeedUp();
  if (in.GetKeyDown("Down")) SlowDown();
  if (in.GetKeyDown("Space")) TogglePause();
  if (in.GetKeyDown("M")) OpenMusicSelect();
  if (!manager) return;

  const float dt = time().deltaTime;
  // Exponential decay makes the fade independent of the frame rate: two frames of 0.05 s equal one
  // of 0.1 s, which leaves about half the pulse.
  m_Pulse *= std::exp(-dt * 7);
  if (beatMarker) {
    const float s = 1 + 0.55f * m_Pulse;
    beatMarker->transform().SetLocalScale({s, s, 1});
    beatMarker->color = Color::Lerp(Color{0.55f, 0.5f, 0.75f, 0.9f}, Color{1.0f, 0.85f, 0.5f, 1}, m_Pulse);
  }
  Loop* loop = manager->loopAsset.get();
  const int len = loop && loop->introPattern ? loop->introPattern->LenPattern() : 0;
  // With no pattern or no valid tick the head is -1, which matches no column.
  const int head = len > 0 && m_Tick >= 0 ? m_Tick % len : -1;
  // At least 1, because it divides the column number below.
  const int beat = loop && loop->introPattern ? std::max(1, loop->introPattern->LenBeat()) : 4;
  for (size_t track = 0; track < m_Cells.size(); ++track) {
    // Colours repeat when there are more tracks than entries: with three colours, track 3 takes
    // the first again.
    Color tc = trackColors.empty() ? Color::White() : trackColors[track % trackColors.size()];
    for (size_t tick = 0; tick < m_Cells[track].size(); ++tick) {
      Cell& c = m_Cells[track][tick];
      // Fades before the image check, so CellGlow stays right even for a cell whose image is gone.
      c.glow *= std::exp(-dt * 5);
      Image* img = c.image.get();
      if (!img) continue;
      const bool onBeat = tick % static_cast<size_t>(beat) == 0;
      // The colour is built in layers: a dim track colour for a note or a dark one for an empty
      // cell, then the playhead tint, then the glow. The glow comes last so that a fresh hit at 1
      // covers the other two.
      Color base = c.hasNote ? Color{tc.r * 0.42f, tc.g * 0.42f, tc.b * 0.42f, 1}
                             : (onBeat ? Color{0.14f, 0.15f, 0.22f, 1} : Color{0.09f, 0.1f, 0.15f, 1});
      if (static_cast<int>(tick) == head) base = Color::Lerp(base, Color{0.8f, 0.82f, 0.95f, 1}, 0.45f);
      img->color = Color::Lerp(base, Color{std::min(1.0f, tc.r * 1.15f), std::min(1.0f, tc.g * 1.15f), std::min(1.0f, tc.b * 1.15f), 1}, c.glow);
    }
  }
  if (speedText)
    speedText->text = "Speed " + Fixed(manager->m_PlaySpeed) + "  →  target " + Fixed(manager->GetTargetPlaySpeed()) +
                      (m_Paused ? "   (paused)" : "");
}

BW_COMPONENT(BeatStage, order::Visuals) {
  BW_FIELDS(t, manager, grid, beatMarker, speedText, beatText, patternText, speedStep, minSpeed, maxSpeed,
               playOnStart, trackColors);
  t.Operation("SpeedUp", &BeatStage::SpeedUp);
  t.Operation("SlowDown", &BeatStage::SlowDown);
  t.Operation("TogglePause", &BeatStage::TogglePause);
  t.Operation("OpenMusicSelect", &BeatStage::OpenMusicSelect);
}

}  // namespace bw
