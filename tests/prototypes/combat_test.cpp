// The combat prototype: units, shooters and bullets on real scenes with the real Box2D
// world, and the combo and energy display with the real preference store.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game_flow/game_manager.h"
#include "platform/base/log.h"
#include "platform/io/input.h"
#include "platform/io/prefs.h"
#include "platform/physics/physics2d.h"
#include "platform/render/camera.h"
#include "platform/render/render_components.h"
#include "platform/scene/core.h"
#include "platform/ui/ui.h"
#include "prototypes/combat/bullet.h"
#include "prototypes/combat/combo_hud.h"
#include "prototypes/combat/unit.h"

namespace bw {
namespace {

// Tests that depend on exact sums pass 0.125 or 0.25 instead, which floating point holds exactly;
// 1/60 it cannot.
constexpr float kFrame = 1.0f / 60.0f;

// Records the notifications that reach its object.
struct Listener : Component {
  // Kept in order of arrival and never cleared here, so back() is the latest notice and the
  // indexes show which of two came first.
  std::vector<std::pair<std::string, int>> heard;
  // The view is copied into a string because the characters behind it need not outlive the call.
  void OnMessage(std::string_view m, int arg) override { heard.emplace_back(std::string(m), arg); }
  int Count(std::string_view m) const {
    int n = 0;
    for (auto& h : heard) n += h.first == m;
    return n;
  }
};

// One unit with a renderer on a child object, a listener beside it and an inactive death effect.
// The raw pointers are valid only while their objects live, so a test that expects a removal takes
// a Ref before running the frame.
struct UnitRig {
  Scene s;
  CapturingLogSink logs;
  GameObject* obj = nullptr;
  Unit* unit = nullptr;
  Listener* ears = nullptr;
  SpriteRenderer* body = nullptr;
  GameObject* effect = nullptr;

