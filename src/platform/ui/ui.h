// Screen-space UI: a canvas scaled from a reference resolution, rectangles anchored to
// it, images, text, buttons and sliders as scene components, the pointer-over test and
// the selected object, driven by mouse and touch, plus an immediate-mode button for
// debug overlays (usable from Component::OnGUI()).
//
// UI coordinates are canvas units (reference pixels), origin bottom-left, y up, like the
// mouse position. What is drawn is collected into a UIDrawList in screen pixels, origin
// top-left, which the renderer's overlay pass paints (and tests can read headless).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

template <class T>
class RecordBuilder;
class Canvas;
class RectTransform;
class Graphic;
class UISystem;
class Draw2D;
class Renderer;
class FixedJoystick;

// ------------------------------------------------------------------ drawing

enum class TextAnchor : int {
  UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

struct UIDrawCmd {
  enum class Kind : int { RoundedRect, RectOutline, Text, Sprite, Circle };
  Kind kind = Kind::RoundedRect;
  Rect rect;            // screen pixels, origin top-left
  float radius = 0;     // corner radius (RoundedRect/RectOutline) or circle radius
  float thickness = 1;  // RectOutline
  Color color;
  std::string text;     // Text: UTF-8; Sprite: sprite name
  float pixelSize = 16; // Text
  TextAnchor anchor = TextAnchor::MiddleCenter;
  // RoundedRect and Sprite: turned counter-clockwise on screen by `angle` degrees about
  // `pivot` (pixels from the rect's top-left corner); corners are not rounded when turned.
  float angle = 0;
  Vec2 pivot;
  const Object* source = nullptr;  // the component that asked for it (tests, picking)
};

struct UIDrawList {
  std::vector<UIDrawCmd> cmds;
  void Clear() { cmds.clear(); }
  void RoundedRect(Rect r, float radius, Color c, const Object* src = nullptr);
  void Outline(Rect r, float radius, float thickness, Color c, const Object* src = nullptr);
  void TextAt(Rect r, std::string_view text, float pixelSize, Color c, TextAnchor a, const Object* src = nullptr);
  void Sprite(Rect r, std::string_view sprite, Color c, const Object* src = nullptr);
  void Circle(Vec2 center, float radius, Color c, const Object* src = nullptr);
  // Commands drawn for one component (tests).
  std::vector<const UIDrawCmd*> From(const Object* src) const;
};

// The game's UI palette: soft, legible, dark-friendly.
namespace uistyle {
constexpr Color kPanel{0.07f, 0.08f, 0.12f, 0.82f};
constexpr Color kPanelEdge{0.55f, 0.62f, 0.85f, 0.35f};
constexpr Color kButton{0.18f, 0.21f, 0.30f, 0.92f};
constexpr Color kButtonHover{0.26f, 0.30f, 0.42f, 0.95f};
constexpr Color kButtonPressed{0.34f, 0.40f, 0.56f, 1.0f};
constexpr Color kButtonDisabled{0.16f, 0.16f, 0.18f, 0.6f};
constexpr Color kText{0.93f, 0.92f, 0.86f, 1.0f};
constexpr Color kTextDim{0.70f, 0.72f, 0.78f, 1.0f};
constexpr Color kAccent{0.98f, 0.80f, 0.45f, 1.0f};  // warm, like the heart light
constexpr float kCorner = 12;
}  // namespace uistyle

// ------------------------------------------------------------------ bindings

// A scene-data binding from a UI event to a named operation of a component:
// {"target": {"ref": "gm", "component": "GameManager"}, "method": "ResumeGame"}.
// Window templates, which cannot know the scene's ids, name a type instead:
// {"targetType": "InSceneLevelManager", "method": "TryRespawn"} calls the first active
// component of that type. With `argument` "Value" the control's value (a slider's) is
// passed through Component::InvokeFloat; with "Constant" the fixed `floatArgument` is.
struct UICall {
  enum class Arg : int { None = 0, Constant = 1, Value = 2 };
  Ref<Component> target;
  std::string targetType;
  std::string method;
  Arg argument = Arg::None;
  float floatArgument = 0;
  static void Describe(RecordBuilder<UICall>& t);
  // Calls the operation; logs a warning naming `owner` when the target is gone or has no
  // such operation. Returns whether it ran.
  bool Call(const GameObject& owner, float value) const;
};

// ------------------------------------------------------------------ components

// Root of a UI tree. Children with a RectTransform are laid out over the whole screen.
class Canvas : public Component {
 public:
  Vec2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 0.5f;  // 0 = scale with width, 1 = with height (log blend)
  int sortingOrder = 0;             // higher canvases draw later (on top)
  // The least room, in canvas units, that the layout needs (0: no bound). On a window of an
  // unusual shape (tall and narrow, or wide and short) the blend alone would leave less.
  Vec2 minimumSize{0, 0};

  void Awake() override;  // makes sure the scene has its UI service

  // Screen pixels per canvas unit for the current screen.
  float scaleFactor() const;
  // The canvas size in canvas units (screen size / scaleFactor).
  Vec2 size() const;
};

// Fades every graphic below it; windows use it for their gentle fade-in.
class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
};

