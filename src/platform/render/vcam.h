// Virtual cameras: several candidate views with integer priorities, of which the highest
// is live; a brain on the main camera's object moves that transform to the live view
// (blending when the live camera changes) and adds camera shake from impulses.
//
// Scene use: the main camera object gets a `CameraBrain`; each view is an object with a
// `VirtualCamera` (follow target, offset, damping) and, to shake, an `ImpulseListener`.
// Whatever makes a shake carries an `ImpulseSource`.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/scene/core.h"

namespace bw {

class CameraBrain;

class VirtualCamera : public Component {
 public:
  int priority = 10;
  Ref<Transform> follow;
  // Camera position relative to the target; z is the depth the camera keeps.
  Vec3 followOffset{0, 0, -10};
  // Seconds to cover most of the distance to the target along each axis; 0 = rigid.
  Vec3 damping{0.35f, 0.35f, 0};
  // Dead zone half-size around the target (world units); the camera stays while the
  // target moves inside it.
  Vec2 deadZone{0, 0};
  // A target that moves farther than this in one update (a respawn) is met at once.
  float snapDistance = 6;
  // Half view height to use while live; 0 leaves the camera's own size.
  float orthographicSize = 0;
  // Optional limits for the camera position (x, y).
  bool useBounds = false;
  Vec2 boundsMin{0, 0};
  Vec2 boundsMax{0, 0};
  // Leads the target: seconds of its (smoothed) velocity added to the aim per axis, up to
  // `maxLookAhead` units, settling over `lookAheadSmoothing` seconds.
  Vec2 lookAhead{0, 0};
  float maxLookAhead = 3;
  float lookAheadSmoothing = 0.4f;
  // When above 0, the target never leaves this fraction of the half view around the
  // centre, however far the damping lags (a long fall stays on screen).
  float keepInView = 0;
  // Optional rectangle the whole view stays inside (a level's extent): no empty void past
  // its edges; a rectangle narrower than the view centres the view on it.
  bool useViewBounds = false;
  Vec2 viewBoundsMin{0, 0};
  Vec2 viewBoundsMax{0, 0};

  int Priority() const { return priority; }
  void SetPriority(int p);
  bool IsLive() const;
  // The camera pose this view wants (its own transform, moved by the follow logic).
  Vec3 statePosition() const { return m_State; }
  // Places the view on its target at once (level starts, teleports).
  void SnapToTarget();
  // Follows the target with damping over dt seconds.
  void UpdateState(float dt);
  // When it last became the highest of its priority (ties go to the most recent).
  uint64_t activationStamp() const { return m_Stamp; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class CameraBrain;
  Vec3 Desired() const;
  // Half the view's width and height in world units.
  Vec2 HalfView() const;
  // `p` moved so the view around it stays inside the view bounds.
  Vec3 ClampToView(Vec3 p) const;
  void UpdateLead(float dt);
  Vec3 m_State;
  Vec2 m_Lead{0, 0};
  Vec2 m_Velocity{0, 0};
  Vec3 m_LastTarget;
  bool m_HasLastTarget = false;
  bool m_HasState = false;
  uint64_t m_Stamp = 0;
};

// Told when the live camera changes: the newly live camera first, the previous second
// (either may be null).
class LiveCameraListener {
 public:
  virtual ~LiveCameraListener() = default;
  virtual void OnLiveCameraChanged(VirtualCamera* live, VirtualCamera* previous) = 0;
};

class CameraBrain : public Component {
 public:
  // Seconds of the eased blend when the live camera changes; 0 cuts.
  float defaultBlend = 0.5f;
  bool ignoreTimeScale = false;
  // Scene-bound listeners: components that implement LiveCameraListener.
  std::vector<Ref<Component>> cameraActivatedEvent;

  static CameraBrain* Of(Scene& scene);  // the first active brain, or null
  VirtualCamera* liveCamera() const { return m_Live.get(); }
  // The highest-priority active camera right now (what becomes live at the next update).
  VirtualCamera* FindLive() const;
  bool isBlending() const { return m_BlendLeft > 0; }

  using Listener = std::function<void(VirtualCamera* live, VirtualCamera* previous)>;
  int AddLiveChangedListener(Listener fn);
  void RemoveLiveChangedListener(int id);

  // Moves the main camera over the live view now, without blending or damping (after a
  // level start).
  void SnapNow();
  // Runs one brain step with the given frame time (LateUpdate calls it).
  void Step(float dt);

  void LateUpdate() override;

 private:
  void NotifyChanged(VirtualCamera* live, VirtualCamera* previous);
  Ref<VirtualCamera> m_Live;
  Vec3 m_BlendFrom;
  float m_BlendLeft = 0;
  float m_BlendTotal = 0;
  Vec3 m_LastShake;
  std::vector<std::pair<int, Listener>> m_Listeners;
  int m_NextListener = 1;
};

// Makes camera shake: one impulse per call, spreading from the source's position.
class ImpulseSource : public Component {
 public:
  float amplitudeGain = 1;
  float frequencyGain = 1;
  float attackTime = 0.02f;
  float sustainTime = 0.1f;
  float decayTime = 0.45f;
  // Listeners farther away than this feel nothing; the effect falls off linearly.
  float impactRadius = 1000;
  Vec3 defaultVelocity{0, -1, 0};

  void GenerateImpulse() { GenerateImpulse(defaultVelocity); }
  void GenerateImpulse(Vec3 velocity);
  void GenerateImpulseAt(Vec3 position, Vec3 velocity);
};

// Feels impulses at its object's position; the brain adds the live camera's listener
// offset to the camera.
class ImpulseListener : public Component {
 public:
  float gain = 1;
  // Shake only in the view plane (side view): z stays put.
  bool use2D = true;

  Vec3 Offset() const;
};

// The scene's virtual cameras and live impulses (ServiceSlot::VCam).
class VCamSystem : public SceneService {
 public:
  static VCamSystem& Of(Scene& scene);
  static VCamSystem* Find(Scene& scene);  // null when nothing made one yet

  // Enabled cameras on active objects, in the order they were enabled.
  const std::vector<VirtualCamera*>& cameras() const { return m_Cameras; }
  void AddCamera(VirtualCamera* c);
  void RemoveCamera(VirtualCamera* c);
  uint64_t NextStamp() { return ++m_Stamp; }

  struct Impulse {
    Vec3 origin;
    Vec3 velocity;
    double start = 0;
    float attack = 0.02f, sustain = 0.1f, decay = 0.45f;
    float radius = 1000;
    float frequency = 1;
  };
  void Add(const Impulse& i);
  // Displacement felt at `position` at scene time `now`; 0 when nothing shakes.
  Vec3 SignalAt(Vec3 position, double now) const;
  size_t activeCount(double now) const;
  void EndOfFrame(Scene& scene) override;  // forgets finished impulses

  // World units of displacement per unit of impulse velocity at the envelope's peak.
  static constexpr float kDisplacementPerVelocity = 0.03f;

 private:
  std::vector<Impulse> m_Impulses;
  std::vector<VirtualCamera*> m_Cameras;
  uint64_t m_Stamp = 0;
};

}  // namespace bw
