/*
 * Lays out, draws and hit-tests the widgets of a scene. WalkUI visits the root canvases by sorting
 * order and their objects parent first, resolving rectangles, group alpha and scale; BuildDrawList
 * draws in that order and RaycastTop keeps the last hit, so what is drawn on top is hit first.
 * BeforeFrame rotates the immediate-mode lists and then runs ProcessPointer, which feeds touches
 * or the mouse to the widgets. Their events go through RunCalls to operations named in scene data,
 * and clicks and value changes also to listeners added in code. Layout and pointer positions have
 * y up, draw rectangles y down.
 */
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/io/input.h"
#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"
#include "platform/ui/fixed_joystick.h"

namespace bw {

// ------------------------------------------------------------------ draw list

void UIDrawList::RoundedRect(Rect r, float radius, Color c, const Object* src) {
  if (c.a <= 0) return;
  UIDrawCmd d;
  d.kind = UIDrawCmd::Kind::RoundedRect;
  d.rect = r;
  d.radius = radius;
  d.color = c;
  d.source = src;
  cmds.push_back(std::move(d));
}

void UIDrawList::Outline(Rect r, float radius, float thickness, Color c, const Object* src) {
  if (c.a <= 0 || thickness <= 0) return;
  UIDrawCmd d;
  d.kind = UIDrawCmd::Kind::RectOutline;
  d.rect = r;
  d.radius = radius;
  d.thickness = thickness;
  d.color = c;
  d.source = src;
  cmds.push_back(std::move(d));
}

void UIDrawList::TextAt(Rect r, std::string_view text, float pixelSize, Color c, TextAnchor a, const Object* src) {
  if (c.a <= 0 || text.empty()) return;
  UIDrawCmd d;
  d.kind = UIDrawCmd::Kind::Text;
  d.rect = r;
  d.text = std::string(text);
  d.pixelSize = pixelSize;
  d.color = c;
  d.anchor = a;
  d.source = src;
  cmds.push_back(std::move(d));
}

void UIDrawList::Sprite(Rect r, std::string_view sprite, Color c, const Object* src) {
  if (c.a <= 0) return;
  UIDrawCmd d;
  d.kind = UIDrawCmd::Kind::Sprite;
  d.rect = r;
  d.text = std::string(sprite);
  d.color = c;
  d.source = src;
  cmds.push_back(std::move(d));
}

void UIDrawList::Circle(Vec2 center, float radius, Color c, const Object* src) {
  if (c.a <= 0) return;
  UIDrawCmd d;
  d.kind = UIDrawCmd::Kind::Circle;
  d.rect = {center.x - radius, center.y - radius, radius * 2, radius * 2};
  d.radius = radius;
  d.color = c;
  d.source = src;
  cmds.push_back(std::move(d));
}

std::vector<const UIDrawCmd*> UIDrawList::From(const Object* src) const {
  // The pointers refer into cmds, so they go stale once another command is appended or the list is
  // cleared.
  std::vector<const UIDrawCmd*> out;
  for (auto& c : cmds)
    if (c.source == src) out.push_back(&c);
  return out;
}

static Color WithAlpha(Color c, float alphaMul) { return {c.r, c.g, c.b, c.a * alphaMul}; }

// ------------------------------------------------------------------ bindings

void UICall::Describe(RecordBuilder<UICall>& t) {
  BW_FIELDS(t, target, targetType, method);
  t.Enum("argument", &UICall::argument, {{"None", 0}, {"Constant", 1}, {"Value", 2}});
  t.Field("floatArgument", &UICall::floatArgument);
}

bool UICall::Call(const GameObject& owner, float value) const {
  // A direct target wins. Otherwise targetType is looked up afresh on each call: the first live,
  // enabled component with exactly that type name on an active object, in the order of the scene's
  // object list. So a binding can name a component that is created later.
  Component* c = target.get();
  if (!c && !targetType.empty()) {
    for (auto& o : owner.scene().objects()) {
      if (!o->activeInHierarchy()) continue;
      for (auto& comp : o->components())
        if (comp->IsAlive() && comp->enabled() && targetType == comp->typeName()) {
          c = comp.get();
          break;
        }
      if (c) break;
    }
  }
  if (!c) {
    log::Warning("UI \"" + owner.name() + "\": the target of \"" + method + "\" is missing" +
                 (targetType.empty() ? "" : " (no active " + targetType + ")"));
    return false;
  }
  bool ran = false;
  switch (argument) {
    case Arg::None: ran = c->Invoke(method); break;
    case Arg::Constant: ran = c->InvokeFloat(method, floatArgument); break;
    case Arg::Value: ran = c->InvokeFloat(method, value); break;
  }
  if (!ran)
    log::Warning("UI \"" + owner.name() + "\": " + c->typeName() + " on \"" + c->name() + "\" has no operation \"" +
                 method + "\"" + (argument == Arg::None ? "" : " taking a number"));
  return ran;
}

static void RunCalls(const std::vector<UICall>& calls, const GameObject& owner, float value) {
  // Copied: a call may change the list's owner (close the window it sits in).
  auto copy = calls;
  for (auto& c : copy) c.Call(owner, value);
}

// ------------------------------------------------------------------ canvas and rects

static UISystem& UIOf(const Component& c) { return UISystem::Of(c.scene()); }

void Canvas::Awake() { UISystem::Of(scene()); }

float Canvas::scaleFactor() const {
  UISystem& ui = UIOf(*this);
  float w = static_cast<float>(ui.screenWidth()), h = static_cast<float>(ui.screenHeight());
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1;
  // The two ratios are blended as logarithms, so double width and half height cancel out:
  // reference 1280 by 720 on a 2560 by 360 screen with match 0.5 gives lw 1, lh -1 and scale 1. A
  // plain average of the ratios would give 1.25.
  float lw = std::log2(w / referenceResolution.x), lh = std::log2(h / referenceResolution.y);
  float s = std::exp2(mathf::Lerp(lw, lh, matchWidthOrHeight));
  // Lowers the scale until the canvas has at least minimumSize units: on a 640 pixel wide screen
  // with a minimum of 800 the scale is capped at 0.8, and size() then gives 800.
  if (minimumSize.x > 0) s = std::min(s, w / minimumSize.x);
  if (minimumSize.y > 0) s = std::min(s, h / minimumSize.y);
  return s;
}

Vec2 Canvas::size() const {
  UISystem& ui = UIOf(*this);
  float s = scaleFactor();
  return {static_cast<float>(ui.screenWidth()) / s, static_cast<float>(ui.screenHeight()) / s};
}

void RectTransform::SetAnchoredPosition(Vec2 p) {
  Vec3 lp = transform().localPosition();
  transform().SetLocalPosition({p.x, p.y, lp.z});
}

Canvas* RectTransform::canvas() const { return gameObject().GetComponentInParent<Canvas>(); }

static Rect LayoutIn(const RectTransform& rt, Rect parent) {
  // Works in canvas units with y up. Anchors are fractions of the parent, sizeDelta is added to
  // the span between them, and the local scale grows the size around the pivot. In a 1280 by 720
  // parent with anchors and pivot at 0.5, sizeDelta 200 by 100 and position (0, 50), the pivot
  // lands at (640, 410) and the rect is (540, 360, 200, 100).
  Vec2 aMin{parent.x + parent.w * rt.anchorMin.x, parent.y + parent.h * rt.anchorMin.y};
  Vec2 aMax{parent.x + parent.w * rt.anchorMax.x, parent.y + parent.h * rt.anchorMax.y};
  Vec3 sc = rt.transform().localScale();
  Vec2 size{(aMax.x - aMin.x + rt.sizeDelta.x) * sc.x, (aMax.y - aMin.y + rt.sizeDelta.y) * sc.y};
  Vec2 ref{aMin.x + (aMax.x - aMin.x) * rt.pivot.x, aMin.y + (aMax.y - aMin.y) * rt.pivot.y};
  Vec2 pivotPos = ref + rt.anchoredPosition();
  return {pivotPos.x - size.x * rt.pivot.x, pivotPos.y - size.y * rt.pivot.y, size.x, size.y};
}

Rect RectTransform::rect() const {
  // Climbs the parents recursively up to a canvas, whose rect is its own full size. For a parent
  // without a RectTransform the whole area of the canvas above is used, and with no canvas at all
  // a 1280 by 720 area.
  if (const Canvas* own = gameObject().GetComponent<Canvas>()) {
    Vec2 s = own->size();
    return {0, 0, s.x, s.y};
  }
  Transform* p = transform().parent();
  Rect parentRect{0, 0, 1280, 720};
  if (p) {
    if (auto* prt = p->gameObject().GetComponent<RectTransform>())
      parentRect = prt->rect();
    else if (auto* cv = p->gameObject().GetComponentInParent<Canvas>()) {
      Vec2 s = cv->size();
      parentRect = {0, 0, s.x, s.y};
    }
  }
  return LayoutIn(*this, parentRect);
}

static Rect ToScreen(Rect r, float scale, float screenH) {
  // Flips y: canvas rects have their origin at the bottom left, draw rects at the top left. The
  // rect (540, 360, 200, 100) on a 720 high screen at scale 1 gets y 720 - 460 = 260.
  return {r.x * scale, screenH - (r.y + r.h) * scale, r.w * scale, r.h * scale};
}

Rect RectTransform::ScreenRect() const {
  const Canvas* cv = canvas();
  float s = cv ? cv->scaleFactor() : 1.0f;
  return ToScreen(rect(), s, static_cast<float>(UIOf(*this).screenHeight()));
}

Vec2 RectTransform::ScreenPosition() const {
  Rect r = ScreenRect();
  float h = static_cast<float>(UIOf(*this).screenHeight());
  // Gives the pivot in pixels with y up again. ScreenRect has y down, so the pivot's height is
  // measured from the other end: with y 260, height 100 and pivot 0.5 it is 720 - (260 + 50) =
  // 410.
  return {r.x + r.w * pivot.x, h - (r.y + r.h * (1 - pivot.y))};
}

void RectTransform::SetScreenPosition(Vec2 p) {
  const Canvas* cv = canvas();
  float s = cv ? cv->scaleFactor() : 1.0f;
  if (!(s > 0)) s = 1;
  Vec2 now = ScreenPosition();
  SetAnchoredPosition(anchoredPosition() + Vec2{(p.x - now.x) / s, (p.y - now.y) / s});
}

bool RectTransform::ContainsScreenPoint(Vec2 p) const {
  Rect r = ScreenRect();
  // The point comes with y up and is flipped to match ScreenRect. Edges count as inside.
  float y = static_cast<float>(UIOf(*this).screenHeight()) - p.y;
  return p.x >= r.x && p.x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

// The enabled CanvasGroups on this object and above, nearest first, in component order;
// asked every frame by every button, so without gathering them into a list.
template <class F>
static void ForGroupsAbove(const Transform& from, F&& fn) {
  for (const Transform* t = &from; t; t = t->parent())
    for (auto& c : t->gameObject().components())
      if (auto* g = scene_detail::As<CanvasGroup>(c.get()); g && c->IsAlive() && g->enabled())
        if (!fn(*g)) return;
}

float RectTransform::groupAlpha() const {
  float a = 1;
  ForGroupsAbove(transform(), [&](const CanvasGroup& g) {
    a *= mathf::Clamp01(g.alpha);
    return true;
  });
  return a;
}

bool RectTransform::groupInteractable() const {
  bool yes = true;
  // The lambda assigns and returns in one step: the first group that is not interactable sets yes
  // to false and ends the walk up.
  ForGroupsAbove(transform(), [&](const CanvasGroup& g) { return yes = g.interactable; });
  return yes;
}

// ------------------------------------------------------------------ graphics

void Image::Draw(UIDrawList& out, Rect screen, float alpha, float scale) const {
  Color c = WithAlpha(color * tintColor, alpha);
  if (sprite.empty())
    out.RoundedRect(screen, cornerRadius * scale, c, this);
  else
    out.Sprite(screen, sprite, c, this);
  float angle = transform().localEulerAngles().z;
  if (angle > 180) angle -= 360;
  if (std::fabs(angle) > 1e-3f) {
    Vec2 pv = rectTransform() ? rectTransform()->pivot : Vec2{0.5f, 0.5f};
    out.cmds.back().angle = angle;
    out.cmds.back().pivot = {screen.w * pv.x, screen.h * (1 - pv.y)};
  }
  if (outlineWidth > 0) out.Outline(screen, cornerRadius * scale, outlineWidth * scale, WithAlpha(outlineColor, alpha), this);
}

void Text::Draw(UIDrawList& out, Rect screen, float alpha, float scale) const {
  // LayoutIn has already scaled the rect by the object's own scale, so the font must grow with it.
  // fabs keeps the size positive for a mirrored object.
  const float own = std::fabs(transform().localScale().y);
  out.TextAt(screen, text, fontSize * scale * own, WithAlpha(color * tintColor, alpha), alignment, this);
}

// ------------------------------------------------------------------ button

void Button::Awake() {
  if (!targetGraphic) targetGraphic.Reset(gameObject().GetComponent<Graphic>());
}

void Button::LateUpdate() {
  Graphic* g = targetGraphic.get();
  if (!g || !tint) return;
  RectTransform* rt = gameObject().GetComponent<RectTransform>();
  bool usable = interactable && (!rt || rt->groupInteractable());
  Color target = !usable ? disabledColor : m_Pressed ? pressedColor : (m_Hover || selected) ? highlightedColor : normalColor;
  // A gentle ease between states, on unscaled time so it works while paused.
  float k = 1.0f - std::exp(-time().unscaledDeltaTime * 18.0f);
  // k depends on the frame time, so the ease takes about equally long at different frame rates: at
  // 1/60 s, k is 1 - exp(-0.3), about 0.26 of the remaining way.
  g->tintColor = Color::Lerp(g->tintColor, target, k);
}

void Button::Press() {
  m_Pressed = true;
  RunCalls(m_OnPress, gameObject(), 0);
}

void Button::Release(bool inside) {
  m_Pressed = false;
  // Runs on each release, also when the pointer left the button or the contact was dropped; a
  // click follows just for a lift inside. m_Pressed is cleared first, so the calls see the button
  // as released.
  RunCalls(m_OnRelease, gameObject(), 0);
  if (inside) Click();
}

void Button::Click() {
  if (!interactable || !isActiveAndEnabled()) return;
  RunCalls(m_OnClick, gameObject(), 0);
  // The scene's bindings have run by now; listeners added in code come second, from a copy, so one
  // of them may change onClick. Empty functions are skipped because calling one throws.
  auto listeners = onClick;
  for (auto& f : listeners)
    if (f) f();
}

// ------------------------------------------------------------------ slider

float Slider::Clamped(float v) const {
  // minValue may be larger than maxValue, which reverses the slider, so the bounds are sorted
  // first. NaN and both infinities become the lower bound.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  if (!std::isfinite(v)) v = lo;
  v = mathf::Clamp(v, lo, hi);
  if (wholeNumbers) v = mathf::Round(v);
  return v;
}

void Slider::SetValueWithoutNotify(float v) { m_Value = Clamped(v); }

void Slider::SetValue(float v) {
  float nv = Clamped(v);
  // Compared after clamping, so pushing past an end that is already reached notifies nobody. The
  // new value is stored before the calls, which also keeps a listener that sets the same value
  // again from looping. Listeners receive the current m_Value, so one that changes it affects what
  // the next one gets.
  if (nv == m_Value) return;
  m_Value = nv;
  RunCalls(m_OnValueChanged, gameObject(), m_Value);
  auto listeners = onValueChanged;
  for (auto& f : listeners)
    if (f) f(m_Value);
}

float Slider::normalizedValue() const {
  // An empty range would divide by zero. A reversed range works: from 10 to 0, value 2.5 gives
  // -7.5 / -10 = 0.75.
  if (maxValue == minValue) return 0;
  return mathf::Clamp01((m_Value - minValue) / (maxValue - minValue));
}

void Slider::Draw(UIDrawList& out, Rect r, float alpha, float scale) const {
  float trackH = std::min(r.h, 10.0f * scale);
  // The track is shortened by the handle radius at both ends so the handle stays inside the rect.
  // For a 200 by 40 rect at x 0 and scale 1 the radius is 14, the track runs from 14 to 186 and
  // 0.5 puts the handle at 100. ProcessPointer repeats this radius formula; the two must change
  // together, or the handle drifts from the pointer.
  float handleR = std::min(r.h * 0.5f, 14.0f * scale);
  float x0 = r.x + handleR, x1 = r.x + r.w - handleR;
  float cy = r.y + r.h * 0.5f;
  Rect track{x0, cy - trackH * 0.5f, std::max(0.0f, x1 - x0), trackH};
  out.RoundedRect(track, trackH * 0.5f, WithAlpha(trackColor, alpha), this);
  float hx = x0 + (x1 - x0) * normalizedValue();
  out.RoundedRect({x0, track.y, std::max(0.0f, hx - x0), trackH}, trackH * 0.5f, WithAlpha(fillColor, alpha), this);
  out.Circle({hx, cy}, handleR, WithAlpha(handleColor, alpha), this);
}

// ------------------------------------------------------------------ the service

UISystem::UISystem(Scene& scene) : m_Scene(scene) {}

UISystem& UISystem::Of(Scene& scene) {
  if (auto* s = Find(scene)) return *s;
  auto* s = new UISystem(scene);
  scene.SetService(ServiceSlot::UI, std::unique_ptr<SceneService>(s));
  return *s;
}

UISystem* UISystem::Find(Scene& scene) { return static_cast<UISystem*>(scene.service(ServiceSlot::UI)); }

void UISystem::SetScreenSize(int w, int h) {
  m_W = std::max(1, w);
  m_H = std::max(1, h);
  m_SizeSet = true;
}
int UISystem::screenWidth() const { return m_W; }
int UISystem::screenHeight() const { return m_H; }

namespace {

// One UI node met while walking the canvases in draw order.
struct UINode {
  GameObject* obj;
  RectTransform* rt;
  Rect screen;  // pixels, origin top-left
  float alpha;
  bool blocks;  // raycasts pass through a CanvasGroup with blocksRaycasts off
  float scale;
};

std::vector<Canvas*> RootCanvases(Scene& scene) {
  std::vector<Canvas*> out;
  for (Canvas* c : scene.FindObjectsOfType<Canvas>()) {
    Transform* p = c->transform().parent();
    if (p && p->gameObject().GetComponentInParent<Canvas>()) continue;  // nested: drawn with its root
    out.push_back(c);
  }
  // Later canvases are drawn over earlier ones. The stable sort keeps canvases with equal
  // sortingOrder in the order they were found.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

template <class F>
void WalkNode(GameObject& o, Rect parentRect, float alpha, bool blocks, float scale, float screenH, F& fn) {
  if (!o.activeInHierarchy()) return;
  for (auto* g : o.GetComponents<CanvasGroup>())
    if (g->enabled()) {
      // alpha and blocks are passed by value, so a group affects its own object and what lies
      // below it, not its siblings. A group that lets rays through cannot be overruled by one
      // further down.
      alpha *= mathf::Clamp01(g->alpha);
      blocks = blocks && g->blocksRaycasts;
    }
  Rect r = parentRect;
  RectTransform* rt = o.GetComponent<RectTransform>();
  // A canvas fills the rect it was given instead of being laid out. An object without a
  // RectTransform is not reported to fn but hands the parent's rect on to its children.
  if (rt && !o.GetComponent<Canvas>()) r = LayoutIn(*rt, parentRect);
  if (rt) fn(UINode{&o, rt, ToScreen(r, scale, screenH), alpha, blocks, scale});
  auto kids = o.transform().children();
  for (Transform* k : kids) WalkNode(k->gameObject(), r, alpha, blocks, scale, screenH, fn);
}

template <class F>
void WalkUI(Scene& scene, float screenH, F&& fn) {
  for (Canvas* c : RootCanvases(scene)) {
    Vec2 s = c->size();
    WalkNode(c->gameObject(), Rect{0, 0, s.x, s.y}, 1.0f, true, c->scaleFactor(), screenH, fn);
  }
}

bool TakesRaycast(GameObject& o) {
  for (auto* g : o.GetComponents<Graphic>())
    if (g->enabled() && g->raycastTarget) return true;
  if (auto* b = o.GetComponent<Button>(); b && b->enabled()) return true;
  if (auto* s = o.GetComponent<Slider>(); s && s->enabled()) return true;
  return false;
}

bool Inside(Rect r, Vec2 topLeftPoint) {
  return topLeftPoint.x >= r.x && topLeftPoint.x <= r.x + r.w && topLeftPoint.y >= r.y && topLeftPoint.y <= r.y + r.h;
}

}  // namespace

GameObject* UISystem::RaycastTop(Vec2 p) const {
  Vec2 tl{p.x, static_cast<float>(m_H) - p.y};
  GameObject* top = nullptr;
  WalkUI(m_Scene, static_cast<float>(m_H), [&](const UINode& n) {
    if (n.blocks && TakesRaycast(*n.obj) && Inside(n.screen, tl)) top = n.obj;
  });
  return top;
}

bool UISystem::IsPointerOverGameObject() const { return RaycastTop(m_Pointer) != nullptr; }

namespace {
// Folds words into a 64-bit key; good enough that two UI states never meet by chance.
struct KeyFold {
  uint64_t h = 0x243f6a8885a308d3ull;
  void Add(uint64_t v) {
    // The running value goes into each step, so the same words in another order give another key;
    // that is how a change in sibling order shows.
    h = (h ^ v) * 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
  }
  void Add(const void* p) { Add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))); }
  void Add(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Add(static_cast<uint64_t>(bits));
  }
  void Add(Vec2 v) {
    Add(v.x);
    Add(v.y);
  }
  // A component's identity and whether it takes part at all.
  void Add(const Component& c) {
    Add(static_cast<const void*>(&c));
    Add(static_cast<uint64_t>(c.enabled()) | static_cast<uint64_t>(c.gameObject().activeInHierarchy()) << 1);
  }
  void AddChildren(const Transform& t) {
    Add(static_cast<uint64_t>(t.childCount()));
    for (const Transform* k : t.children()) Add(static_cast<const void*>(k));
  }
};

template <class T>
const std::vector<Component*>& AllOf(Scene& scene) {
  return scene.ComponentsOfKey(scene_detail::TypeKey<T>(), &scene_detail::SlowIs<T>);
}
}  // namespace