// A rectangle anchored to its parent rectangle (or the canvas). The anchored position is
// the transform's local position (x, y), so code that moves the transform moves the rect.
class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100, 100};

  Vec2 anchoredPosition() const { return transform().localPosition().xy(); }
  void SetAnchoredPosition(Vec2 p);
  // The rectangle in canvas units (origin bottom-left of the canvas).
  Rect rect() const;
  // The rectangle in screen pixels, origin top-left (what the renderer draws).
  Rect ScreenRect() const;
  // The pivot point in screen pixels, origin bottom-left (like the mouse), and moving the
  // rectangle so that its pivot lands on such a point (a crosshair following the pointer).
  Vec2 ScreenPosition() const;
  void SetScreenPosition(Vec2 screenBottomLeft);
  // True when a screen point (pixels, origin bottom-left, like the mouse) lies inside.
  bool ContainsScreenPoint(Vec2 screenBottomLeft) const;
  Canvas* canvas() const;
  // The effective alpha of CanvasGroups above (and on) this object.
  float groupAlpha() const;
  bool groupInteractable() const;
};

// Something drawn in a rectangle, with a colour whose alpha fades it.
class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;
  // Multiplied in when drawn; a Button tints its graphic through it so that code fading
  // `color` (hints) and the button's states do not fight.
  Color tintColor = Color::White();

  RectTransform* rectTransform() const { return gameObject().GetComponent<RectTransform>(); }
  virtual void Draw(UIDrawList& out, Rect screen, float alpha, float scale) const = 0;
};

// Turned by its own rotation about Z (about its pivot) when drawn.
class Image : public Graphic {
 public:
  std::string sprite;        // a sprite name of the renderer; "" = a plain (rounded) panel
  float cornerRadius = 0;    // canvas units
  Color outlineColor = Color::Clear();
  float outlineWidth = 0;    // canvas units
  void Draw(UIDrawList& out, Rect screen, float alpha, float scale) const override;
};

// Its own scale grows the letters with the box (labels that swell).
class Text : public Graphic {
 public:
  std::string text;
  float fontSize = 28;  // canvas units
  TextAnchor alignment = TextAnchor::MiddleCenter;
  void Draw(UIDrawList& out, Rect screen, float alpha, float scale) const override;
};

// Press / release / click on a rectangle. Scene data binds them to named operations;
// code may add listeners too. Tints its target graphic by state.
class Button : public Component {
 public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;  // default: the Graphic on the same object
  Color normalColor = uistyle::kButton;
  Color highlightedColor = uistyle::kButtonHover;
  Color pressedColor = uistyle::kButtonPressed;
  Color disabledColor = uistyle::kButtonDisabled;
  bool tint = true;  // false keeps the target graphic's own colour
  std::vector<UICall> m_OnClick;
  std::vector<UICall> m_OnPress;
  std::vector<UICall> m_OnRelease;

  // Code listeners (not scene data; not copied by instantiation).
  std::vector<std::function<void()>> onClick;

  // Chosen with the keyboard or a gamepad in a menu: drawn like a button under the pointer.
  bool selected = false;

  bool isPressed() const { return m_Pressed; }
  bool isHighlighted() const { return m_Hover; }
  // Runs the click as if the player had clicked it (keyboard activation, tests).
  void Click();

  void Awake() override;
  void LateUpdate() override;

 private:
  friend class UISystem;
  void Press();
  void Release(bool inside);
  bool m_Pressed = false;
  bool m_Hover = false;
};

// A horizontal slider over its rectangle: a track, a fill and a round handle.
class Slider : public Component {
 public:
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  bool interactable = true;
  Color trackColor{0.12f, 0.14f, 0.20f, 0.95f};
  Color fillColor = uistyle::kAccent;
  Color handleColor = uistyle::kText;
  std::vector<UICall> m_OnValueChanged;
  std::vector<std::function<void(float)>> onValueChanged;

  float value() const { return m_Value; }
  // Clamps (and rounds with wholeNumbers); notifies when the value changed.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  void SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * t); }

  void Draw(UIDrawList& out, Rect screen, float alpha, float scale) const;

  float m_Value = 0;  // scene field "m_Value"

 private:
  friend class UISystem;
  float Clamped(float v) const;
  bool m_Dragging = false;
};

// ------------------------------------------------------------------ the UI service

class UISystem : public SceneService {
 public:
  static UISystem& Of(Scene& scene);
  static UISystem* Find(Scene& scene);
  ~UISystem() override;

  // Screen size in pixels (the renderer's when one exists; 1280x720 headless by default).
  void SetScreenSize(int w, int h);
  int screenWidth() const;
  int screenHeight() const;