  explicit UnitRig(int health = 100) {
    effect = s.CreateObject("Burst");
    effect->SetActive(false);
    obj = s.CreateObject("Boss");
    // The object is switched on only after its fields are set, so that no component wakes up half
    // configured.
    obj->SetActive(false);
    unit = obj->AddComponent<Unit>();
    unit->Health = health;
    unit->DeadEffect.Reset(effect);
    ears = obj->AddComponent<Listener>();
    body = s.CreateObject("Body", &obj->transform())->AddComponent<SpriteRenderer>();
    // Any colour but red will do: the damage flash paints the renderer red, and the tests must
    // tell the two apart.
    body->color = Color{0.2f, 0.4f, 0.9f, 1};
    // Away from the origin, so that a death effect left at its default position would be noticed.
    obj->transform().SetPosition({3, 2, 0});
    obj->SetActive(true);
    s.RunFrame(kFrame);  // Start collects the renderers
  }
  // Inactive objects are left out, so the waiting effect counts as 0 until the unit's death
  // switches one on.
  int Count(const std::string& name) const {
    int n = 0;
    for (auto& o : s.objects()) n += o->IsAlive() && o->name() == name && o->activeInHierarchy();
    return n;
  }
};

TEST(Unit, HealingStopsAtTheMaximumAndEveryChangeIsAnnounced) {
  UnitRig r(90);
  // 90 + 30 would be 120 and is cut to 100. The health notice carries the new value, while the
  // heal notice carries the 30 asked for, not the 10 gained.
  r.unit->TakeHeal(30);
  EXPECT_EQ(r.unit->Health, 100);
  ASSERT_EQ(r.ears->heard.size(), 2u);
  EXPECT_EQ(r.ears->heard[0], (std::pair<std::string, int>{"OnHealthChanged", 100}));
  EXPECT_EQ(r.ears->heard[1], (std::pair<std::string, int>{"OnHealed", 30}));
  r.unit->TakeDamage(15);
  EXPECT_EQ(r.unit->Health, 85);
  EXPECT_EQ(r.ears->heard.back(), (std::pair<std::string, int>{"OnDamaged", 15}));
  // A null target is accepted here: the call only announces the amount on the dealer's own object,
  // which is what the combo counter listens for.
  r.unit->DealDamage(nullptr, 7);
  EXPECT_EQ(r.ears->heard.back(), (std::pair<std::string, int>{"OnDealDamage", 7}));
  EXPECT_EQ(r.unit->Health, 85) << "dealing damage touches nobody's health";
}

TEST(Unit, DamagePastZeroKillsOnceAndTheDeadRefuseMore) {
  UnitRig r(20);
  r.unit->TakeDamage(50);
  EXPECT_EQ(r.unit->Health, -30) << "no lower bound";
  EXPECT_EQ(r.ears->Count("OnDead"), 1);
  EXPECT_EQ(r.Count("Burst"), 1) << "the death effect, made active";
  // Accepted damage would give -40 and accepted healing -20, so an unchanged -30 shows that both
  // were refused.
  r.unit->TakeDamage(10);
  r.unit->TakeHeal(10);
  EXPECT_EQ(r.unit->Health, -30);
  EXPECT_EQ(r.ears->Count("OnDead"), 1);
  EXPECT_EQ(r.ears->Count("OnDamaged"), 1);
  EXPECT_EQ(r.Count("Burst"), 1);
  // The Ref turns false once the object is destroyed, whereas r.obj would be left dangling and
  // must not be read after this frame.
  Ref<GameObject> boss(r.obj);
  r.s.RunFrame(kFrame);
  EXPECT_FALSE(boss) << "removed at the end of the frame";
  // The effect stands where the unit was.
  for (auto& o : r.s.objects())
    if (o->IsAlive() && o->name() == "Burst" && o->activeSelf()) {
      EXPECT_EQ(o->transform().position(), (Vec3{3, 2, 0}));
    }
}

TEST(Unit, ANonDestroyingUnitStaysWhenItDies) {
  UnitRig r(5);
  r.unit->DestroyWhenDead = false;
  // 5 - 5 is exactly 0, which already counts as death for a Unit; a ShootingUnit at 0 lives on.
  r.unit->TakeDamage(5);
  EXPECT_EQ(r.unit->Health, 0);
  EXPECT_EQ(r.ears->Count("OnDead"), 1);
  r.s.RunFrame(kFrame);
  EXPECT_TRUE(r.obj->IsAlive());
}

TEST(Unit, DamageWhileImmuneIsReportedAndChangesNothing) {
  UnitRig r;
  r.unit->ImmunityCounter = 0.1f;
  r.unit->TakeDamage(10);
  EXPECT_TRUE(r.logs.Contains(LogLevel::Error, "immunity unit on Boss shouldn't take damage!"));
  EXPECT_EQ(r.unit->Health, 100);
  // A refused hit sends no notice at all, so listeners such as the combo never hear of it.
  EXPECT_TRUE(r.ears->heard.empty());
  // 0.1 s is six frames of 1/60 s; the seventh leaves room for rounding.
  for (int i = 0; i < 7; ++i) r.s.RunFrame(kFrame);  // the protection counts down with frame time
  EXPECT_FALSE(r.unit->IsImmunity());
  r.unit->TakeDamage(10);
  EXPECT_EQ(r.unit->Health, 90);
}

TEST(Unit, TheDamageFlashEndsOnTheFirstFrameAfterHalfASecond) {
  UnitRig r;
  const Color original = r.body->color;
  // The hit falls between frames, so the flash is timed from the scene's clock as the last frame
  // left it.
  const float hitAt = r.s.time().time;
  r.unit->TakeDamage(1);
  EXPECT_EQ(r.body->color, (Color{1, 0, 0, 1}));
  // In steps of 0.125 s, and apart from rounding, the body is still red at 0, 0.125, 0.25, 0.375
  // and 0.5, and has its old colour at 0.625. The limit itself belongs to the flash, hence <=
  // here.
  while (r.s.time().time - hitAt <= 0.5f) {
    EXPECT_EQ(r.body->color, (Color{1, 0, 0, 1})) << "at " << r.s.time().time - hitAt;
    r.s.RunFrame(0.125f);
  }
  EXPECT_EQ(r.body->color, original);
  EXPECT_FALSE(r.unit->m_isChangingColor);
}

TEST(Unit, AFlashOverARendererThatIsGoneIsReported) {
  UnitRig r;
  // The unit collected its renderers in Start, during the rig's first frame, so it still holds a
  // reference to the one destroyed here.
  r.s.DestroyImmediate(&r.body->gameObject());
  r.unit->TakeDamage(1);
  EXPECT_TRUE(r.logs.Contains(LogLevel::Error, "a sprite renderer of Boss is gone"));
  // 40 frames are about 0.67 s, past the half second after which the colours are restored.
  for (int i = 0; i < 40; ++i) r.s.RunFrame(kFrame);  // restoring skips it quietly
  EXPECT_FALSE(r.unit->m_isChangingColor);
}

TEST(ShootingUnit, RemovesItselfOnlyBelowZero) {
  Scene s;
  GameObject* o = s.CreateObject("Drone");
  auto* u = o->AddComponent<ShootingUnit>();
  s.RunFrame(kFrame);
  EXPECT_FLOAT_EQ(u->m_Health, 100);
  u->m_Health = 0;
  s.RunFrame(kFrame);
  EXPECT_TRUE(o->IsAlive()) << "exactly 0 stays";
  // Taken before the fatal frame, because o may not be read once the object is gone.
  Ref<GameObject> drone(o);
  u->m_Health = -0.5f;
  s.RunFrame(kFrame);
  EXPECT_FALSE(drone);
}

// --- shooting with real 2D physics ---------------------------------------------------

struct ArenaRig {
  Scene s;
  CapturingLogSink logs;
  GameObject* bullet = nullptr;
  GameObject* player = nullptr;
  GameObject* boss = nullptr;
  BossShooter* shooter = nullptr;
  DataCenter* data = nullptr;