uint64_t UISystem::RaycastInputs() const {
  // Folds screen size, canvases, layout, groups and raycast flags into one number that
  // ProcessPointer compares with that of the last walk. It reads flat component lists instead of
  // resolving rectangles. A new field that can change what RaycastTop hits has to be added here,
  // or hover may keep an old result while the pointer rests.
  KeyFold k;
  k.Add(static_cast<uint64_t>(m_W) << 32 | static_cast<uint32_t>(m_H));
  for (Component* c : AllOf<Canvas>(m_Scene)) {
    auto* cv = static_cast<Canvas*>(c);
    k.Add(*cv);
    k.Add(cv->referenceResolution);
    k.Add(cv->matchWidthOrHeight);
    k.Add(static_cast<uint64_t>(static_cast<uint32_t>(cv->sortingOrder)));
    Transform* p = cv->transform().parent();
    k.Add(static_cast<const void*>(p ? p->gameObject().GetComponentInParent<Canvas>() : nullptr));
  }
  // Layout: each rectangle's fields, its pose in its parent, and the order of what hangs
  // below it (later children are on top). A parent without a rectangle passes its
  // children's order on too.
  for (Component* c : AllOf<RectTransform>(m_Scene)) {
    auto* rt = static_cast<RectTransform*>(c);
    k.Add(*rt);
    k.Add(rt->anchorMin);
    k.Add(rt->anchorMax);
    k.Add(rt->pivot);
    k.Add(rt->sizeDelta);
    const Transform& t = rt->transform();
    const Vec3 lp = t.localPosition(), ls = t.localScale();
    k.Add(Vec2{lp.x, lp.y});
    k.Add(Vec2{ls.x, ls.y});
    k.AddChildren(t);
    const Transform* p = t.parent();
    k.Add(static_cast<const void*>(p));
    if (p && !p->gameObject().GetComponent<RectTransform>() && p->childCount() > 0 && p->GetChild(0) == &t)
      k.AddChildren(*p);
  }
  for (Component* c : AllOf<CanvasGroup>(m_Scene)) {
    k.Add(*c);
    k.Add(static_cast<uint64_t>(static_cast<CanvasGroup*>(c)->blocksRaycasts));
  }
  for (Component* c : AllOf<Graphic>(m_Scene)) {
    k.Add(*c);
    k.Add(static_cast<uint64_t>(static_cast<Graphic*>(c)->raycastTarget));
  }
  for (Component* c : AllOf<Button>(m_Scene)) k.Add(*c);
  for (Component* c : AllOf<Slider>(m_Scene)) k.Add(*c);
  return k.h;
}