  // The pointer (first touch, else the mouse) in screen pixels, origin bottom-left.
  Vec2 pointerPosition() const { return m_Pointer; }
  bool pointerDown() const { return m_PointerHeld; }
  // True when the pointer is over a UI rectangle that takes raycasts (an active,
  // raycast-target graphic, button or slider).
  bool IsPointerOverGameObject() const;
  // The topmost UI object under a screen point (origin bottom-left), or null.
  GameObject* RaycastTop(Vec2 screenBottomLeft) const;
  // Everything RaycastTop's answer depends on besides the point, folded into one number:
  // the screen size and each UI component's part in the layout and in taking raycasts.
  // Far cheaper than the walk itself, which the pointer pass repeats only when this or the
  // pointer changed.
  uint64_t RaycastInputs() const;
  // How many times the pointer pass has walked the UI for the pointer (diagnostics, tests).
  int pointerWalks() const { return m_PointerWalks; }

  GameObject* currentSelectedGameObject() const { return m_Selected.get(); }
  void SetSelectedGameObject(GameObject* o) { m_Selected.Reset(o); }

  // Everything the UI draws this frame: canvases in order, then the immediate-mode pass.
  const UIDrawList& drawList() const { return m_DrawList; }
  // Rebuilds the retained part of the draw list from the scene (the renderer's overlay
  // pass calls it; tests may too).
  const UIDrawList& BuildDrawList();

  // Reads the pointer and runs press / release / click and slider drags.
  void BeforeFrame(Scene& scene) override;
  void AfterGUI(Scene&) override { m_GuiPassRan = true; }
  // Lets go of every button and joystick a finger or the mouse holds, without a click
  // (on-screen controls put away while held); the fingers press nothing more until lifted.
  void ReleaseContacts();

  // What the immediate-mode pass drew (Gui::Button, Label, Box), kept as the calls made:
  // the draw commands are made from it only when the UI is drawn, so a headless frame
  // that draws nothing does not pay for them. Entries past `count` keep their text's room.
  struct GuiItem {
    enum class Kind : int { Button, Label, Box };
    Kind kind = Kind::Button;
    Rect rect;
    Color color;
    float pixelSize = 0;  // Label
    std::string text;
  };
  struct GuiPass {
    std::vector<GuiItem> items;
    size_t count = 0;
    void Add(GuiItem::Kind kind, Rect r, Color c, std::string_view text, float pixelSize = 0);
    void AppendTo(UIDrawList& out) const;
  };
  GuiPass& guiPass() { return m_GuiList; }
  void AddGuiButton(Rect topLeftPixels) { m_GuiButtons.push_back(topLeftPixels); }
  bool pointerWentDown() const { return m_WentDown; }
  bool pointerWentUp() const { return m_WentUp; }
  Vec2 pressPosition() const { return m_PressPos; }

  // Paints the draw list through the renderer (its overlay pass calls this).
  void Paint(Draw2D& d);

  struct Impl;

 private:
  explicit UISystem(Scene& scene);
  void ProcessPointer();
  // Follows the scene's renderer: its screen size, and one overlay pass on it.
  void SyncWithRenderer();
  Scene& m_Scene;
  Renderer* m_Renderer = nullptr;
  int m_OverlayPass = -1;
  int m_W = 1280, m_H = 720;
  bool m_SizeSet = false;
  Vec2 m_Pointer;
  Vec2 m_PressPos;
  bool m_PointerHeld = false, m_WentDown = false, m_WentUp = false;
  // Set by a pass that ran, even one that drew nothing: its empty overlay replaces the
  // last. Drawing outside the scene's pass counts as a pass too.
  bool m_GuiPassRan = false;
  bool CurrentGuiPassDone() const { return m_GuiPassRan || m_GuiList.count > 0; }
  Ref<GameObject> m_Selected;
  // Each finger (and the mouse, id -1) holds what it went down on until it lifts, so a
  // thumb on the joystick and another on a button work at once.
  struct Contact {
    int id = 0;
    Ref<Button> button;
    Ref<FixedJoystick> stick;
  };
  std::vector<Contact> m_Contacts;
  Ref<Slider> m_DragSlider;
  // The last walk for the pointer: where, over what, and the answer.
  struct PointerTop {
    bool valid = false;
    Vec2 point;
    uint64_t inputs = 0;
    Ref<GameObject> top;
    bool hadTop = false;
  } m_PointerTop;
  int m_PointerWalks = 0;
  UIDrawList m_DrawList;
  GuiPass m_GuiList;      // filled by this frame's immediate-mode pass
  GuiPass m_LastGuiList;  // the previous pass's, drawn until a new one runs
  // Debug buttons are drawn over everything, so they also take the pointer first.
  std::vector<Rect> m_GuiButtons, m_LastGuiButtons;
  friend struct GuiAccess;
};

// Immediate-mode UI for debug overlays, used inside Component::OnGUI(). Rectangles are
// screen pixels from the top-left corner. Works headless (clicks from Input::Of(scene)).
namespace Gui {
// True on the frame the pointer is released over the button after being pressed on it.
bool Button(Scene& scene, Rect screenRectTopLeftPixels, std::string_view label);
void Label(Scene& scene, Rect screenRectTopLeftPixels, std::string_view text, float pixelSize = 18,
           Color color = uistyle::kText);
void Box(Scene& scene, Rect screenRectTopLeftPixels, Color color = uistyle::kPanel);
}  // namespace Gui

}  // namespace bw
