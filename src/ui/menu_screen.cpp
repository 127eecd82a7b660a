/*
 * Builds one menu page in code, chosen by `page`, when the component awakes, and keeps its
 * changing texts current afterwards. Build makes a panel, and the page's builder stacks its parts
 * from the top down through a shared `y`, which ends as the panel's height. Buttons carry
 * functions that mostly call GameMenus, the sound sliders write to the level manager, and texts
 * that can change are kept as references for RefreshLabels. On the controls page, Listen silences
 * the MenuNavigator while Update waits for the key or button to bind.
 */
#include "ui/menu_screen.h"

#include <cstdio>
#include <functional>

#include "game_flow/game_manager.h"
#include "game_flow/in_scene_level.h"
#include "game_flow/in_scene_level_manager.h"
#include "platform/base/log.h"
#include "platform/io/input.h"
#include "platform/io/prefs.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/ui.h"
#include "ui/control_bindings.h"
#include "ui/game_menus.h"
#include "ui/menu_navigator.h"

namespace bw {

BW_COMPONENT(MenuScreen, order::UIWindows) { t.Field("page", &MenuScreen::page); }

namespace {

constexpr float kPad = 34;        // panel padding, canvas units
constexpr float kButtonH = 58;
constexpr float kGap = 14;
// The on-screen controls' own preference (TouchControls reads it every frame).
constexpr const char* kTouchAlwaysKey = "TOUCH_CONTROLS_ALWAYS";

// A rectangle hung from the top centre of `parent`: `y` down from its top edge.
GameObject* Node(GameObject* parent, const char* name, float x, float y, Vec2 size) {
  GameObject* o = parent->scene().CreateObject(name, &parent->transform());
  auto* rt = o->AddComponent<RectTransform>();
  // Anchored and pivoted at the top centre, so a part keeps its distance from the panel's top edge
  // when the panel gets its final height.
  rt->anchorMin = rt->anchorMax = {0.5f, 1};
  rt->pivot = {0.5f, 1};
  rt->sizeDelta = size;
  o->transform().SetLocalPosition({x, -y, 0});
  return o;
}

Text* AddText(GameObject* parent, const char* name, const std::string& text, float fontSize, Color color,
              TextAnchor align, float x, float y, Vec2 size) {
  GameObject* o = Node(parent, name, x, y, size);
  auto* t = o->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  t->alignment = align;
  t->raycastTarget = false;
  return t;
}

// A label filling its parent, inset on the sides.
Text* Fill(GameObject* parent, const std::string& text, float fontSize, Color color, TextAnchor align, float inset) {
  GameObject* o = parent->scene().CreateObject("Label", &parent->transform());
  auto* rt = o->AddComponent<RectTransform>();
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 1};
  // The anchors span the parent, so this only takes the inset off both sides: 12 makes the label
  // 24 narrower.
  rt->sizeDelta = {-2 * inset, 0};
  auto* t = o->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  t->alignment = align;
  t->raycastTarget = false;
  return t;
}

Button* AddButton(GameObject* parent, const std::string& label, float x, float y, Vec2 size, std::function<void()> fn,
                  bool usable = true) {
  GameObject* o = Node(parent, label.c_str(), x, y, size);
  auto* img = o->AddComponent<Image>();
  img->cornerRadius = size.y * 0.25f;
  auto* b = o->AddComponent<Button>();
  b->targetGraphic.Reset(img);
  b->interactable = usable;
  if (fn) b->onClick.push_back(std::move(fn));
  // Callers fetch this label as the button's first Text with GetComponentInChildren, so it has to
  // exist before a second text is added.
  Fill(o, label, 26, usable ? uistyle::kText : uistyle::kTextDim, TextAnchor::MiddleCenter, 12);
  return b;
}

// A page's title in the accent colour; `y` moves on below it by `after`.
void Heading(GameObject* panel, float& y, const char* text, float fontSize, Vec2 size, float after) {
  AddText(panel, "Title", text, fontSize, uistyle::kAccent, TextAnchor::MiddleCenter, 0, y, size);
  y += size.y + after;
}

Slider* AddSliderRow(GameObject* parent, const char* label, float y, float width, float value,
                     void (InSceneLevelManager::*set)(float)) {
  GameObject* row = Node(parent, label, 0, y, {width, 44});
  // The centre is half the label's width in from the row's left edge: for width 440, x is -130 and
  // the label runs from -220 to -40.
  AddText(row, "Label", label, 24, uistyle::kTextDim, TextAnchor::MiddleLeft, -width * 0.5f + 90, 4, {180, 36});
  GameObject* so = row->scene().CreateObject("Slider", &row->transform());
  auto* rt = so->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {1, 0.5f};
  rt->pivot = {1, 0.5f};
  rt->sizeDelta = {width - 200, 32};
  auto* s = so->AddComponent<Slider>();
  // Set without notice and before the listener is attached, so opening the page does not write the
  // volume back.
  s->SetValueWithoutNotify(value);
  // The level manager is looked up at each change and not held, so the row works with whichever
  // one is current.
  s->onValueChanged.push_back([set](float v) {
    if (InSceneLevelManager* lm = InSceneLevelManager::Get()) (lm->*set)(v);
  });
  return s;
}

// 3725 gives "1 h 02 min" and 125 gives "2 min 05 s"; seconds are dropped from one hour up.
std::string ClockText(int seconds) {
  char buf[64];
  if (seconds >= 3600)
    std::snprintf(buf, sizeof buf, "%d h %02d min", seconds / 3600, (seconds / 60) % 60);
  else
    std::snprintf(buf, sizeof buf, "%d min %02d s", seconds / 60, seconds % 60);
  return buf;
}

}  // namespace

