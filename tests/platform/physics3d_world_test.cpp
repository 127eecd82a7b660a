// The world Physics3D steps: it walks only what can move, steps exactly like Bullet's own
// world, and keeps the tree of resting geometry shallow however it arrives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/physics/internal/physics3d_internal.h"
#include "platform/physics/physics3d.h"
#include "platform/scene/core.h"

namespace bw {
namespace {

// One Bullet world with its parts, either ours or Bullet's own.
struct Rig {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  StepWorld* ours = nullptr;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  explicit Rig(bool stepWorld) {
    if (stepWorld) {
      ours = new StepWorld(&dispatcher, &broadphase, &solver, &config);
      world.reset(ours);
    } else {
      world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
    }
    world->setGravity({0, -9.81f, 0});
    world->setForceUpdateAllAabbs(false);  // as Physics3D runs it
  }
  ~Rig() {
    for (int i = world->getNumCollisionObjects() - 1; i >= 0; --i)
      world->removeCollisionObject(world->getCollisionObjectArray()[i]);
  }
  btBoxShape* Shape(btVector3 half) {
    shapes.push_back(std::make_unique<btBoxShape>(half));
    return static_cast<btBoxShape*>(shapes.back().get());
  }
  // Level geometry, added the way Physics3D adds it (asleep from the start on Bullet's side).
  btCollisionObject* Static(btVector3 at, btVector3 half) {
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(Shape(half));
    o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    world->addCollisionObject(o.get(), -1, -1);
    o->setActivationState(ISLAND_SLEEPING);
    objects.push_back(std::move(o));
    return objects.back().get();
  }
  btRigidBody* Dynamic(btVector3 at, btVector3 half, float mass = 1) {
    btBoxShape* s = Shape(half);
    btVector3 inertia;
    s->calculateLocalInertia(mass, inertia);
    auto b = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, s, inertia));
    b->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    world->addRigidBody(b.get(), -1, -1);
    objects.push_back(std::move(b));
    return static_cast<btRigidBody*>(objects.back().get());
  }
  btRigidBody* Kinematic(btVector3 at, btVector3 half) {
    auto b = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, Shape(half)));
    b->setCollisionFlags((b->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                         btCollisionObject::CF_KINEMATIC_OBJECT);
    b->setActivationState(DISABLE_DEACTIVATION);
    b->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    world->addRigidBody(b.get(), -1, -1);
    objects.push_back(std::move(b));
    return static_cast<btRigidBody*>(objects.back().get());
  }
  void Remove(btCollisionObject* o) { world->removeCollisionObject(o); }
  void Wake(btCollisionObject* o) {
    if (ours)
      ours->Activate(o);
    else
      o->activate(true);
  }
};

bool SameBits(const btTransform& a, const btTransform& b) {
  return std::memcmp(&a, &b, sizeof(btTransform)) == 0;
}

