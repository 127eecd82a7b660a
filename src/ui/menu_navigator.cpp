/*
 * Lets a menu be worked without a pointer by keeping one button or slider below this object
 * selected. Rows works out a grid from the screen positions of the usable items, EnsureSelection
 * keeps the selection on one of them, and Move, Accept and Back act on it. Update does this each
 * frame, but input is read only by the navigator with the highest serial, the one enabled last.
 * Select is where the selection changes: it moves the outline, lights the button and tells the
 * UISystem.
 */
#include "ui/menu_navigator.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/io/input.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

namespace {
// Shared by all navigators and raised on each enable, so a menu that is opened again goes back on
// top.
long g_Serial = 0;
constexpr float kRepeatDelay = 0.4f, kRepeatEvery = 0.13f;

template <class T>
bool Usable(const T* c) {
  if (!c || !c->isActiveAndEnabled() || !c->interactable) return false;
  auto* rt = c->gameObject().template GetComponent<RectTransform>();
  return rt && rt->groupInteractable();
}
}  // namespace

// Early among the widgets, so a click made by the keyboard lands in this frame's updates.
BW_COMPONENT(MenuNavigator, order::UIWindows) {
  t.Field("m_OnBack", &MenuNavigator::m_OnBack);
  t.Field("sliderStep", &MenuNavigator::sliderStep);
}

// Worked out afresh on each call, because items can hide, move or become unusable between frames;
// the raw pointers in the result are for use at once.
std::vector<std::vector<MenuNavigator::Item>> MenuNavigator::Rows() const {
  std::vector<Item> items;
  std::vector<GameObject*> all;
  // An inactive object ends the walk there, leaving out its whole subtree.
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    all.push_back(&o);
    for (Transform* ch : o.transform().children()) walk(ch->gameObject());
  };
  walk(gameObject());
  for (GameObject* o : all) {
    if (o == m_Outline.get()) continue;
    Item it;
    it.object = o;
    if (auto* b = o->GetComponent<Button>(); Usable(b)) it.button = b;
    if (auto* s = o->GetComponent<Slider>(); Usable(s)) it.slider = s;
    if (!it.button && !it.slider) continue;
    it.rect = o->GetComponent<RectTransform>()->ScreenRect();
    items.push_back(it);
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.rect.y + a.rect.h * 0.5f < b.rect.y + b.rect.h * 0.5f;
  });
  std::vector<std::vector<Item>> rows;
  for (const Item& it : items) {
    if (!rows.empty()) {
      const Item& first = rows.back().front();
      const float dy = std::fabs((first.rect.y + first.rect.h * 0.5f) - (it.rect.y + it.rect.h * 0.5f));
      // Measured against the row's first item, so a run of slightly lower items cannot drag the
      // row down. Heights 40 and 60 share a row up to 20 apart.
      if (dy <= 0.5f * std::min(first.rect.h, it.rect.h)) {
        rows.back().push_back(it);
        continue;
      }
    }
    rows.push_back({it});
  }
  for (auto& r : rows) std::stable_sort(r.begin(), r.end(), [](const Item& a, const Item& b) { return a.rect.x < b.rect.x; });
  return rows;
}

MenuNavigator* MenuNavigator::Top(Scene& scene) {
  MenuNavigator* top = nullptr;
  for (MenuNavigator* n : scene.FindObjectsOfType<MenuNavigator>())
    if (n->isActiveAndEnabled() && (!top || n->m_Serial > top->m_Serial)) top = n;
  return top;
}

void MenuNavigator::SkipThisFrame() {
  listening = false;
  // If this navigator's Update comes later in the same frame, listening is already off, and this
  // mark is what stops it.
  m_QuietFrame = time().frameCount;
}

void MenuNavigator::OnEnable() {
  m_Serial = ++g_Serial;
  // The key that opened the menu is no command in it.
  m_QuietFrame = time().frameCount;
  m_HeldX = m_HeldY = 0;
  // Whatever is held as the menu opens (the key that opened it) must be let go first.
  Input& in = Input::Of(scene());
  m_HeldX = std::fabs(in.GetAxisRaw("Horizontal")) > 0.5f ? (in.GetAxisRaw("Horizontal") > 0 ? 1 : -1) : 0;
  m_HeldY = std::fabs(in.GetAxisRaw("Vertical")) > 0.5f ? (in.GetAxisRaw("Vertical") > 0 ? -1 : 1) : 0;
  // A direction already held counts as no change in Update, so it moves the selection only after
  // this delay.
  m_Repeat = kRepeatDelay;
}

void MenuNavigator::OnDisable() { Highlight(nullptr); }
void MenuNavigator::OnDestroy() { Highlight(nullptr); }

void MenuNavigator::Highlight(GameObject* item) {
  if (Button* b = m_LitButton.get()) b->selected = false;
  m_LitButton.Reset(nullptr);
  GameObject* outline = m_Outline.get();
  if (!item) {
    if (outline) outline->SetActive(false);
    return;
  }
  if (auto* b = item->GetComponent<Button>()) {
    b->selected = true;
    m_LitButton.Reset(b);
  }
  if (!outline) {
    outline = scene().CreateObject("Selection", &item->transform());
    auto* rt = outline->AddComponent<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    // Added to the stretched anchors: a 400 by 58 item gets an outline of 414 by 72.
    rt->sizeDelta = {14, 14};
    auto* img = outline->AddComponent<Image>();
    img->color = Color::Clear();
    img->raycastTarget = false;
    img->outlineColor = uistyle::kAccent;
    img->outlineWidth = 3;
    img->cornerRadius = 18;
    m_Outline.Reset(outline);
  }
  outline->transform().SetParent(&item->transform(), false);
  outline->transform().SetLocalPosition({0, 0, 0});
  outline->SetActive(true);
}