MenuNavigator* MenuScreen::navigator() const { return gameObject().GetComponent<MenuNavigator>(); }

// The page is built once, here, so `page` has to be set before the component awakes.
void MenuScreen::Awake() { Build(); }

void MenuScreen::Build() {
  GameObject* panel = scene().CreateObject("Panel", &transform());
  auto* rt = panel->AddComponent<RectTransform>();
  auto* img = panel->AddComponent<Image>();
  img->color = Color{0.07f, 0.08f, 0.12f, 0.95f};
  img->cornerRadius = 24;
  img->outlineColor = uistyle::kPanelEdge;
  img->outlineWidth = 2;
  float y = kPad;
  float width = 520;
  // The builders do not see `width`; they place parts for the panel width set beside their call,
  // so change both together. An unknown name still gives a panel with just the hint line.
  if (page == "Title") BuildTitle(panel, y);
  else if (page == "Levels") width = 720, BuildLevels(panel, y);
  else if (page == "Settings") BuildSettings(panel, y);
  else if (page == "Controls") width = 700, BuildControls(panel, y);
  else if (page == "Closing") width = 600, BuildClosing(panel, y);
  else
    log::Warning("MenuScreen on " + gameObject().name() + ": unknown page \"" + page + "\"");
  // The line that names the buttons of the device in use.
  m_DeviceHint.Reset(AddText(panel, "Hint", "", 18, uistyle::kTextDim, TextAnchor::MiddleCenter, 0, y + 4, {width - 40, 26}));
  // The hint starts 4 down and is 26 high, hence 30. The closing page ends at 600 by 402.
  y += 30 + kPad;
  rt->sizeDelta = {width, y};
  // Pages built taller than the panel's width would need reach under their top edge;
  // every child was laid out for this width.
  for (Transform* ch : panel->transform().children())
    if (auto* c = ch->gameObject().GetComponent<RectTransform>(); c && c->sizeDelta.x > width) c->sizeDelta.x = width - 40;
  // Fills the texts that were created empty, so they are right before the first Update.
  RefreshLabels();
}