  ArenaRig() {
    // The store has to be there before the player wakes up, because its DataCenter reads the best
    // combo at that moment.
    Prefs::Install(s, "");
    bullet = s.CreateObject("Shot");
    // The template stays inactive so that it neither flies nor hits anything itself; the shooter's
    // bullets are made from it.
    bullet->SetActive(false);
    bullet->AddComponent<Bullet>()->damage = 10;
    auto* rb = bullet->AddComponent<Rigidbody2D>();
    // Without gravity a bullet keeps the height of the gun that fired it.
    rb->gravityScale = 0;
    auto* c = bullet->AddComponent<CircleCollider2D>();
    c->radius = 0.1f;
    // A trigger reports the contact without pushing the boss out of its place.
    c->isTrigger = true;

    player = s.CreateObject("Core");
    player->SetActive(false);
    player->AddComponent<Unit>();
    data = player->AddComponent<DataCenter>();
    shooter = player->AddComponent<BossShooter>();
    shooter->bulletZendel.Reset(bullet);
    // The order of this list is the firing order that the Z key test checks.
    for (float y : {-0.3f, 0.3f}) {
      GameObject* p = s.CreateObject("Gun", &player->transform());
      p->transform().SetLocalPosition({0.5f, y, 0});
      shooter->emitPoints.emplace_back(&p->transform());
    }
    player->SetActive(true);

    boss = s.CreateObject("Boss");
    boss->transform().SetPosition({6, 0, 0});
    boss->SetActive(false);
    // Three hits of 10 are needed, so one salvo of two wounds the boss and the second salvo kills
    // it.
    boss->AddComponent<Unit>()->Health = 30;
    boss->AddComponent<BoxCollider2D>()->size = {1, 3};
    boss->SetActive(true);
  }
  // The instance is static and outlives the scene. Left set, it would point at a dead object, and
  // the DataCenter of the next test would take itself for a second one and be removed.
  ~ArenaRig() { DataCenter::instance = nullptr; }
  // The key has to be down while a frame runs for the shooter to see it. It is let go afterwards
  // so that the next call counts as a new press.
  void PressZ() {
    Input& in = Input::Of(s);
    in.SetKey("Z", true);
    s.RunFrame(kFrame);
    in.SetKey("Z", false);
  }
  int Shots() const {
    int n = 0;
    // The template is excluded by its address, and bullets that are destroyed or switched off no
    // longer count, so 0 means that the whole salvo is spent.
    for (auto& o : s.objects()) n += o->IsAlive() && o->activeSelf() && o->GetComponent<Bullet>() && o.get() != bullet;
    return n;
  }
};

TEST(BossShooter, TheZKeyFiresOneBulletFromEachPointInOrder) {
  ArenaRig r;
  r.s.RunFrame(kFrame);
  EXPECT_EQ(r.Shots(), 0);
  r.PressZ();
  ASSERT_EQ(r.Shots(), 2);
  std::vector<float> ys;
  for (auto& o : r.s.objects())
    if (o->IsAlive() && o.get() != r.bullet && o->GetComponent<Bullet>()) {
      // The heights are gathered in the order of the scene's object list, so the comparison below
      // fails if the upper gun fires first.
      ys.push_back(o->transform().position().y);
      EXPECT_EQ(o->GetComponent<Bullet>()->owner.get(), r.player->GetComponent<Unit>());
    }
  EXPECT_EQ(ys, std::vector<float>({-0.3f, 0.3f}));
  r.s.RunFrame(kFrame);
  EXPECT_EQ(r.Shots(), 2) << "holding the key fires no more";
}

TEST(Bullet, HitsCountIntoTheShootersComboAndKillTheBoss) {
  ArenaRig r;
  Unit* boss = r.boss->GetComponent<Unit>();
  r.PressZ();
  // Stops as soon as both bullets are gone; the cap of 60 frames, one second, keeps a bullet that
  // misses from looping forever.
  for (int i = 0; i < 60 && r.Shots() > 0; ++i) r.s.RunFrame(kFrame);
  EXPECT_EQ(r.Shots(), 0) << "both bullets spent on the boss";
  EXPECT_EQ(boss->Health, 10);
  EXPECT_EQ(r.data->comboCount, 2);
  EXPECT_EQ(r.data->maxCombo, 2);
  EXPECT_EQ(Prefs::Of(r.s).GetInt("MaxCombo"), 2);
  Ref<GameObject> bossObj(r.boss);
  // The first bullet takes the boss from 10 to 0. The last finds no living target, so the combo
  // ends at 3, not 4, and this loop may run to its cap while that bullet flies on.
  r.PressZ();
  for (int i = 0; i < 60 && r.Shots() > 0; ++i) r.s.RunFrame(kFrame);
  EXPECT_FALSE(bossObj) << "the third hit kills it; the fourth bullet flies on or is spent";
  EXPECT_EQ(r.data->comboCount, 3);
  // A journal line is the object's name followed by the notice, which lets the test check the
  // death after the boss and its components are gone.
  std::vector<std::string> journal = combat_journal::Take(r.s);
  EXPECT_NE(std::find(journal.begin(), journal.end(), "Boss OnDead"), journal.end());
  EXPECT_FALSE(r.logs.Contains(LogLevel::Error, "shouldn't take damage"));
}

// --- the data centre ---------------------------------------------------------------

struct HudRig {
  Scene s;
  CapturingLogSink logs;
  Unit* unit = nullptr;
  DataCenter* data = nullptr;
  UIItemBar* bar = nullptr;
  UIImpactText* hitText = nullptr;
  UIImpactText* energyText = nullptr;
  std::vector<UIItem*> icons;

