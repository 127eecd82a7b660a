// A light-sensing flower: sleeps until a counted light sees it, rises, blooms, and falls
// for good if it stays in shade for the level's fall time. Its timers run faster the
// closer the character is. It records its best outcome in the store when a level is left.
#pragma once

#include <string>

#include "platform/scene/core.h"

namespace bw {

class Light2D;
class SpriteRenderer;
class CircleCollider2D;
class lightDetector;

enum class FlowerStatus : int {
  None = 0,
  Sleep = 1,
  Raising = 2,
  Lowering = 3,
  Active = 4,
  Falling = 5,
  Reverting = 6,
  Fall = 7,
  Fine = 8,
};

// "Sleep", "Raising", ...; "None" for values outside the enum.
const char* FlowerStatusName(FlowerStatus s);
// Active, Falling and Reverting: the flower counts for the level's score.
bool IsGoodEndStatus(FlowerStatus s);

class Flower : public Component {
 public:
  int id = 0;
  // Level data may leave `id` to the flower: level number (1-based) followed by the
  // flower's 1-based position in its level, taken when the outcome is first stored.
  bool autoId = false;
  bool sensing = true;
  FlowerStatus startStatus = FlowerStatus::Sleep;
  Ref<Light2D> flowerLight2D;
  Ref<SpriteRenderer> renderer;
  Ref<SpriteRenderer> paddingRenderer;
  Ref<SpriteRenderer> RaisingCircle;
  Ref<CircleCollider2D> collider2D;
  Color SleepColor{0.5f, 0.5f, 0.5f, 1};
  Color ActiveColor = Color::White();
  Color FallLastColor = Color::Black();
  Color FallColor = Color::Black();
  float PaddingAlphaScale = 0.5f;
  float LightIntensity = 0.18f;
  float RandomScale = 0;
  float SleepLocalScale = 0.25f;
  float ActiveLocalScale = 1;
  float FallLocalScale = 0.5f;
  int cutSceneOrder = 210;
  int bloomOrder = 210;
  Ref<GameObject> SleepEffect;  // kept for scene data; not used
  std::string AwakeEffect;      // template name, spawned when rising ends in bloom
  std::string FallEffect;       // template name, spawned when falling ends in a fall
  float fallTime = 2;
  float fallingCounter = 0;
  float raiseTime = 2;
  float raisingCounter = 0;
  float raiseActivePercent = 0.5f;
  float raiseStartPaddingScale = 0.5f;
  float raiseEndPaddingAlpha = 0.12f;

  void SetStatus(FlowerStatus targetStatus, bool force);
  FlowerStatus GetStatus() const { return _status; }
  bool IsGoodEndStatus() const { return bw::IsGoodEndStatus(_status); }
  void ResetStatus();
  float GetLightIntensity() const;
  // 2 at the character, 1.5 at 200 units, tending to 1 far away.
  float LightDistMultiplier() const;

  // Messages from the light detector.
  void OnLighted();
  void OnShaded();
  // Level events.
  void OnLevelStart();
  void OnCutScene();
  void OnCutSceneEnd();
  void OnLevelFinished();

  // Read-only views for tests, the trace and the display sets.
  GameObject* fallEffectInstance() const { return _fallEffectInstance.get(); }
  Transform* circle() const { return _circleRef.get(); }
  Vec3 baseCircleScale() const { return _localScale; }
  int normalOrder() const { return _normalOrder; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnMessage(std::string_view message, int arg) override;

 private:
  void LightOn(bool on);
  void SpawnEffect(const std::string& name, GameObject** out);
  bool UseFlowerLight() const;

  int _normalOrder = 10;
  Ref<GameObject> _fallEffectInstance;
  FlowerStatus _status = FlowerStatus::None;
  Vec3 _localScale{0.3852557f, 0.3852557f, 0.3852557f};
  float _lightRange = 0;
  Ref<lightDetector> _lightDetector;
  Ref<Transform> _circleRef;
  float _phase = 0;
  bool _phaseReady = false;
  bool _subscribedLevelStart = false;
  bool _subscribed = false;
};

}  // namespace bw