const UIDrawList& UISystem::BuildDrawList() {
  m_DrawList.Clear();
  WalkUI(m_Scene, static_cast<float>(m_H), [&](const UINode& n) {
    for (auto* g : n.obj->GetComponents<Graphic>())
      if (g->enabled()) g->Draw(m_DrawList, n.screen, n.alpha, n.scale);
    if (auto* s = n.obj->GetComponent<Slider>(); s && s->enabled()) s->Draw(m_DrawList, n.screen, n.alpha, n.scale);
  });
  // The immediate-mode pass runs after the frame is drawn, so the last complete pass is
  // what shows.
  (CurrentGuiPassDone() ? m_GuiList : m_LastGuiList).AppendTo(m_DrawList);
  return m_DrawList;
}

void UISystem::GuiPass::Add(GuiItem::Kind kind, Rect r, Color c, std::string_view text, float pixelSize) {
  // count is the live length and items just grows: entries past count are left over from earlier
  // passes and are reused, along with the room in their strings. BeforeFrame empties a pass by
  // setting count to 0.
  if (count == items.size()) items.emplace_back();
  GuiItem& g = items[count++];
  g.kind = kind;
  g.rect = r;
  g.color = c;
  g.pixelSize = pixelSize;
  g.text.assign(text);
}

void UISystem::GuiPass::AppendTo(UIDrawList& out) const {
  for (size_t i = 0; i < count; ++i) {
    const GuiItem& g = items[i];
    switch (g.kind) {
      case GuiItem::Kind::Button: {
        const Rect& r = g.rect;
        float radius = std::min(8.0f, std::min(r.w, r.h) * 0.25f);
        out.RoundedRect(r, radius, g.color);
        out.Outline(r, radius, 1, uistyle::kPanelEdge);
        // The label grows with the button, so buttons laid out at the window's scale stay legible.
        out.TextAt(r, g.text, std::max(10.0f, r.h * 0.45f), uistyle::kText, TextAnchor::MiddleCenter);
        break;
      }
      case GuiItem::Kind::Label:
        out.TextAt(g.rect, g.text, g.pixelSize, g.color, TextAnchor::MiddleLeft);
        break;
      case GuiItem::Kind::Box:
        out.RoundedRect(g.rect, 8, g.color);
        break;
    }
  }
}

