// Private to the Bullet-backed 3D physics: the world, per-body state and conversions.
// Only physics3d*.cpp include this.
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/physics/internal/physics3d_world.h"
#include "platform/physics/physics3d.h"

namespace bw {

inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// Collision objects carry what they stand for in their user index.
enum : int { kObjCollider = 1, kObjBody = 2, kObjQuery = 3 };

// Frees a shape made by a collider's CreateShape (meshes own their triangle data).
void DeleteShape(void* shape);

struct Rigidbody3D::State {
  Physics3D::Impl* impl = nullptr;
  btRigidBody* body = nullptr;          // dynamic bodies only
  btCompoundShape* compound = nullptr;  // the solid colliders of a dynamic body
  bool direct = false;                  // the body uses its only part's shape itself
  std::vector<Collider3D*> colliders;   // every collider attached, any mode
  std::vector<Collider3D*> parts;       // compound children, by child index
  // Settings last pushed into Bullet, so edits made by code are noticed each step.
  bool appliedKinematic = false;
  int appliedConstraints = -1;
  float appliedMass = -1, appliedDrag = -1, appliedAngularDrag = -1;
  bool appliedGravity = true;
  bool hasMove = false, hasRotate = false;
  bool moving = false;  // a MovePosition / MoveRotation lands in the current step
  bool awakeBeforeStep = false;
  // The body's bounds as the step began, for the record of its move.
  bool boundsBeforeStep = false;
  btVector3 minBeforeStep, maxBeforeStep;
  Vec3 movePos;
  Quat moveRot;
  // Kinematic bodies: velocity measured from their motion over the last step.
  Vec3 kinVelocity, kinAngular;
  Vec3 lastPos;
  Quat lastRot;
  bool hasLast = false;
};

struct PairKey {
  uint64_t a, b;  // component sequence numbers, a < b
  bool operator<(const PairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
};

// What the closed-form tests need of a box.
struct QueryBox {
  btVector3 core;  // half extents without the rounding margin
  btScalar margin = 0;
  btTransform pose;
  btMatrix3x3 toLocal;  // the pose's basis, inverted
};

// One object a query may meet: the collider it stands for (null for a compound, whose
// children are resolved one by one), its bounds and, for a plain box, its shape.
struct QueryCandidate {
  btCollisionObject* object = nullptr;
  Collider3D* collider = nullptr;
  btVector3 aabbMin, aabbMax;
  bool isBox = false;
  QueryBox box;
};

struct Physics3D::Impl {
  explicit Impl(Physics3D& o, Scene& s);
  ~Impl();

  Physics3D& owner;
  Scene& scene;
  uint32_t changeBit = 0;
  uint64_t syncedSerial = ~uint64_t{0};  // Scene::changeSerial() at the last sync

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  StepWorld world{&dispatcher, &broadphase, &solver, &config};
  struct Filter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
  } filter;

  struct Links {
    std::vector<Collider3D*> colliders;
    Rigidbody3D* body = nullptr;
  };
  std::unordered_map<const Transform*, Links> links;
  std::vector<Rigidbody3D*> bodies;  // enabled bodies, in enable order
  std::vector<Rigidbody3D*> stepBodies;  // the step's copy of `bodies`
  bool stepping = false;
  int colliderCount = 0;

  struct PairState {
    Collider3D* a = nullptr;
    Collider3D* b = nullptr;
    bool trigger = false;
  };
  std::map<PairKey, PairState> pairs;  // touching after the last step
  // What the contact pass found touching this step, by pair, with the contacts seen from
  // the first collider; kept from step to step with their lists' room, as a step mostly
  // finds the pairs of the one before.
  struct Touch {
    PairKey key;
    Collider3D* a = nullptr;
    Collider3D* b = nullptr;
    bool trigger = false;
    std::vector<ContactPoint> contacts;
  };
  std::vector<Touch> touches;
  bool dispatching = false;  // a contact call that steps the world again gets lists of its own
  std::set<std::pair<const Collider3D*, const Collider3D*>> ignored;  // ordered pointers
  std::vector<Collider3D*> refreshScratch;  // colliders whose scale changed, rebuilt after a sync
  btCollisionObject queryObject;             // stand-in for the shape of overlap tests

  // Query versions (see Physics3D::QueryVersion): structural changes count for every
  // layer, moves only for the layer of what moved.
  // The solid counters leave out moves of triggers, which queries that ignore triggers
  // cannot see (the goals' animated spheres move every step).
  uint64_t worldVersion = 0;
  uint64_t layerVersion[32] = {};
  uint64_t layerVersionSum = 0;
  uint64_t solidLayerVersion[32] = {};
  uint64_t solidLayerVersionSum = 0;
  bool versionHitsTriggers = false;
  // What cannot be placed (something added, removed or reshaped, a layer switch, the
  // trigger setting) puts every kept answer out of date; moves are recorded with where
  // they happened (see RecordMove).
  void Changed() {
    ++worldVersion;
    Unplaced();
  }
  void ChangedLayer(int layer, bool trigger = false) {
    if (layer < 0 || layer >= 32) return;
    ++layerVersion[layer];
    ++layerVersionSum;
    if (trigger) return;
    ++solidLayerVersion[layer];
    ++solidLayerVersionSum;
  }
  uint64_t VersionOf(uint32_t mask, bool solidOnly = false) const;