  // A negative storedBest leaves the store without an entry, which differs from a stored 0.
  explicit HudRig(int storedBest = -1) {
    Prefs& prefs = Prefs::Install(s, "");
    if (storedBest >= 0) prefs.SetInt("MaxCombo", storedBest);
    GameObject* canvas = s.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    GameObject* comboBar = s.CreateObject("ComboBar", &canvas->transform());
    // Kept inactive until its references are set, since a UIItemBar that wakes without them
    // reports an error and disables itself.
    comboBar->SetActive(false);
    comboBar->AddComponent<RectTransform>();
    GameObject* layout = s.CreateObject("Icons", &comboBar->transform());
    layout->AddComponent<RectTransform>();
    for (int i = 0; i < 5; ++i) {
      GameObject* icon = s.CreateObject("Icon", &layout->transform());
      icon->AddComponent<RectTransform>();
      auto* item = icon->AddComponent<UIItem>();
      item->image.Reset(icon->AddComponent<Image>());
      icons.push_back(item);
    }
    s.CreateObject("Spacer", &layout->transform())->AddComponent<RectTransform>();  // not an icon
    bar = comboBar->AddComponent<UIItemBar>();
    bar->itemLayout.Reset(&layout->transform());
    bar->itemZendel.Reset(icons[0]);
    // At 20 per icon, the five icons stand for a full value of 100.
    bar->healthPerHeart = 20;
    bar->endColor = Color{1, 0.5f, 0, 1};
    hitText = MakeLabel(comboBar, "Hits");
    comboBar->SetActive(true);
    GameObject* healthBar = s.CreateObject("HealthBar", &canvas->transform());
    healthBar->AddComponent<RectTransform>();
    energyText = MakeLabel(healthBar, "Energy");

    GameObject* player = s.CreateObject("Player");
    player->SetActive(false);
    unit = player->AddComponent<Unit>();
    data = player->AddComponent<DataCenter>();
    player->SetActive(true);
  }
  ~HudRig() { DataCenter::instance = nullptr; }
  // The label stays off until targetText is set. Under an inactive parent, as with "Hits", the
  // last SetActive only marks it active, and it wakes up together with the parent.
  UIImpactText* MakeLabel(GameObject* parent, const char* name) {
    GameObject* o = s.CreateObject(name, &parent->transform());
    o->SetActive(false);
    o->AddComponent<RectTransform>();
    auto* impact = o->AddComponent<UIImpactText>();
    impact->targetText.Reset(o->AddComponent<Text>());
    o->SetActive(true);
    return impact;
  }
  std::string HitText() const { return hitText->targetText->text; }
  std::string EnergyLabel() const { return energyText->targetText->text; }
};

TEST(DataCenter, FindsItsDisplaysByNameAndLoadsTheBestCombo) {
  HudRig r(12);
  EXPECT_EQ(r.data->comboEnergyBar.get(), r.bar);
  EXPECT_EQ(r.data->comboCountText.get(), r.hitText);
  EXPECT_EQ(r.data->EnergyText.get(), r.energyText);
  EXPECT_EQ(r.data->maxCombo, 12);
  EXPECT_EQ(DataCenter::instance, r.data);
  GameObject* o = r.s.CreateObject("Second");
  // Held by Ref because the component is expected to vanish, while the static instance must go on
  // naming the first one.
  Ref<DataCenter> second(o->AddComponent<DataCenter>());
  r.s.RunFrame(kFrame);
  EXPECT_FALSE(second) << "a second data centre removes itself";
  EXPECT_EQ(DataCenter::instance, r.data);
}

TEST(DataCenter, ThirtyFiveHitsMakeDifficultyOneWithTheFullSwell) {
  HudRig r(50);
  r.s.RunFrame(kFrame);
  // No frame runs between the hits, so the label cannot shrink and the energy cannot drain; the
  // difference measured below belongs to hit 35 alone.
  for (int i = 0; i < 34; ++i) r.unit->DealDamage(nullptr, 1);
  const float before = r.hitText->_currentScaleFactor;
  r.unit->DealDamage(nullptr, 1);
  EXPECT_EQ(r.data->comboCount, 35);
  EXPECT_EQ(r.data->difficultyLevel, 1);
  EXPECT_EQ(r.HitText(), "35 Hit");
  EXPECT_FLOAT_EQ(r.hitText->_currentScaleFactor - before, 1 + 3.0f) << "delta 1 plus the full swell 3";
  // The frame before the hits had already drained the empty store to 0 - 25/60, about -0.42; 35
  // hits of 1 damage then add 70, giving about 69.58.
  EXPECT_NEAR(r.data->comboEnergy, 70 - 25 * kFrame, 1e-4f) << "2 per point of damage, after one frame of drain";
  EXPECT_EQ(r.data->maxCombo, 50) << "the stored best stands";
  EXPECT_EQ(Prefs::Of(r.s).GetInt("MaxCombo"), 50);
  // Each of these hits is worth 60 energy, so the first already passes the cap of 100. The combo
  // goes from 35 to 55 and overtakes the stored 50.
  for (int i = 0; i < 20; ++i) r.unit->DealDamage(nullptr, 30);
  EXPECT_FLOAT_EQ(r.data->comboEnergy, 100) << "capped";
  EXPECT_EQ(r.data->maxCombo, 55);
  EXPECT_EQ(Prefs::Of(r.s).GetInt("MaxCombo"), 55);
}

TEST(DataCenter, ComboEnergyBelowZeroEndsTheComboOnTheNextFrame) {
  HudRig r;
  r.s.RunFrame(kFrame);
  // Hits of 0 damage still lengthen the combo but bring no energy, so the value set next is not
  // disturbed.
  for (int i = 0; i < 31; ++i) r.unit->DealDamage(nullptr, 0);
  r.data->comboEnergy = 0.1f;
  // 0.1 - 25/60 is about -0.32. The frame looks at the energy before draining it, so the negative
  // value is acted on only in the following frame.
  r.s.RunFrame(kFrame);
  EXPECT_LT(r.data->comboEnergy, 0);
  EXPECT_EQ(r.data->comboCount, 31) << "still running this frame";
  r.s.RunFrame(kFrame);
  // Exactly 0: the frame that resets the combo does not drain as well, otherwise the energy would
  // be negative again at once.
  EXPECT_EQ(r.data->comboEnergy, 0);
  EXPECT_EQ(r.data->comboCount, 0);
  EXPECT_EQ(r.data->difficultyLevel, 0);
  EXPECT_EQ(r.HitText(), "0 Hit");
  EXPECT_EQ(r.data->maxCombo, 31) << "the best combo outlives the combo";
}

TEST(DataCenter, AFullChargeHealsTheUnitAndStartsOver) {
  HudRig r;
  r.unit->Health = 50;
  r.data->energy = 5;
  for (int i = 0; i < 20; ++i) r.unit->DealDamage(nullptr, 1);
  // The 5 stored beforehand and the combo of 20 are enough to reach the goal of 30. The full
  // charge gives 10 health and empties the store.
  r.data->Charge();
  EXPECT_EQ(r.data->energy, 0);
  EXPECT_EQ(r.EnergyLabel(), "Healed!");
  EXPECT_EQ(r.unit->Health, 60);
  // A partial charge shows the goal and the energy so far.
  r.s.RunFrame(kFrame);
  // Replaces the combo of 20 left from the hits above. Charging with 7 takes the energy from 0 to
  // 12, short of the goal of 30.
  r.data->comboCount = 7;
  const float before = r.energyText->_currentScaleFactor;
  r.data->Charge();
  EXPECT_EQ(r.data->energy, 12);
  EXPECT_EQ(r.EnergyLabel(), "30 | 12");
  // The swell grows with the share reached: 12/30 of 2 is 0.8, on top of the 1 that every change
  // adds, so 1.8 in all.
  EXPECT_FLOAT_EQ(r.energyText->_currentScaleFactor - before, 1 + 12.0f / 30 * 2);
}

// --- item bar and impact text --------------------------------------------------------

TEST(UIItemBar, ShowsOneIconPerShareWithTheLastInItsOwnColour) {
  HudRig r;
  ASSERT_EQ(r.bar->heartList.size(), 5u) << "only children with an icon";
  struct Case { int count; int shown; };
  // Counts outside the range are clamped: 99 shows the five icons there are and -2 shows none.
  for (Case c : {Case{0, 0}, Case{3, 3}, Case{99, 5}, Case{-2, 0}}) {
    r.bar->SetItem(c.count);
    EXPECT_EQ(r.bar->shownCount(), c.shown) << "SetItem(" << c.count << ")";
    // The end colour moves with the count: with three shown, icons 0 and 1 have the start colour
    // and icon 2 the end colour.
    for (int i = 0; i < c.shown; ++i)
      EXPECT_EQ(r.icons[static_cast<size_t>(i)]->image->color, i == c.shown - 1 ? r.bar->endColor : r.bar->startColor)
          << "icon " << i << " of " << c.shown;
  }
  // 59 / 20 is 2.95, and a share that is not complete shows no icon.
  r.bar->SetCurValue(59);  // 20 per icon: two whole ones
  EXPECT_EQ(r.bar->shownCount(), 2);
  // A size of 0 would otherwise mean dividing by zero.
  r.bar->healthPerHeart = 0;
  r.bar->SetCurValue(50);
  EXPECT_EQ(r.bar->shownCount(), 0) << "no size per icon shows none";
}

TEST(UIItemBar, WithoutItsReferencesItReportsAndSwitchesOff) {
  Scene s;
  CapturingLogSink logs;
  // The object is already active, so the bar wakes inside AddComponent, before any reference could
  // be set; no frame is needed.
  auto* bar = s.CreateObject("Bar")->AddComponent<UIItemBar>();
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "Bar need ref"));
  EXPECT_FALSE(bar->enabled());
}