void MenuScreen::BuildTitle(GameObject* panel, float& y) {
  // The button functions below hold this pointer, so the GameMenus has to outlive the page; a null
  // one leaves buttons that do nothing.
  GameMenus* menus = GameMenus::Get(scene());
  Heading(panel, y, "Bloomwick", 64, {480, 76}, 0);
  AddText(panel, "Subtitle", "Carry the light. Wake the flowers.", 22, uistyle::kTextDim, TextAnchor::MiddleCenter, 0, y,
          {480, 30});
  y += 30 + 26;
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  const int at = menus ? menus->ContinueIndex() : 0;
  // Index 0 is also what a save still in the first level gives, so a stored score for that level
  // is what turns Start into Continue.
  const bool fresh = at == 0 && !Prefs::Of(scene()).HasKey("LEVEL_0_SCORE");
  std::string label = fresh ? "Start" : "Continue";
  if (!fresh && lm) label += "  \xC2\xB7  level " + std::to_string(at + 1);
  // Takes `y` by reference, so calls stack: each button lands 58 + 14 = 72 below the one before.
  auto add = [&](const std::string& text, std::function<void()> fn) {
    AddButton(panel, text, 0, y, {400, kButtonH}, std::move(fn));
    y += kButtonH + kGap;
  };
  add(label, [menus] { if (menus) menus->Continue(); });
  add("Choose a level", [menus] { if (menus) menus->OpenLevels(); });
  add("Settings", [menus] { if (menus) menus->OpenSettings(); });
  add("Quit", [menus] { if (menus) menus->QuitGame(); });
}

void MenuScreen::BuildLevels(GameObject* panel, float& y) {
  GameMenus* menus = GameMenus::Get(scene());
  Heading(panel, y, "Choose a level", 44, {640, 60}, 16);
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  // Zero without a level manager, which makes `offered` 0 too, so the loop below never reaches
  // `lm` when it is null. ContinueIndex 4 of 10 levels offers min(10, 5) = 5.
  const int count = lm ? lm->GetTotalLevelCount() : 0;
  // The levels reached so far; the developer's controls offer every one.
  const int offered = scene().debugControls ? count : std::min(count, (menus ? menus->ContinueIndex() : 0) + 1);
  Prefs& prefs = Prefs::Of(scene());
  const float w = 310, h = 54;
  // Half the levels, rounded up. The columns fill downwards: with 5 offered there are 3 rows, and
  // i = 3 opens the second column at row 0.
  const int rows = (offered + 1) / 2;
  for (int i = 0; i < offered; ++i) {
    const int col = i / std::max(1, rows), row = i % std::max(1, rows);
    std::string name = std::to_string(i + 1) + ".  ";
    InSceneLevel* level = lm->m_Levels[static_cast<size_t>(i)].get();
    name += level ? level->gameObject().name() : std::string("Level");
    Button* b = AddButton(panel, name, col == 0 ? -(w * 0.5f + 8) : (w * 0.5f + 8), y + static_cast<float>(row) * (h + 10),
                          {w, h}, [menus, i] { if (menus) menus->StartAt(i); });
    // The label goes left, the flowers kept go right.
    if (auto* label = b->gameObject().GetComponentInChildren<Text>()) {
      label->alignment = TextAnchor::MiddleLeft;
      label->fontSize = 23;
    }
    const std::string key = "LEVEL_" + std::to_string(i) + "_SCORE";
    // The last level gets no flower count, nor does one without a stored score.
    const bool last = i + 1 == count;
    if (prefs.HasKey(key) && !last)
      Fill(&b->gameObject(), std::to_string(prefs.GetInt(key, 0)) + " / 3", 20, uistyle::kAccent, TextAnchor::MiddleRight, 16);
  }
  y += static_cast<float>(rows) * (h + 10) + 14;
  AddButton(panel, "Back", 0, y, {300, kButtonH}, [menus] { if (menus) menus->CloseTop(); });
  y += kButtonH + kGap;
}