  // The latest moves, each with the bounds the object left and took, so that an answer
  // kept for one place can be known to hold while whatever moved stayed clear of it (see
  // Physics3D::UnchangedAround): the goal's spheres and a platform far overhead move
  // every step, which the layer counters cannot tell from a move next to the character.
  struct MoveRecord {
    uint64_t serial = 0;  // changeSerial of its latest move
    const btCollisionObject* object = nullptr;
    int layer = -1;  // -1: seen on every layer
    bool trigger = false;
    btVector3 min, max;
  };
  static constexpr int kMoveRecords = 32;
  MoveRecord moves[kMoveRecords];
  int moveCount = 0;  // records kept; once full, the oldest is written over
  int moveNext = 0;
  uint64_t changeSerial = 0;    // counts every change of what queries see
  uint64_t unplacedSerial = 0;  // the latest change not recorded with its bounds
  uint64_t lostSerial = 0;      // the latest move whose record was written over
  void Unplaced() { unplacedSerial = ++changeSerial; }
  void RecordMove(const btCollisionObject* o, int layer, bool trigger, const btVector3& mn, const btVector3& mx);
  bool UnchangedAround(uint64_t stamp, const btVector3& lo, const btVector3& hi, uint32_t mask, bool solidOnly) const;
  // Whether a query with `q` leaves triggers out.
  bool IgnoresTriggers(QueryTriggerInteraction q) const {
    return q == QueryTriggerInteraction::Ignore || (q == QueryTriggerInteraction::UseGlobal && !scene.queriesHitTriggers);
  }
  static uint64_t LayerSum(const uint64_t (&versions)[32], uint64_t total, uint32_t mask);

  // The last start-overlap test of a cast, reused by a cast from the same pose (the two
  // side probes of a character share theirs).
  struct OverlapMemo {
    bool valid = false;
    int kind = 0;  // 1 sphere, 2 capsule
    float radius = 0, height = 0;
    btTransform pose;
    uint32_t mask = 0;
    QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal;
    uint64_t version = 0;
    std::vector<Collider3D*> found;
  } overlapMemo;
  // Broadphase walks keep their stacks: Bullet's own walks allocate one per call.
  btAlignedObjectArray<const btDbvtNode*> rayStack, aabbStack;
  // The objects around a recent query, found by one broadphase walk and reused by later
  // queries inside the same region while nothing they may see has been added, removed or
  // moved: the character asks a score of small queries around itself every step. A few
  // regions are kept, so queries from elsewhere do not evict the character's.
  struct NearbySet {
    bool valid = false;
    btVector3 min, max;
    uint64_t worldVersion = 0;
    uint64_t layerVersion[32] = {};
    uint64_t layerVersionSum = 0;
    uint64_t solidLayerVersion[32] = {};
    uint64_t solidLayerVersionSum = 0;
    uint64_t lastUse = 0;
    std::vector<QueryCandidate> objects;
  };
  NearbySet nearby[4];
  uint64_t nearbyClock = 0;

  // Colliders and bodies entering and leaving the world.
  void AddCollider(Collider3D* c);
  // `endPairs`: the collider leaves for good, so its trigger contacts end now.
  void RemoveCollider(Collider3D* c, bool endPairs);
  void PhysRemove(Collider3D* c);  // Bullet side only
  void Reattach(Collider3D* c);  // rebuilds its Bullet side, keeping its contacts
  void EnableBody(Rigidbody3D* rb);
  void DisableBody(Rigidbody3D* rb);
  void RebuildCompound(Rigidbody3D* rb);
  void ApplyBodySettings(Rigidbody3D* rb, bool force);
  Rigidbody3D* FindBody(const Collider3D* c) const;
  void EndPairsOf(Collider3D* c);
  void ApplyIgnores(Collider3D* c);
  void RefreshIgnore(btCollisionObject* oa, btCollisionObject* ob);
  void WakeAround(btCollisionObject* o);

  // Poses.
  btTransform ColliderWorld(const Collider3D* c) const;
  btTransform BodyWorld(const Rigidbody3D* rb) const;
  void SyncTransform(const Transform& t);
  void SyncCollider(Collider3D* c);

  // What a collision object (and child index) stands for.
  Collider3D* Resolve(const btCollisionObject* o, int childIndex) const;
  // The filter every query applies to a candidate collider.
  bool Accepts(const Collider3D* c, uint32_t mask, QueryTriggerInteraction q) const;

  void Step(float dt);
  void DispatchContacts();
};

}  // namespace bw