TEST(UIImpactText, SwellsOnEveryChangeAndShrinksBack) {
  HudRig r;
  Transform& label = r.hitText->targetText->transform();
  label.SetLocalScale({2, 2, 1});
  r.hitText->Start();  // the scale it keeps is the one before its first frame
  r.hitText->SetText("1 Hit", 0.5f);
  // The resting factor 1, plus 1 for the change, plus the 0.5 passed in.
  EXPECT_FLOAT_EQ(r.hitText->_currentScaleFactor, 2.5f);
  r.s.RunFrame(0.1f);  // lerp towards 1 by 0.3
  // 2.5 + (1 - 2.5) * 0.3 = 2.05. The label shows this times its own scale of 2, hence 4.1 and not
  // 2.05.
  EXPECT_NEAR(r.hitText->_currentScaleFactor, 2.05f, 1e-5f);
  EXPECT_NEAR(label.localScale().x, 4.1f, 1e-4f);
  // Each frame keeps 0.7 of the distance to 1, so after 60 of them practically nothing is left and
  // the label is back at 2.
  for (int i = 0; i < 60; ++i) r.s.RunFrame(0.1f);
  EXPECT_NEAR(label.localScale().x, 2.0f, 1e-3f);
}

// --- crosshair, finger line, read-outs -------------------------------------------------