// The same play in both worlds: crates dropped on a floor among resting blocks, a
// kinematic pusher, blocks and crates leaving (which reorders the world's array), a block
// arriving later and a block woken; every crate must be where Bullet's own world puts it,
// to the bit, at every step.
TEST(StepWorldTest, StepsExactlyLikeBulletsOwnWorld) {
  Rig ours(true), theirs(false);
  struct Play {
    std::vector<btCollisionObject*> blocks;
    std::vector<btRigidBody*> crates;
    btRigidBody* pusher = nullptr;
  };
  auto build = [](Rig& r) {
    Play p;
    r.Static({0, -1, 0}, {40, 1, 2});
    for (int i = 0; i < 12; ++i) p.blocks.push_back(r.Static({-12.0f + 2.2f * i, 0.25f, 0}, {0.5f, 0.25f, 0.5f}));
    for (int i = 0; i < 6; ++i) p.crates.push_back(r.Dynamic({-11.5f + 4.1f * i, 2.0f + 0.7f * i, 0.1f * i}, {0.4f, 0.4f, 0.4f}));
    p.pusher = r.Kinematic({-16, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
    return p;
  };
  Play a = build(ours), b = build(theirs);
  for (int step = 0; step < 240; ++step) {
    for (auto [r, p] : {std::pair{&ours, &a}, std::pair{&theirs, &b}}) {
      btTransform t = p->pusher->getWorldTransform();
      t.setOrigin(t.getOrigin() + btVector3(0.06f, 0, 0));
      p->pusher->setWorldTransform(t);
      if (step == 30) r->Remove(p->blocks[3]);
      if (step == 45) r->Remove(p->crates[1]);
      if (step == 60) r->Static({6, 0.75f, 0}, {0.5f, 0.25f, 0.5f});
      if (step == 75) r->Wake(p->blocks[7]);
      if (step == 90) r->Remove(p->blocks[0]);
      r->world->stepSimulation(0.02f, 0, 0.02f);
      // The resting tree is kept differently on purpose (too few blocks here for a rebuild,
      // see below); Bullet's world is left without its mending of it too, so both trees match.
      r->broadphase.m_fixedleft = 0;
    }
    for (size_t i = 0; i < a.crates.size(); ++i) {
      if (i == 1 && step >= 45) continue;
      ASSERT_TRUE(SameBits(a.crates[i]->getWorldTransform(), b.crates[i]->getWorldTransform()))
          << "crate " << i << " at step " << step;
      ASSERT_EQ(a.crates[i]->getActivationState(), b.crates[i]->getActivationState()) << "crate " << i << " at step " << step;
    }
  }
  // The play did something: crates fell and the pusher shoved one along.
  int moved = 0;
  for (size_t i = 0; i < a.crates.size(); ++i)
    if (i != 1 && a.crates[i]->getWorldTransform().getOrigin().y() < 1.5f) ++moved;
  EXPECT_GE(moved, 4);
}

// Only what can move is walked, in the world's order, however removals reorder the world.
TEST(StepWorldTest, WalksOnlyWhatCanMoveInTheWorldsOrder) {
  Rig r(true);
  std::vector<btCollisionObject*> blocks;
  for (int i = 0; i < 50; ++i) blocks.push_back(r.Static({static_cast<float>(i), 0, 0}, {0.4f, 0.4f, 0.4f}));
  btRigidBody* crate = r.Dynamic({0, 3, 0}, {0.4f, 0.4f, 0.4f});
  btRigidBody* pusher = r.Kinematic({5, 3, 0}, {0.4f, 0.4f, 0.4f});
  btRigidBody* other = r.Dynamic({9, 3, 0}, {0.4f, 0.4f, 0.4f});
  auto inOrder = [&] {
    const auto& m = r.ours->Movers();
    for (size_t i = 1; i < m.size(); ++i)
      if (m[i - 1]->getWorldArrayIndex() >= m[i]->getWorldArrayIndex()) return false;
    return true;
  };
  EXPECT_EQ(r.ours->Movers(), (std::vector<btCollisionObject*>{crate, pusher, other}));
  // Resting geometry looks as the step's island passes leave static objects.
  EXPECT_EQ(blocks[10]->getIslandTag(), -1);
  EXPECT_EQ(blocks[10]->getCompanionId(), -2);
  EXPECT_EQ(blocks[10]->getActivationState(), ISLAND_SLEEPING);

  r.Remove(blocks[0]);  // the world moves its last object (other) into the hole
  EXPECT_TRUE(inOrder());
  EXPECT_EQ(r.ours->Movers().front(), other);
  r.Remove(pusher);
  EXPECT_EQ(r.ours->Movers(), (std::vector<btCollisionObject*>{other, crate}));
  r.Wake(blocks[20]);
  r.Wake(blocks[20]);  // once is enough
  ASSERT_EQ(r.ours->Movers().size(), 3u);
  EXPECT_TRUE(inOrder());
  EXPECT_TRUE(blocks[20]->isActive());
  r.world->stepSimulation(0.02f, 0, 0.02f);
  EXPECT_EQ(blocks[20]->getIslandTag(), -1);
  EXPECT_EQ(blocks[20]->getCompanionId(), -2);
}

int Depth(const btDbvtNode* n) {
  if (!n) return 0;
  if (n->isleaf()) return 1;
  return 1 + std::max(Depth(n->childs[0]), Depth(n->childs[1]));
}

// A level's worth of geometry arriving in a row comes to rest in a shallow tree (Bullet
// alone leaves a chain as deep as the row), also when it arrives a little at a time, and
// every block is still found.
TEST(StepWorldTest, GeometryArrivingInARowRestsInAShallowTree) {
  struct Case {
    int count, perStep;
  } cases[] = {{600, 600}, {3000, 3000}, {400, 20}};
  for (const Case& c : cases) {
    Rig r(true);
    r.Dynamic({-10, 5, 0}, {0.4f, 0.4f, 0.4f});
    std::vector<btCollisionObject*> blocks;
    while (static_cast<int>(blocks.size()) < c.count) {
      for (int k = 0; k < c.perStep; ++k) blocks.push_back(r.Static({2.0f * static_cast<float>(blocks.size()), 0, 0}, {0.5f, 0.5f, 0.5f}));
      r.world->stepSimulation(0.02f, 0, 0.02f);
    }
    for (int s = 0; s < 4; ++s) r.world->stepSimulation(0.02f, 0, 0.02f);
    const btDbvt& resting = r.broadphase.m_sets[1];
    ASSERT_EQ(resting.m_leaves, c.count);
    const int bound = 2 * static_cast<int>(std::ceil(std::log2(c.count))) + StepWorld::kRebuildAfter;
    EXPECT_LE(Depth(resting.m_root), bound) << c.count << " blocks, " << c.perStep << " a step";
    for (int i : {0, c.count / 3, c.count - 1}) {
      btVector3 from(2.0f * i, 5, 0), to(2.0f * i, -5, 0);
      btCollisionWorld::ClosestRayResultCallback hit(from, to);
      r.world->rayTest(from, to, hit);
      EXPECT_EQ(hit.m_collisionObject, blocks[static_cast<size_t>(i)]) << c.count << " blocks, block " << i;
    }
  }
}

// Through Physics3D: inactive geometry stays out of the world, active geometry stays out of
// the step's walks, and a crate still lands on it.
TEST(StepWorldTest, SceneGeometryStaysOutOfTheStep) {
  Scene scene;
  Physics3D& phys = Physics3D::Of(scene);
  GameObject* idle = scene.CreateObject("Idle level");
  idle->SetActive(false);
  for (int i = 0; i < 300; ++i) {
    GameObject* o = scene.CreateObject("Block", i % 2 ? &idle->transform() : nullptr);
    o->transform().SetPosition({static_cast<float>(i) * 1.5f, 0, 0});
    o->AddComponent<BoxCollider>();
  }
  GameObject* crate = scene.CreateObject("Crate");
  crate->transform().SetPosition({3, 4, 0});
  crate->AddComponent<BoxCollider>()->size = {0.8f, 0.8f, 0.8f};
  crate->AddComponent<Rigidbody3D>();
  EXPECT_EQ(phys.colliderCount(), 151);
  EXPECT_EQ(phys.impl()->world.Movers().size(), 1u);
  for (int i = 0; i < 150; ++i) scene.RunFrame(1.0f / 60.0f);
  // Resting on the block under it: block top at 0.5, crate half size 0.4.
  EXPECT_NEAR(crate->transform().position().y, 0.9f, 0.05f);
  idle->SetActive(true);
  EXPECT_EQ(phys.colliderCount(), 301);
  EXPECT_EQ(phys.impl()->world.Movers().size(), 1u);
}

}  // namespace
}  // namespace bw