void MenuScreen::BuildSettings(GameObject* panel, float& y) {
  GameMenus* menus = GameMenus::Get(scene());
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  Heading(panel, y, "Settings", 44, {460, 60}, 20);
  AddSliderRow(panel, "Music", y, 440, lm ? lm->BGMValue : 0.5f, &InSceneLevelManager::SetBGMVolume);
  y += 44 + kGap + 4;
  AddSliderRow(panel, "Effects", y, 440, lm ? lm->SFXValue : 0.5f, &InSceneLevelManager::SetSFXVolume);
  y += 44 + kGap + 10;
  Button* fs = AddButton(panel, "Full screen", 0, y, {400, kButtonH}, [menus] { if (menus) menus->ToggleFullscreen(); });
  m_FullscreenLabel.Reset(fs->gameObject().GetComponentInChildren<Text>());
  y += kButtonH + kGap;
  // Both read their preference where they act, so flipping the stored value is the whole change.
  Scene* sc = &scene();
  // Copied into the buttons' functions, which run after this method has returned, so it captures a
  // pointer by value and no local by reference.
  auto flip = [sc](const char* key, int fallback) {
    Prefs& p = Prefs::Of(*sc);
    // The fallback decides the first press: with nothing stored, rumble (1) becomes 0 and touch
    // (0) becomes 1. RefreshLabels has to read with the same fallbacks or the label would
    // disagree.
    p.SetInt(key, p.GetInt(key, fallback) != 0 ? 0 : 1);
  };
  Button* rumble = AddButton(panel, "Rumble", 0, y, {400, kButtonH}, [flip] { flip(Input::kRumblePref, 1); });
  m_RumbleLabel.Reset(rumble->gameObject().GetComponentInChildren<Text>());
  y += kButtonH + kGap;
  Button* touch = AddButton(panel, "Touch buttons", 0, y, {400, kButtonH}, [flip] { flip(kTouchAlwaysKey, 0); });
  m_TouchLabel.Reset(touch->gameObject().GetComponentInChildren<Text>());
  y += kButtonH + kGap;
  AddButton(panel, "Controls", 0, y, {400, kButtonH}, [menus] { if (menus) menus->OpenControls(); });
  y += kButtonH + kGap;
  AddButton(panel, "Back", 0, y, {400, kButtonH}, [menus] { if (menus) menus->CloseTop(); });
  y += kButtonH + kGap;
}

void MenuScreen::BuildControls(GameObject* panel, float& y) {
  GameMenus* menus = GameMenus::Get(scene());
  Heading(panel, y, "Controls", 44, {620, 60}, 12);
  const float w = 620, rowH = 40;
  auto fixed = [&](const char* what, const char* keys, const char* pad) {
    GameObject* row = Node(panel, what, 0, y, {w, rowH});
    Fill(row, what, 22, uistyle::kTextDim, TextAnchor::MiddleLeft, 16);
    Text* t = Fill(row, keys, 22, uistyle::kText, TextAnchor::MiddleRight, 16);
    // Both device texts go in one string, keyboard first, split at the newline by RefreshLabels;
    // neither may contain a newline itself.
    m_FixedRows.push_back({std::string(keys) + "\n" + pad, Ref<Text>(t)});
    y += rowH + 4;
  };
  fixed("Move, climb", "Arrow keys, A D W S", "Left stick, d-pad");
  for (auto& a : controls::RebindableActions()) {
    std::string button = a.button;
    Button* b = AddButton(panel, a.label, 0, y, {w, rowH + 4}, [this, button] { Listen(button); });
    Text* label = b->gameObject().GetComponentInChildren<Text>();
    label->alignment = TextAnchor::MiddleLeft;
    label->fontSize = 22;
    // Replaces the inset of 12 from AddButton with 16 a side, in line with the fixed rows.
    label->rectTransform()->sizeDelta = {-32, 0};
    Text* value = Fill(&b->gameObject(), "", 22, uistyle::kAccent, TextAnchor::MiddleRight, 16);
    m_Bindings.push_back({button, Ref<Text>(value)});
    y += rowH + 4 + 6;
  }
  fixed("Pause", "Escape", "Start");
  fixed("Restart the level", "R", "\xE2\x80\x94");
  m_Status.Reset(AddText(panel, "Status", "", 20, uistyle::kAccent, TextAnchor::MiddleCenter, 0, y, {w, 30}));
  y += 30 + 8;
  AddButton(panel, "Restore the defaults", -155, y, {300, kButtonH}, [this] {
    controls::ResetBindings(scene());
    m_Listening.clear();
  });
  AddButton(panel, "Back", 155, y, {300, kButtonH}, [menus] { if (menus) menus->CloseTop(); });
  y += kButtonH + kGap;
}