struct PointerRig {
  Scene s;
  GameObject* canvas = nullptr;
  GameObject* core = nullptr;
  PointerRig() {
    GameObject* cam = s.CreateObject("Camera");
    cam->AddComponent<Camera>()->orthographicSize = 3.6f;  // 100 pixels per unit at 720
    cam->transform().SetPosition({0, 0, -10});
    core = s.CreateObject("Core");
    core->transform().SetPosition({2, 0, 0});  // screen (840, 360)
    GameObject* gm = s.CreateObject("GameManager");
    // Off until core is set, so that the manager does not wake up without it.
    gm->SetActive(false);
    gm->AddComponent<GameManager>()->core.Reset(core);
    gm->SetActive(true);
    canvas = s.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
  }
  GameObject* Rect(const char* name, Vec2 size) {
    GameObject* o = s.CreateObject(name, &canvas->transform());
    o->AddComponent<RectTransform>()->sizeDelta = size;
    o->AddComponent<Image>();
    return o;
  }
};

TEST(UICrossHair, FollowsThePointerAndPointsAtTheCore) {
  PointerRig r;
  GameObject* cross = r.Rect("Crosshair", {40, 40});
  auto* hair = cross->AddComponent<UICrossHair>();
  // In the world this is (440 - 640) / 100 = -2, level with the core at x = 2, so the direction to
  // it is exactly to the right.
  Input::Of(r.s).SetMouse({440, 360});  // 400 pixels left of the core
  r.s.RunFrame(kFrame);
  Vec2 at = cross->GetComponent<RectTransform>()->ScreenPosition();
  EXPECT_NEAR(at.x, 440, 1e-3f);
  EXPECT_NEAR(at.y, 360, 1e-3f);
  // Its up axis turns to the right, towards the core.
  Vec3 up = cross->transform().up();
  EXPECT_NEAR(up.x, 1, 1e-4f);
  EXPECT_NEAR(up.y, 0, 1e-4f);
  Input::Of(r.s).SetMouse({840, 100});  // below the core
  r.s.RunFrame(kFrame);
  EXPECT_NEAR(cross->transform().up().y, 1, 1e-4f);
  // A count above zero means the pointer is over UI. The core is still straight above, so up would
  // stay at +1 if the automatic turning went on.
  hair->UICount = 1;
  r.s.RunFrame(kFrame);
  EXPECT_FALSE(hair->autoRotate);
  EXPECT_NEAR(cross->transform().up().y, -1, 1e-4f) << "turned to -180 while over UI";
}