void MenuNavigator::Select(GameObject* item) {
  // Choosing the same item again does nothing while its outline shows; after Highlight has hidden
  // the outline the call goes through.
  if (item == m_Selected.get() && (!item || (m_Outline && m_Outline->activeSelf()))) return;
  m_Selected.Reset(item);
  Highlight(item);
  if (UISystem* ui = UISystem::Find(scene())) ui->SetSelectedGameObject(item);
}

void MenuNavigator::EnsureSelection(const std::vector<std::vector<Item>>& rows) {
  GameObject* sel = m_Selected.get();
  for (auto& r : rows)
    for (auto& it : r)
      if (it.object == sel) return;
  Select(rows.empty() ? nullptr : rows.front().front().object);
}

void MenuNavigator::Move(int dx, int dy) {
  auto rows = Rows();
  EnsureSelection(rows);
  if (rows.empty()) return;
  int ry = 0, rx = 0;
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x].object == m_Selected.get()) ry = static_cast<int>(y), rx = static_cast<int>(x);
  const Item& cur = rows[static_cast<size_t>(ry)][static_cast<size_t>(rx)];
  if (dx != 0 && cur.slider) {
    Slider* s = cur.slider;
    // The step is a share of the range: 0 to 20 with sliderStep 0.1 moves by 2. The selection
    // stays put.
    s->SetValue(s->value() + static_cast<float>(dx) * sliderStep * (s->maxValue - s->minValue));
    return;
  }
  if (dy != 0) {
    const int n = static_cast<int>(rows.size());
    // Wraps at both ends: with 3 rows, up from row 0 gives (-1 % 3 + 3) % 3 = 2. The added n is
    // needed because % keeps the sign in C++.
    ry = ((ry + dy) % n + n) % n;
    // Keep to the column nearest the one left.
    const float cx = cur.rect.x + cur.rect.w * 0.5f;
    const auto& row = rows[static_cast<size_t>(ry)];
    size_t best = 0;
    for (size_t i = 1; i < row.size(); ++i)
      if (std::fabs(row[i].rect.x + row[i].rect.w * 0.5f - cx) < std::fabs(row[best].rect.x + row[best].rect.w * 0.5f - cx))
        best = i;
    Select(row[best].object);
  } else if (dx != 0) {
    const auto& row = rows[static_cast<size_t>(ry)];
    const int n = static_cast<int>(row.size());
    Select(row[static_cast<size_t>(((rx + dx) % n + n) % n)].object);
  }
}

void MenuNavigator::Accept() {
  auto rows = Rows();
  EnsureSelection(rows);
  if (GameObject* sel = m_Selected.get())
    if (auto* b = sel->GetComponent<Button>()) b->Click();
}

void MenuNavigator::Back() {
  for (const UICall& c : m_OnBack) c.Call(gameObject(), 0);
  // Copied, so a listener may change onBack while the loop runs.
  auto listeners = onBack;
  for (auto& f : listeners)
    if (f) f();
}

void MenuNavigator::Update() {
  auto rows = Rows();
  // Done before the Top test, so a covered menu also keeps a usable item selected.
  EnsureSelection(rows);
  if (Top(scene()) != this) return;
  Input& in = Input::Of(scene());

  // The pointer takes the selection when it moves onto an item.
  if (UISystem* ui = UISystem::Find(scene())) {
    Vec2 p = ui->pointerPosition();
    // A pointer at rest does not count, or it would take back each selection made by keys.
    if (p.x != m_LastPointer.x || p.y != m_LastPointer.y) {
      m_LastPointer = p;
      // Item rects count from the top and the pointer from the bottom: on a 1080 high screen, y
      // 800 becomes 280.
      Vec2 tl{p.x, static_cast<float>(ui->screenHeight()) - p.y};
      for (auto& r : rows)
        for (auto& it : r)
          if (tl.x >= it.rect.x && tl.x <= it.rect.x + it.rect.w && tl.y >= it.rect.y && tl.y <= it.rect.y + it.rect.h)
            Select(it.object);
    }
  }
  if (listening || time().frameCount == m_QuietFrame) return;

  const float h = in.GetAxisRaw("Horizontal"), v = in.GetAxisRaw("Vertical");
  const int x = h > 0.5f ? 1 : h < -0.5f ? -1 : 0;
  const int y = v > 0.5f ? -1 : v < -0.5f ? 1 : 0;  // screen rows grow downwards
  // Unscaled, so a held key repeats while a menu has frozen play with timeScale 0.
  const float dt = time().unscaledDeltaTime;
  if (x != m_HeldX || y != m_HeldY) {
    m_HeldX = x;
    m_HeldY = y;
    m_Repeat = kRepeatDelay;
    if (y != 0) Move(0, y);
    else if (x != 0) Move(x, 0);
  } else if (x != 0 || y != 0) {
    m_Repeat -= dt;
    if (m_Repeat <= 0) {
      m_Repeat = kRepeatEvery;
      if (y != 0) Move(0, y);
      else Move(x, 0);
    }
  }
  // Alt+Enter switches full screen; it chooses nothing.
  const bool alt = in.GetKey("LeftAlt") || in.GetKey("RightAlt");
  if (in.GetButtonDown("MenuAccept") && !alt) Accept();
  else if (in.GetButtonDown("MenuBack") || in.GetButtonDown("Pause")) Back();
}

}  // namespace bw
