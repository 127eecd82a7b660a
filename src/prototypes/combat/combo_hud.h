// The display side of the shooting prototype: the data centre counting hits into a
// combo with a draining combo energy (best combo kept in the preference store, a
// difficulty level, an energy charge that heals when full), the bar of item icons, text
// labels that swell on every change and shrink back, a crosshair that follows the
// pointer and points at the player's core, a finger line, a speed read-out and a
// frame-time check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

class Image;
class Text;
class Canvas;
class RectTransform;
class Rigidbody2D;
class UIItemBar;
class UIImpactText;

class DataCenter : public Component {
 public:
  static DataCenter* instance;
  static constexpr const char* kMaxComboKey = "MaxCombo";

  Ref<UIItemBar> comboEnergyBar;  // default: the one on "ComboBar"
  Ref<UIImpactText> comboCountText;  // default: in the children of "ComboBar"
  Ref<UIImpactText> EnergyText;  // default: in the children of "HealthBar"
  float comboTextMaxSize = 3;
  float energyTextMaxSize = 2;
  float comboEnergyDownRate = 25;
  float comboEnergyMutiplier = 2;
  int baseEnergy = 5;
  int comboCount = 0;
  int comboFullSizeCount = 30;
  float comboEnergy = 0;
  float comboMaxEnergy = 100;
  int energy = 0;
  int maxEnergy = 30;
  int difficultyLevel = 0;
  int maxCombo = 0;

  void OnDealDamage(int damage);
  void Charge();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnMessage(std::string_view message, int arg) override;
};

class UIItem : public Component {
 public:
  Ref<Image> image;
  void SetColor(Color color);
};

class UIItemBar : public Component {
 public:
  Ref<Transform> itemLayout;
  Ref<UIItem> itemZendel;
  float healthPerHeart = 10;
  Color startColor = Color::White();
  Color endColor = Color::Black();
  float m_totalHealth = 10;
  float m_curHealth = 10;
  std::vector<Ref<UIItem>> heartList;

  void InitValue(float cur, float total) {
    m_curHealth = cur;
    m_totalHealth = total;
  }
  void SetCurValue(float value);
  void SetItem(int count);
  // How many icons show (for tests and read-outs).
  int shownCount() const;

  void Awake() override;
  void Start() override;
};

class UIImpactText : public Component {
 public:
  Ref<Text> targetText;
  float scaleRevertRate = 3;
  float deltaScale = 1;
  Vec3 _localScale{1, 1, 1};
  float _currentScaleFactor = 1;

  void SetText(const std::string& newText, float additionalFactor);

  void Start() override;
  void Update() override;
};

class UICrossHair : public Component {
 public:
  int UICount = 0;
  bool autoRotate = true;
  void LateUpdate() override;
};

class DrawLine : public Component {
 public:
  Ref<Canvas> canvas;
  Ref<RectTransform> fingerLine;
  Ref<RectTransform> start;
  Vec3 touchPos;
  bool isPress = false;

  void UpdateFingerLine(Vec3 startPos);
  RectTransform* SetLine(RectTransform* lineSource, Vec3 startPos, Vec3 endPos);
  static float GetAngle(Vec3 startPos, Vec3 endPos);
  float GetDistance(Vec3 startPos, Vec3 endPos) const;

  void Update() override;

 private:
  void Place(RectTransform& line, Vec3 a, Vec3 b) const;
};

class SpeederUpdater : public Component {
 public:
  float sumWeight = 0.5f;
  float valueScaler = 0.2f;
  Ref<Text> m_text;
  Ref<Rigidbody2D> m_targetRb;
  float m_speedSum = 0;

  void Awake() override;
  void Update() override;
};

class DebugTimerChecker : public Component {
 public:
  Ref<Text> timerText;
  float _deltaTimeSum = 0;
  void Update() override;
};

// Debug shape registration, kept so callers compile; it draws nothing.
struct GizmoM {
  static void AddLine(Vec3, Vec3, Color, float = 0) {}
  static void AddBox(Vec3, Quat, Vec3, Color, bool = false, float = 0) {}
  static void AddSphere(Vec3, float, Color, bool = false, float = 0) {}
  static void AddCapsule(Vec3, Quat, float, float, Color, bool = false, float = 0) {}
};

struct Palette {
  // Channel values as the designers wrote them (0..255 for red, green and blue).
  static constexpr Color damaged{255, 100, 100, 1};
  static constexpr Color normal{255, 100, 100, 1};
};

}  // namespace bw