TEST(DrawLine, AnglesAndDistancesBetweenPoints) {
  struct Case { Vec3 a, b; float angle; };
  // Straight left is -180 here, not the 180 that atan2(0, -2) gives; code that compares angles has
  // to expect that sign.
  for (Case c : {Case{{0, 0, 0}, {1, 1, 0}, 45}, Case{{0, 0, 0}, {1, -1, 0}, -45}, Case{{2, 2, 0}, {0, 2, 0}, -180},
                 Case{{0, 0, 0}, {0, 3, 0}, 90}, Case{{0, 0, 0}, {4, 0, 0}, 0}})
    EXPECT_NEAR(DrawLine::GetAngle(c.a, c.b), c.angle, 1e-3f);
}

TEST(DrawLine, TheRightButtonDrawsALineFromTheStartToThePointer) {
  PointerRig r;
  GameObject* start = r.Rect("Start", {20, 20});
  start->GetComponent<RectTransform>()->SetScreenPosition({100, 100});
  GameObject* line = r.Rect("Line", {10, 6});
  auto* drawer = r.s.CreateObject("Drawer")->AddComponent<DrawLine>();
  drawer->canvas.Reset(r.canvas->GetComponent<Canvas>());
  drawer->fingerLine.Reset(line->GetComponent<RectTransform>());
  drawer->start.Reset(start->GetComponent<RectTransform>());
  Input& in = Input::Of(r.s);
  in.SetMouse({400, 500});
  // Button 1 is the right one.
  in.SetMouseButton(1, true);
  r.s.RunFrame(kFrame);
  EXPECT_TRUE(drawer->isPress);
  EXPECT_TRUE(line->activeSelf());
  auto* rt = line->GetComponent<RectTransform>();
  EXPECT_NEAR(rt->sizeDelta.x, 500, 1e-3f) << "a 300 by 400 pixel line";
  EXPECT_NEAR(rt->sizeDelta.y, 6, 1e-6f);
  // The line rises 400 over 300, and atan(400 / 300) is 53.13 degrees. It stays anchored at the
  // start point; only its width and rotation reach for the pointer, and its thickness is kept.
  EXPECT_NEAR(line->transform().localEulerAngles().z, 53.1301f, 1e-3f);
  Vec2 p = rt->ScreenPosition();
  EXPECT_NEAR(p.x, 100, 1e-3f);
  EXPECT_NEAR(p.y, 100, 1e-3f);
  // The line is hidden by the next frame that finds the button up, not by the release itself.
  in.SetMouseButton(1, false);
  r.s.RunFrame(kFrame);
  EXPECT_FALSE(line->activeSelf());
}