template <class T>
static T* InSelfOrParents(GameObject* o) {
  // Climbs from the hit object, so a press on a label inside a button finds the button. A null
  // start gives null, and disabled components are passed over in favour of one further up.
  for (Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
    if (auto* c = t->gameObject().GetComponent<T>(); c && c->isActiveAndEnabled()) return c;
  return nullptr;
}

void UISystem::ProcessPointer() {
  Input& in = Input::Of(m_Scene);
  if (in.touchCount() > 0) {
    // The first touch stands in for the mouse: hover, sliders and immediate-mode buttons follow
    // this one pointer. Further fingers reach just the buttons and joysticks handled at the end.
    Touch t = in.GetTouch(0);
    m_Pointer = t.position;
    m_WentDown = t.phase == TouchPhase::Began;
    m_WentUp = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    m_PointerHeld = !m_WentUp;
  } else {
    m_Pointer = in.mousePosition();
    m_WentDown = in.GetMouseButtonDown(0);
    m_WentUp = in.GetMouseButtonUp(0);
    m_PointerHeld = in.GetMouseButton(0);
  }
  if (m_WentDown) m_PressPos = m_Pointer;

  const float h = static_cast<float>(m_H);
  auto topAt = [&](Vec2 p) -> GameObject* {
    GameObject* top = RaycastTop(p);
    Vec2 tl{p.x, h - p.y};
    // Immediate-mode buttons are drawn over the canvases, so a point on one of them hits no
    // widget.
    for (const Rect& r : m_LastGuiButtons)
      if (Inside(r, tl)) top = nullptr;
    return top;
  };
  // Without any pointer nothing is under it, and the walk over every canvas can wait; a
  // pointer that stays where it was over a UI that did not change is over what it was.
  const bool noPointer = in.touchCount() == 0 && !in.hasMousePointer();
  GameObject* top = nullptr;
  if (!noPointer) {
    const uint64_t inputs = RaycastInputs();
    PointerTop& last = m_PointerTop;
    // hadTop tells an earlier miss, which may be reused, from a hit on an object that has been
    // destroyed since, which may not: in both cases the ref is empty.
    const bool same = last.valid && last.inputs == inputs && last.point.x == m_Pointer.x &&
                      last.point.y == m_Pointer.y && (!last.hadTop || last.top.get());
    if (!same) {
      ++m_PointerWalks;
      GameObject* found = RaycastTop(m_Pointer);
      last = PointerTop{true, m_Pointer, inputs, Ref<GameObject>(found), found != nullptr};
    }
    top = last.top.get();
    Vec2 tl{m_Pointer.x, h - m_Pointer.y};
    for (const Rect& r : m_LastGuiButtons)
      if (Inside(r, tl)) top = nullptr;
  }
  Button* hover = InSelfOrParents<Button>(top);
  for (Component* c : AllOf<Button>(m_Scene))
    if (c->isActiveAndEnabled()) static_cast<Button*>(c)->m_Hover = (c == hover);

  if (m_WentDown) {
    m_Selected.Reset(nullptr);
    if (Slider* s = InSelfOrParents<Slider>(top); s && s->interactable) {
      m_DragSlider.Reset(s);
      s->m_Dragging = true;
      m_Selected.Reset(&s->gameObject());
    }
  }
  if (Slider* s = m_DragSlider.get(); s && (m_PointerHeld || m_WentUp || m_WentDown)) {
    if (RectTransform* rt = s->gameObject().GetComponent<RectTransform>()) {
      Rect r = rt->ScreenRect();
      // Uses the handle radius of Slider::Draw, so the handle's centre lands under the pointer.
      // With a 200 pixel wide rect and radius 14 the span is 172, and a pointer 100 pixels from
      // the left edge gives 86 / 172 = 0.5.
      float handleR = std::min(r.h * 0.5f, 14.0f * (rt->canvas() ? rt->canvas()->scaleFactor() : 1.0f));
      float span = r.w - 2 * handleR;
      if (span > 0) s->SetNormalizedValue(mathf::Clamp01((m_Pointer.x - r.x - handleR) / span));
    }
  }
  if (m_WentUp || !m_PointerHeld) {
    if (Slider* s = m_DragSlider.get()) s->m_Dragging = false;
    m_DragSlider.Reset(nullptr);
  }

  // Buttons and joysticks, one contact per finger (or the mouse).
  struct Seen {
    int id;
    Vec2 pos;
    bool down, up;
  };
  // Touches past the sixteenth are left out for the frame. The mouse counts as one contact with id
  // -1, and just while its button is involved.
  Seen seen[16];
  int n = 0;
  if (in.touchCount() > 0) {
    for (int i = 0; i < in.touchCount() && n < 16; ++i) {
      Touch t = in.GetTouch(i);
      seen[n++] = {t.fingerId, t.position, t.phase == TouchPhase::Began,
                   t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled};
    }
  } else if (in.GetMouseButtonDown(0) || in.GetMouseButton(0) || in.GetMouseButtonUp(0)) {
    seen[n++] = {-1, in.mousePosition(), in.GetMouseButtonDown(0), in.GetMouseButtonUp(0)};
  }
  auto screenRectOf = [](Component& c) {
    RectTransform* rt = c.gameObject().GetComponent<RectTransform>();
    return rt ? rt->ScreenRect() : Rect{};
  };
  auto release = [&](Contact& c, Vec2 pos, bool canClick) {
    // Shared by lifts and lost fingers; canClick is false for the latter. The contact forgets the
    // button before Release runs game code. A button without a RectTransform gives inside false,
    // so it is released without a click.
    if (Button* b = c.button.get()) {
      RectTransform* rt = b->gameObject().GetComponent<RectTransform>();
      bool inside = canClick && rt && rt->isActiveAndEnabled() && rt->ContainsScreenPoint(pos);
      c.button.Reset(nullptr);
      b->Release(inside);
    }
    if (FixedJoystick* j = c.stick.get()) j->PointerUp();
    c.stick.Reset(nullptr);
  };
  // A finger gone without lifting (the focus was lost) lets go without a click.
  std::erase_if(m_Contacts, [&](Contact& c) {
    for (int i = 0; i < n; ++i)
      if (seen[i].id == c.id) return false;
    release(c, {}, false);
    return true;
  });
  for (int i = 0; i < n; ++i) {
    const Seen& s = seen[i];
    auto it = std::find_if(m_Contacts.begin(), m_Contacts.end(), [&](const Contact& c) { return c.id == s.id; });
    // A tap that began and ended within one frame arrives as a lift of an unknown finger.
    const bool began = s.down || (it == m_Contacts.end() && s.up);
    // An unknown finger that is going neither down nor up is recorded with nothing held, so a
    // finger sliding onto a button does not press it.
    if (it == m_Contacts.end()) {
      m_Contacts.push_back(Contact{s.id, {}, {}});
      it = m_Contacts.end() - 1;
    }
    Contact& c = *it;
    const Vec2 tl{s.pos.x, h - s.pos.y};
    if (began) {
      // Walks again instead of using top: this finger may be elsewhere, and an earlier contact's
      // calls may have changed the UI within this loop.
      GameObject* t = topAt(s.pos);
      if (Button* b = InSelfOrParents<Button>(t); b && b->interactable) {
        RectTransform* rt = b->gameObject().GetComponent<RectTransform>();
        if (!rt || rt->groupInteractable()) {
          // A contact that begins again while it still holds a button lets that go first, without
          // a click, so presses and releases stay paired.
          if (Button* old = c.button.get()) old->Release(false);
          c.button.Reset(b);
          m_Selected.Reset(&b->gameObject());
          b->Press();
        }
      }
      if (FixedJoystick* j = InSelfOrParents<FixedJoystick>(t)) {
        c.stick.Reset(j);
        j->PointerDown(screenRectOf(*j), tl);
      }
      if (s.id == seen[0].id && !m_Selected && t) m_Selected.Reset(t);
    } else if (FixedJoystick* j = c.stick.get()) {
      j->PointerDrag(screenRectOf(*j), tl);
    }
    // Comes after the press part, so a tap within one frame is pressed, released and clicked in
    // that order.
    if (s.up) {
      release(c, s.pos, true);
      m_Contacts.erase(it);
    }
  }
}

void UISystem::ReleaseContacts() {
  // The list is swapped out first, because Release runs calls that may come back here. The ids are
  // put back at the end: ProcessPointer takes the lift of an unknown finger for a short tap and
  // would press and click what lies under it.
  std::vector<Contact> held;
  held.swap(m_Contacts);
  for (Contact& c : held) {
    if (Button* b = c.button.get()) b->Release(false);
    if (FixedJoystick* j = c.stick.get()) j->PointerUp();
  }
  // The fingers stay known, holding nothing, so lifting them clicks nothing.
  for (Contact& c : held) m_Contacts.push_back(Contact{c.id, {}, {}});
}

void UISystem::BeforeFrame(Scene&) {
  // ProcessPointer must come last: it blocks widgets under m_LastGuiButtons, which the swap has
  // just filled from the last pass. A pass that is not done is not moved to m_LastGuiList, so the
  // last complete one stays visible.
  SyncWithRenderer();
  if (CurrentGuiPassDone()) std::swap(m_LastGuiList, m_GuiList);
  m_GuiList.count = 0;
  m_GuiPassRan = false;
  // The buttons of the last immediate-mode pass are the ones on screen now (swapped, so
  // neither list gives up its room).
  std::swap(m_LastGuiButtons, m_GuiButtons);
  m_GuiButtons.clear();
  ProcessPointer();
}

// ------------------------------------------------------------------ immediate mode

namespace Gui {

static Vec2 TopLeftPointer(UISystem& ui, Vec2 p) { return {p.x, static_cast<float>(ui.screenHeight()) - p.y}; }

bool Button(Scene& scene, Rect r, std::string_view label) {
  // True in the frame the pointer goes up, provided both press and release were inside r, which is
  // in pixels from the top left. The rect is recorded so that ProcessPointer keeps the pointer off
  // the canvases beneath it in the next frame.
  UISystem& ui = UISystem::Of(scene);
  Vec2 p = TopLeftPointer(ui, ui.pointerPosition());
  bool over = Inside(r, p);
  bool pressedHere = Inside(r, TopLeftPointer(ui, ui.pressPosition()));
  Color c = (over && ui.pointerDown() && pressedHere) ? uistyle::kButtonPressed
            : over                                    ? uistyle::kButtonHover
                                                      : uistyle::kButton;
  ui.AddGuiButton(r);
  ui.guiPass().Add(UISystem::GuiItem::Kind::Button, r, c, label);
  return ui.pointerWentUp() && over && pressedHere;
}

void Label(Scene& scene, Rect r, std::string_view text, float pixelSize, Color color) {
  UISystem::Of(scene).guiPass().Add(UISystem::GuiItem::Kind::Label, r, color, text, pixelSize);
}

void Box(Scene& scene, Rect r, Color color) { UISystem::Of(scene).guiPass().Add(UISystem::GuiItem::Kind::Box, r, color, {}); }

}  // namespace Gui

// ------------------------------------------------------------------ declarations

BW_COMPONENT(Canvas, order::UIWidgets) {
  BW_FIELDS(t, referenceResolution, matchWidthOrHeight, sortingOrder, minimumSize);
}

BW_COMPONENT(CanvasGroup, order::UIWidgets) {
  BW_FIELDS(t, alpha, interactable, blocksRaycasts);
}

BW_COMPONENT(RectTransform, order::UIWidgets) {
  BW_FIELDS(t, anchorMin, anchorMax, pivot, sizeDelta);
}

BW_COMPONENT(Image, order::UIWidgets) {
  BW_FIELDS(t, color, raycastTarget, sprite, cornerRadius, outlineColor, outlineWidth);
}

BW_COMPONENT(Text, order::UIWidgets) {
  BW_FIELDS(t, color, raycastTarget, text, fontSize);
  t.Enum("alignment", &Text::alignment,
         {{"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2}, {"MiddleLeft", 3}, {"MiddleCenter", 4},
          {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7}, {"LowerRight", 8}});
}

BW_COMPONENT(Button, order::UIWidgets) {
  // m_OnClick, m_OnPress and m_OnRelease are the scene's bindings; the onClick listeners come from
  // code and are not listed here.
  BW_FIELDS(t, interactable, targetGraphic, normalColor, highlightedColor, pressedColor, disabledColor, tint,
               m_OnClick, m_OnPress, m_OnRelease);
}

BW_COMPONENT(Slider, order::UIWidgets) {
  BW_FIELDS(t, m_Value, minValue, maxValue, wholeNumbers, interactable, trackColor, fillColor, handleColor,
               m_OnValueChanged);
}

}  // namespace bw
