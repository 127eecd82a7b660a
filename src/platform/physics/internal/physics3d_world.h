// Private to the Bullet-backed 3D physics: the dynamics world Physics3D steps.
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletDynamicsCommon.h>

#include <vector>

namespace bw {

// Bullet's step walks every collision object of the world several times (bounds,
// kinematic state, the two island passes), although level geometry at rest has nothing to
// do in any of them. This world keeps the objects a step can change in a list of their
// own, in the world's order, and its step walks only those, so a scene costs the step what
// its moving parts cost, however much still geometry it holds. Geometry is at rest when it
// is purely static and asleep, which it is from the moment it is added until something
// wakes it through Activate(); its bounds are refreshed by whoever moves it
// (updateSingleAabb). What the step does is exactly what Bullet's own walks would do.
//
// The broadphase keeps what has come to rest in a tree of its own. Bullet adds objects to
// it one at a time, each where it lies nearest, which makes a level's worth of geometry
// arriving at once a deep chain, and then mends the whole tree a little every step for as
// many steps as the tree has leaves. Here the tree is rebuilt once after such an arrival
// and otherwise left alone: a level load costs one rebuild, and no step pays for geometry
// that did not change.
class StepWorld : public btDiscreteDynamicsWorld {
 public:
  StepWorld(btDispatcher* dispatcher, btDbvtBroadphase* broadphase, btConstraintSolver* solver,
            btCollisionConfiguration* config);

  void addCollisionObject(btCollisionObject* o, int group, int mask) override;
  void removeCollisionObject(btCollisionObject* o) override;
  void removeRigidBody(btRigidBody* b) override;
  void updateAabbs() override;
  void computeOverlappingPairs() override;
  // Objects arriving at rest in one step that bring a rebuild of the resting tree.
  static constexpr int kRebuildAfter = 32;

  // Wakes `o` (forced, like activate(true)); geometry at rest joins the step's walks.
  void Activate(btCollisionObject* o);
  // The objects the step walks, in the world's order.
  const std::vector<btCollisionObject*>& Movers();
  static bool IsPureStatic(const btCollisionObject* o) {
    const int f = o->getCollisionFlags();
    return (f & btCollisionObject::CF_STATIC_OBJECT) && !(f & btCollisionObject::CF_KINEMATIC_OBJECT);
  }

 protected:
  void saveKinematicState(btScalar timeStep) override;

 private:
  class Islands;
  void Forget(btCollisionObject* o);

  btDbvtBroadphase* m_Broadphase;
  int m_RestingLeaves = 0;  // leaves of the resting tree at its last rebuild, or fewer since
  std::vector<btCollisionObject*> m_Movers;
  bool m_MoversInOrder = true;  // removals move the world's last object into the hole
};

}  // namespace bw