TEST(DrawLine, OnATouchScreenTheLastTouchDecides) {
  PointerRig r;
  GameObject* start = r.Rect("Start", {20, 20});
  GameObject* line = r.Rect("Line", {10, 6});
  auto* drawer = r.s.CreateObject("Drawer")->AddComponent<DrawLine>();
  drawer->fingerLine.Reset(line->GetComponent<RectTransform>());
  drawer->start.Reset(start->GetComponent<RectTransform>());
  Input& in = Input::Of(r.s);
  in.SetTouch(0, TouchPhase::Began, {300, 200});
  r.s.RunFrame(kFrame);
  EXPECT_TRUE(drawer->isPress);
  EXPECT_EQ(drawer->touchPos, (Vec3{300, 200, 0}));
  // The finger is still down, but its phase is no longer Began, so the press ends and the line
  // goes with it.
  in.SetTouch(0, TouchPhase::Moved, {320, 220});
  r.s.RunFrame(kFrame);
  EXPECT_FALSE(drawer->isPress) << "only a touch in its first frame presses";
  EXPECT_FALSE(line->activeSelf());
}

TEST(SpeederUpdater, ShowsTheCoresSmoothedSpeed) {
  Scene s;
  GameObject* core = s.CreateObject("Core");
  core->SetActive(false);
  auto* rb = core->AddComponent<Rigidbody2D>();
  rb->gravityScale = 0;
  core->SetActive(true);
  GameObject* label = s.CreateObject("Speed");
  auto* text = label->AddComponent<Text>();
  text->text = "-";
  label->AddComponent<SpeederUpdater>();
  rb->SetVelocity({30, 40});
  s.RunFrame(kFrame);
  EXPECT_EQ(text->text, "-") << "the first frame only finds the core";
  // Set again so that the second frame reads a speed of exactly 50, whatever the first physics
  // step did to it.
  rb->SetVelocity({30, 40});
  s.RunFrame(kFrame);
  // The smoothed value moves halfway to the real speed each frame: from 0 to 25, and 25 * 0.2 = 5.
  // The next frame reaches 37.5, and 7.5 is shown as 7.
  EXPECT_EQ(text->text, "5 m/s") << "half of 50, times 0.2";
  s.RunFrame(kFrame);
  EXPECT_EQ(text->text, "7 m/s");
}

TEST(DebugTimerChecker, SumsFrameTimesBesideTheGameTime) {
  Scene s;
  auto* text = s.CreateObject("Label")->AddComponent<Text>();
  auto* check = s.CreateObject("Check")->AddComponent<DebugTimerChecker>();
  check->timerText.Reset(text);
  // Quarter seconds add up without rounding, so both numbers must read exactly 1.000.
  for (int i = 0; i < 4; ++i) s.RunFrame(0.25f);
  EXPECT_EQ(text->text, "1.000 | 1.000");
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

TEST(CombatJournal, KeepsTheLatestLinesUntilTakenAndForgetsAClosedScene) {
  Scene s;
  // The journal keeps 256 lines and drops the oldest first: of 300, the first 44, numbers 0 to 43,
  // are gone.
  for (int i = 0; i < 300; ++i) combat_journal::Note(s, "line " + std::to_string(i));
  std::vector<std::string> lines = combat_journal::Take(s);
  ASSERT_EQ(lines.size(), 256u);
  EXPECT_EQ(lines.front(), "line 44");
  EXPECT_EQ(lines.back(), "line 299");
  EXPECT_TRUE(combat_journal::Take(s).empty()) << "taken once";
  auto scene = std::make_unique<Scene>();
  scene->CreateObject("Boss")->AddComponent<Unit>()->TakeDamage(5);
  // The address is saved as a plain number before the scene goes, because the journal is looked up
  // by it afterwards. A later scene may be given the same address and would inherit any lines left
  // behind.
  const auto gone = reinterpret_cast<std::uintptr_t>(scene.get());
  EXPECT_EQ(combat_journal::Pending(gone), 1u);
  scene.reset();
  EXPECT_EQ(combat_journal::Pending(gone), 0u) << "dropped with its scene";
}

}  // namespace
}  // namespace bw
