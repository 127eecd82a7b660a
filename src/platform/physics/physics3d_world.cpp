// The dynamics world behind Physics3D: Bullet's step, walking only what can move.
#include "platform/physics/internal/physics3d_world.h"

#include <algorithm>
#include <new>

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

namespace bw {

// Bullet's island passes, over the world's movers instead of every object. Geometry at
// rest is left as the passes leave static objects (no island, no solver body), which
// StepWorld sets once when it is added.
class StepWorld::Islands : public btSimulationIslandManager {
 public:
  explicit Islands(StepWorld& world) : m_World(world) {}

  void updateActivationState(btCollisionWorld* colWorld, btDispatcher* dispatcher) override {
    int index = 0;
    for (btCollisionObject* o : m_World.Movers()) {
      if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
      o->setCompanionId(-1);
      o->setHitFraction(1);
    }
    initUnionFind(index);
    findUnions(dispatcher, colWorld);
  }

  void storeIslandActivationState(btCollisionWorld*) override {
    btUnionFind& islands = getUnionFind();
    int index = 0;
    for (btCollisionObject* o : m_World.Movers()) {
      if (!o->isStaticOrKinematicObject()) {
        o->setIslandTag(islands.find(index));
        // The island builder finds the object by its place in the world's array.
        islands.getElement(index).m_sz = o->getWorldArrayIndex();
        o->setCompanionId(-1);
        ++index;
      } else {
        o->setIslandTag(-1);
        o->setCompanionId(-2);
      }
    }
  }

 private:
  StepWorld& m_World;
};

StepWorld::StepWorld(btDispatcher* dispatcher, btDbvtBroadphase* broadphase, btConstraintSolver* solver,
                     btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), m_Broadphase(broadphase) {
  // Made and freed the way the base world makes and frees its own manager.
  m_islandManager->~btSimulationIslandManager();
  btAlignedFree(m_islandManager);
  void* mem = btAlignedAlloc(sizeof(Islands), 16);
  m_islandManager = new (mem) Islands(*this);
  m_ownsIslandManager = true;
}

void StepWorld::addCollisionObject(btCollisionObject* o, int group, int mask) {
  btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
  if (!IsPureStatic(o)) {
    m_Movers.push_back(o);  // the world appends it, so the order holds
    return;
  }
  // At rest, and as the step's island passes leave every static object.
  o->setActivationState(ISLAND_SLEEPING);
  o->setIslandTag(-1);
  o->setCompanionId(-2);
  o->setHitFraction(1);
}

void StepWorld::removeCollisionObject(btCollisionObject* o) {
  Forget(o);
  btDiscreteDynamicsWorld::removeCollisionObject(o);
}

void StepWorld::removeRigidBody(btRigidBody* b) {
  Forget(b);
  btDiscreteDynamicsWorld::removeRigidBody(b);
}

void StepWorld::Forget(btCollisionObject* o) {
  auto it = std::find(m_Movers.begin(), m_Movers.end(), o);
  if (it != m_Movers.end()) m_Movers.erase(it);
  // The world fills the hole with its last object, which may be a mover.
  m_MoversInOrder = false;
}

void StepWorld::Activate(btCollisionObject* o) {
  o->activate(true);
  if (o->getWorldArrayIndex() < 0 || !IsPureStatic(o)) return;
  if (std::find(m_Movers.begin(), m_Movers.end(), o) != m_Movers.end()) return;
  m_Movers.push_back(o);
  m_MoversInOrder = false;
}

const std::vector<btCollisionObject*>& StepWorld::Movers() {
  if (!m_MoversInOrder) {
    std::sort(m_Movers.begin(), m_Movers.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
      return a->getWorldArrayIndex() < b->getWorldArrayIndex();
    });
    m_MoversInOrder = true;
  }
  return m_Movers;
}

void StepWorld::updateAabbs() {
  if (getForceUpdateAllAabbs()) {
    btDiscreteDynamicsWorld::updateAabbs();
    return;
  }
  for (btCollisionObject* o : Movers())
    if (o->isActive()) updateSingleAabb(o);
}

void StepWorld::computeOverlappingPairs() {
  btDiscreteDynamicsWorld::computeOverlappingPairs();
  btDbvt& resting = m_Broadphase->m_sets[1];
  m_RestingLeaves = std::min(m_RestingLeaves, resting.m_leaves);
  if (resting.m_leaves - m_RestingLeaves >= kRebuildAfter) {
    resting.optimizeTopDown(8);  // the default hands groups of 128 to an O(n^3) pass
    m_RestingLeaves = resting.m_leaves;
  }
  // Bullet's own mending of the resting tree, which would walk it for steps to come.
  m_Broadphase->m_fixedleft = 0;
}

void StepWorld::saveKinematicState(btScalar timeStep) {
  for (btCollisionObject* o : Movers()) {
    btRigidBody* body = btRigidBody::upcast(o);
    if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
      body->saveKinematicState(timeStep);
  }
}

}  // namespace bw