void MenuScreen::BuildClosing(GameObject* panel, float& y) {
  GameMenus* menus = GameMenus::Get(scene());
  InSceneLevelManager* lm = InSceneLevelManager::Get();
  Heading(panel, y, "The lights are back", 46, {560, 64}, 6);
  AddText(panel, "Story", "Every flower you woke glows again.", 20, uistyle::kTextDim,
          TextAnchor::MiddleCenter, 0, y, {560, 30});
  y += 30 + 24;
  // Read once: RefreshLabels does not touch these lines, so the page keeps the score and time of
  // the moment it was built.
  const int score = lm ? lm->GetCurrentScore() : 0, full = lm ? lm->GetFullScore() : 0;
  AddText(panel, "Score", "Flowers in bloom: " + std::to_string(score) + " of " + std::to_string(full), 30, uistyle::kText,
          TextAnchor::MiddleCenter, 0, y, {560, 40});
  y += 40 + 6;
  AddText(panel, "Time", "Time played: " + ClockText(menus ? menus->timePlayed() : 0), 26, uistyle::kText,
          TextAnchor::MiddleCenter, 0, y, {560, 36});
  y += 36 + 26;
  AddButton(panel, "Back to the title", 0, y, {400, kButtonH}, [menus] { if (menus) menus->ShowTitle(); });
  y += kButtonH + kGap;
}

void MenuScreen::Listen(const std::string& button) {
  m_Listening = button;
  // Update waits for a later frame, otherwise the Enter that chose the action would be taken as
  // its new key.
  m_ListenFrame = time().frameCount;
  if (MenuNavigator* n = navigator()) n->listening = true;
}

void MenuScreen::RefreshLabels() {
  Input& in = Input::Of(scene());
  // Follows the device used last, so the hint, the bindings and the fixed rows switch when the
  // player picks up a pad or goes back to keys.
  const bool pad = in.lastDevice() == Input::Device::Gamepad;
  if (Text* t = m_DeviceHint.get())
    t->text = pad ? "A  choose    \xC2\xB7    B  back    \xC2\xB7    d-pad  move"
                  : "Enter  choose    \xC2\xB7    Esc  back    \xC2\xB7    arrows  move";
  if (Text* t = m_FullscreenLabel.get()) t->text = std::string("Full screen: ") + (scene().app.fullscreenWanted ? "on" : "off");
  Prefs& prefs = Prefs::Of(scene());
  if (Text* t = m_RumbleLabel.get()) t->text = std::string("Rumble: ") + (prefs.GetInt(Input::kRumblePref, 1) ? "on" : "off");
  if (Text* t = m_TouchLabel.get())
    t->text = std::string("Touch buttons: ") + (prefs.GetInt(kTouchAlwaysKey, 0) ? "always" : "on touch");
  for (auto& row : m_Bindings)
    if (Text* t = row.value.get())
      t->text = m_Listening == row.button ? "\xE2\x80\xA6"
                                          : controls::Describe(pad ? in.ButtonPadButtons(row.button) : in.ButtonKeys(row.button));
  for (auto& [both, text] : m_FixedRows)
    if (Text* t = text.get()) {
      const size_t nl = both.find('\n');
      t->text = pad ? both.substr(nl + 1) : both.substr(0, nl);
    }
  if (Text* t = m_Status.get())
    t->text = m_Listening.empty() ? (pad ? "Choose an action, then press its new button"
                                         : "Choose an action, then press its new key or button")
                                  : "Press a key or a button for " + m_Listening + "   (Escape keeps it)";
}

void MenuScreen::Update() {
  if (!m_Listening.empty() && time().frameCount > m_ListenFrame) {
    Input& in = Input::Of(scene());
    const std::string key = in.KeyPressedThisFrame(), padButton = in.PadButtonPressedThisFrame();
    bool done = false;
    // Escape ends listening with the binding unchanged. A key is tried before a pad button, and
    // when the rebinding call returns false the page goes on listening.
    if (key == "Escape") done = true;
    else if (!key.empty()) done = controls::RebindKey(scene(), m_Listening, key);
    else if (!padButton.empty()) done = controls::RebindPadButton(scene(), m_Listening, padButton);
    if (done) {
      m_Listening.clear();
      // Also turns the navigator's listening off again; without it the menu would stay deaf to
      // keys.
      if (MenuNavigator* n = navigator()) n->SkipThisFrame();
    }
  }
  // Run each frame, so changes made elsewhere, such as a switch of full screen by F11, show
  // without a notice.
  RefreshLabels();
}

}  // namespace bw
