/*
 * Runs 2D physics for a scene by mirroring its enabled colliders and rigidbodies into a Box2D
 * world. Each component's m_Handle points at a record that owns its Box2D side, and Impl's maps
 * lead back from transforms to those components. Sync pushes changed transforms into the world
 * before queries and before the step. AfterFixedStep then sets gravity, syncs, steps, writes the
 * poses of awake dynamic bodies back to their objects and sends trigger enters and exits, in that
 * order. Fixtures carry their collider's address as user data, so query callbacks can apply layer,
 * trigger and enabled filters.
 */
#include "platform/physics/physics2d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include <box2d/box2d.h>

#include "platform/base/geometry2d.h"
#include "platform/base/log.h"
#include "platform/scene/execution_order.h"
#include "platform/scene/reflect.h"

namespace bw {

namespace {

// Ray length used when the caller passes a negative distance.
constexpr float kUnlimited = 1.0e6f;

b2Vec2 B2(Vec2 v) { return {v.x, v.y}; }
Vec2 V2(b2Vec2 v) { return {v.x, v.y}; }

// Angle of the object's local X axis projected onto the world X/Y plane, in radians.
float ZAngle(const Transform& t) {
  // Turning the X axis instead of reading an Euler angle gives one answer for any 3D rotation:
  // half a turn about Y yields (-1, 0, 0) and so pi. When the axis points straight along Z nothing
  // is left in the plane, and the angle is 0.
  Vec3 r = t.rotation() * Vec3::Right();
  if (!IsFinite(r) || (std::fabs(r.x) < 1e-9f && std::fabs(r.y) < 1e-9f)) return 0;
  return std::atan2(r.y, r.x);
}

// Box2D welds close points and rejects slivers; only hand it shapes it accepts.
bool UsablePolygon(const std::vector<b2Vec2>& v) {
  if (v.size() < 3 || v.size() > b2_maxPolygonVertices) return false;
  // Squared form of twice b2_linearSlop, as it is compared with squared distances. Any two corners
  // closer than that reject the polygon, neighbours or not.
  const float weld = 4.0f * b2_linearSlop * b2_linearSlop;
  for (size_t i = 0; i < v.size(); ++i)
    for (size_t k = i + 1; k < v.size(); ++k)
      if (b2DistanceSquared(v[i], v[k]) < weld) return false;
  // Twice the signed area, summed by cross products: a unit square gives 2 or -2 depending on its
  // winding. The absolute value below accepts both directions, and corners in a line sum to about
  // 0 and are refused.
  float area = 0;
  for (size_t i = 0; i < v.size(); ++i) area += b2Cross(v[i], v[(i + 1) % v.size()]);
  return std::fabs(area) * 0.5f > 1e-6f;
}

}  // namespace

// ---------------------------------------------------------------- Impl

struct ColliderRec2D {
  Collider2D* col = nullptr;
  b2Body* body = nullptr;  // own static body or the rigidbody's
  bool ownBody = false;
  Rigidbody2D* rb = nullptr;
  std::vector<b2Fixture*> fixtures;
  // Transform values the current fixtures were built with. SyncCollider compares against them to
  // tell a plain move from a change that needs new fixtures.
  Vec3 bakedScale;
  Quat bakedRot;
  // The body's angle at build time. Later turns are added to this value rather than to the last
  // synced angle, so rounding does not pile up.
  float bakedAngle = 0;
  Vec3 bakedLocalPos;  // relative to the rigidbody's object, when on a parent's body
};

// Owned by Impl::bodies and reached from the component through m_Handle; it lives from AddBody to
// RemoveBody.
struct BodyRec2D {
  Rigidbody2D* rb = nullptr;
  b2Body* body = nullptr;
};

// Keyed by creation order, not by address, so runs repeat exactly.
using PairKey = std::pair<uint64_t, uint64_t>;

struct Physics2D::Impl {
  Scene& scene;
  // This gravity is only a starting value: AfterFixedStep sets the owner's gravity before it
  // steps.
  b2World world{b2Vec2(0, -9.81f)};
  uint32_t changeBit = 0;
  // Iteration order of these pointer-keyed maps can differ between runs. Code that creates
  // fixtures from a walk over them first sorts by seq().
  std::unordered_map<Collider2D*, ColliderRec2D*> colliders;
  std::unordered_map<Rigidbody2D*, BodyRec2D*> bodies;
  std::unordered_map<const Transform*, std::vector<Collider2D*>> byTransform;
  std::unordered_map<const Transform*, Rigidbody2D*> bodyByTransform;
  // Overlapping trigger pairs (trigger first), with live references for the exits.
  struct PairState {
    Ref<Collider2D> a, b;
  };
  // Pairs already reported as entered. DetectTriggers compares this with what overlaps now to find
  // the enters and exits.
  std::map<PairKey, PairState> overlaps;
  // Exits of colliders that left the world between detections, held until the next DetectTriggers
  // sends them.
  std::vector<PairState> pendingExits;
  // Goes up whenever something that non-trigger queries see may have changed. It may rise without
  // a real change, so equal values are what carry meaning.
  uint64_t solidVersion = 0;

  explicit Impl(Scene& s) : scene(s) { changeBit = s.RegisterChangeConsumer(); }

  // The components are still dereferenced here, so they must outlive this object. Clearing their
  // handles makes later calls on them act as if disabled; the Box2D bodies go with `world`.
  ~Impl() {
    for (auto& [c, r] : colliders) {
      c->m_Handle = nullptr;
      delete r;
    }
    for (auto& [b, r] : bodies) {
      b->m_Handle = nullptr;
      delete r;
    }
  }

  void Index(Collider2D* c, bool add) {
    // Erasing before adding keeps a collider from being listed twice. An emptied list is dropped
    // because Watch counts the mere presence of a key as a reason to listen.
    auto& v = byTransform[&c->transform()];
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    if (add) v.push_back(c);
    if (v.empty()) byTransform.erase(&c->transform());
    Watch(c->transform());
  }
  // Only transforms with a body or a collider on them are worth hearing about when they move.
  void Watch(Transform& t) { t.SetWatchedBy(changeBit, byTransform.count(&t) || bodyByTransform.count(&t)); }

  // Walks from the collider's own object up through its parents and takes the first enabled body
  // that has a record. A disabled rigidbody is passed over, so one further up can still take the
  // collider.
  Rigidbody2D* FindBodyFor(Collider2D* c) {
    for (Transform* t = &c->transform(); t; t = t->parent())
      if (auto* rb = t->gameObject().GetComponent<Rigidbody2D>())
        if (rb->isActiveAndEnabled() && bodies.count(rb)) return rb;
    return nullptr;
  }

  // Leaves the record as if never built. Only a static body made for this collider is destroyed; a
  // rigidbody's body is shared and merely loses these fixtures. A record without a body is left
  // alone, which RemoveBody relies on.
  void DestroyFixtures(ColliderRec2D& r) {
    if (!r.body) return;
    for (b2Fixture* f : r.fixtures) r.body->DestroyFixture(f);
    r.fixtures.clear();
    if (r.ownBody) world.DestroyBody(r.body);
    r.body = nullptr;
    r.ownBody = false;
    r.rb = nullptr;
  }

  static bool HasSolid(const b2Body* b) {
    for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
      if (!f->IsSensor()) return true;
    return false;
  }
  static bool HasSolid(const std::vector<b2Fixture*>& fixtures) {
    return std::any_of(fixtures.begin(), fixtures.end(), [](const b2Fixture* f) { return !f->IsSensor(); });
  }

  void BuildFixtures(ColliderRec2D& r) {
    // A trigger rebuilt (a flower's reach as it swells) changes nothing a solid query sees.
    if (!r.col->isTrigger || HasSolid(r.fixtures)) ++solidVersion;
    // The test above must read the old fixtures before they go: a collider just switched from
    // solid to trigger still has solid ones, and their loss has to raise the version.
    DestroyFixtures(r);
    Collider2D* c = r.col;
    Transform& t = c->transform();
    // The owner is looked up afresh on every build, so rebuilding is also how a collider moves
    // from one body to another or to a static body of its own.
    r.rb = FindBodyFor(c);
    if (r.rb) {
      r.body = bodies[r.rb]->body;
      r.ownBody = false;
      r.bakedLocalPos = r.rb->transform().InverseTransformPoint(t.position());
    } else {
      b2BodyDef bd;
      bd.type = b2_staticBody;
      // With a broken position the body stays at the origin, and the pieces below are skipped, so
      // it carries no fixtures.
      if (IsFinite(t.position())) bd.position = B2(t.position().xy());
      bd.angle = ZAngle(t);
      bd.userData.pointer = 0;
      r.body = world.CreateBody(&bd);
      r.ownBody = true;
    }
    r.bakedScale = t.lossyScale();
    r.bakedRot = t.rotation();
    r.bakedAngle = r.body->GetAngle();
    const b2Transform xf = r.body->GetTransform();
    // Goes from local space through the full 3D transform to the world, then back into the body's
    // frame, which bakes in scale, tilt and mirroring. With the object and its own body at (5, 0),
    // scale 2 and offset (1, 0), the centre becomes world (7, 0) and body-local (2, 0).
    auto toBody = [&](Vec2 local) {
      Vec3 w = t.TransformPoint(Vec3(local + c->offset, 0));
      return b2MulT(xf, b2Vec2(w.x, w.y));
    };
    std::vector<Collider2D::ShapePiece> pieces;
    if (IsFinite(t.position()) && IsFinite(t.lossyScale())) c->BuildPieces(pieces);
    Vec3 s = t.lossyScale();
    // A circle cannot be stretched, so the larger of the two scales wins: a scale of (2, -3)
    // multiplies the radius by 3.
    float circleScale = std::max(std::fabs(s.x), std::fabs(s.y));
    for (auto& p : pieces) {
      b2FixtureDef fd;
      fd.isSensor = c->isTrigger;
      fd.density = c->density;
      fd.friction = c->friction;
      fd.restitution = c->bounciness;
      // The way back from a fixture to its collider in every query callback. It holds a raw
      // address, so fixtures must be gone before their collider is.
      fd.userData.pointer = reinterpret_cast<uintptr_t>(c);
      if (p.circle) {
        b2CircleShape cs;
        cs.m_p = toBody(p.center);
        cs.m_radius = std::fabs(p.radius) * circleScale;
        // Written as a negated comparison so that a NaN radius is skipped too.
        if (!(cs.m_radius > 1e-5f)) continue;
        // A pointer to a local is enough, since CreateFixture clones the shape.
        fd.shape = &cs;
        r.fixtures.push_back(r.body->CreateFixture(&fd));
      } else {
        std::vector<b2Vec2> v;
        for (Vec2 q : p.vertices) v.push_back(toBody(q));
        // A rejected piece is left out while the others are still built, so a collider can end up
        // with some or none of its fixtures.
        if (!UsablePolygon(v)) continue;
        b2PolygonShape ps;
        ps.Set(v.data(), static_cast<int32>(v.size()));
        fd.shape = &ps;
        r.fixtures.push_back(r.body->CreateFixture(&fd));
      }
    }
    if (r.rb) bodies[r.rb]->body->ResetMassData();
  }

  void AddCollider(Collider2D* c) {
    if (colliders.count(c)) return;
    auto* r = new ColliderRec2D();
    r->col = c;
    c->m_Handle = r;
    colliders[c] = r;
    Index(c, true);
    BuildFixtures(*r);
  }

  void RemoveCollider(Collider2D* c) {
    auto it = colliders.find(c);
    if (it == colliders.end()) return;
    // Has to come before DestroyFixtures, which empties the list this looks at.
    if (HasSolid(it->second->fixtures)) ++solidVersion;
    DestroyFixtures(*it->second);
    delete it->second;
    colliders.erase(it);
    c->m_Handle = nullptr;
    Index(c, false);
    // Touching pairs end now but are reported at the next detection. If the collider is enabled
    // again before then and still overlaps, listeners get the exit first and then a new enter, as
    // the pair is no longer known.
    for (auto p = overlaps.begin(); p != overlaps.end();) {
      if (p->first.first == c->seq() || p->first.second == c->seq()) {
        pendingExits.push_back(p->second);
        p = overlaps.erase(p);
      } else {
        ++p;
      }
    }
  }

  // Colliders that sit on `rb`'s body or should move onto / off it.
  void RehomeCollidersUnder(Transform& root) {
    // Gathered first and sorted by creation order, so fixtures are created in the same order on
    // each run whatever the map's order.
    std::vector<Collider2D*> list;
    for (auto& [c, r] : colliders)
      if (c->transform().IsChildOf(&root)) list.push_back(c);
    std::sort(list.begin(), list.end(), [](Collider2D* a, Collider2D* b) { return a->seq() < b->seq(); });
    for (Collider2D* c : list) BuildFixtures(*colliders[c]);
  }

  void AddBody(Rigidbody2D* rb) {
    if (bodies.count(rb)) return;
    Transform& t = rb->transform();
    b2BodyDef bd;
    bd.type = rb->bodyType == RigidbodyType2D::Dynamic     ? b2_dynamicBody
              : rb->bodyType == RigidbodyType2D::Kinematic ? b2_kinematicBody
                                                           : b2_staticBody;
    if (IsFinite(t.position())) bd.position = B2(t.position().xy());
    bd.angle = ZAngle(t);
    bd.gravityScale = rb->gravityScale;
    bd.linearDamping = rb->linearDrag;
    bd.angularDamping = rb->angularDrag;
    bd.fixedRotation = rb->freezeRotation;
    auto* r = new BodyRec2D();
    r->rb = rb;
    r->body = world.CreateBody(&bd);
    rb->m_Handle = r;
    // The body must be registered before RehomeCollidersUnder runs: FindBodyFor accepts only
    // bodies found in this map, and the colliders would otherwise stay on their static bodies.
    bodies[rb] = r;
    bodyByTransform[&t] = rb;
    Watch(t);
    RehomeCollidersUnder(t);
    // Comes after the colliders have moved in, because building their fixtures recomputes the mass
    // from density and the inertia needs their shapes.
    ApplyMass(*r);
  }

  void ApplyMass(BodyRec2D& r) {
    // Starts again from the density-based mass, then scales it to the component's mass. A mass of
    // 0 or less keeps the density-based result.
    r.body->ResetMassData();
    if (r.rb->mass > 0 && r.body->GetType() == b2_dynamicBody) {
      b2MassData md;
      r.body->GetMassData(&md);
      float oldMass = md.mass;
      // Box2D's inertia is about the body origin, so the centre's share is taken off, the rest
      // scaled by the mass ratio, and the share added back for the new mass. Mass 2, centre (1, 0)
      // and inertia 3 leave 1 about the centre; at mass 4 that becomes 2, plus 4, giving 6.
      md.I = oldMass > 0 ? (md.I - oldMass * b2Dot(md.center, md.center)) * (r.rb->mass / oldMass) +
                               r.rb->mass * b2Dot(md.center, md.center)
                         : md.I;
      md.mass = r.rb->mass;
      // Also turns NaN into 0.
      if (!(md.I > 0)) md.I = 0;
      r.body->SetMassData(&md);
    }
  }

  void RemoveBody(Rigidbody2D* rb) {
    auto it = bodies.find(rb);
    if (it == bodies.end()) return;
    BodyRec2D* r = it->second;
    // Colliders on this body go back to their own static bodies.
    std::vector<Collider2D*> moved;
    for (auto& [c, cr] : colliders)
      if (cr->rb == rb) {
        // Fixtures are taken off and the records cleared by hand, so that no record points into
        // the body destroyed below and BuildFixtures finds nothing left to tear down.
        for (b2Fixture* f : cr->fixtures) r->body->DestroyFixture(f);
        cr->fixtures.clear();
        cr->body = nullptr;
        cr->rb = nullptr;
        moved.push_back(c);
      }
    std::sort(moved.begin(), moved.end(), [](Collider2D* a, Collider2D* b) { return a->seq() < b->seq(); });
    world.DestroyBody(r->body);
    bodyByTransform.erase(&rb->transform());
    Watch(rb->transform());
    // Must happen before the rebuilds below, or FindBodyFor could hand the colliders the body that
    // was just destroyed. Each may instead land on an enabled body higher up.
    bodies.erase(it);
    rb->m_Handle = nullptr;
    delete r;
    for (Collider2D* c : moved) BuildFixtures(*colliders[c]);
  }

  void SyncCollider(ColliderRec2D& r) {
    Transform& t = r.col->transform();
    if (!IsFinite(t.position()) || !IsFinite(t.lossyScale())) return;  // never feed Box2D a broken pose
    if (r.rb) {
      // On a rigidbody: the body follows its own object; only a moved child rebuilds.
      Vec3 lp = r.rb->transform().InverseTransformPoint(t.position());
      // The limit applies to a squared distance, so a drift of up to 1e-6 units counts as
      // rounding. Positions are compared in the rigidbody's space, where a child carried along by
      // its parent stays put.
      if (&t != &r.rb->transform() && ((lp - r.bakedLocalPos).SqrMagnitude() > 1e-12f || t.lossyScale() != r.bakedScale))
        BuildFixtures(r);
      return;
    }
    // Scale is baked into the fixtures' points and radii, and a Box2D body pose has no scale to
    // express it with.
    if (t.lossyScale() != r.bakedScale) {
      BuildFixtures(r);
      return;
    }
    Quat q = t.rotation();
    // The turn since the build, in world space. A pure turn about Z leaves x and y at 0; anything
    // else changes the outline's projection and needs new fixtures.
    Quat d = q * r.bakedRot.Inverse();
    if (std::fabs(d.x) > 1e-6f || std::fabs(d.y) > 1e-6f) {
      BuildFixtures(r);  // turned out of the plane (e.g. mirrored about Y)
      return;
    }
    // Recovers the angle from the half-angle quaternion: for 90 degrees z and w are both about
    // 0.707, atan2 gives pi/4, and doubling gives pi/2.
    float dz = 2.0f * std::atan2(d.z, d.w);
    r.body->SetTransform(B2(t.position().xy()), r.bakedAngle + dz);
  }

  void SyncBody(BodyRec2D& r) {
    Transform& t = r.rb->transform();
    if (!IsFinite(t.position())) return;
    // Places the body directly and leaves its velocity alone. It is woken so that a sleeping body
    // reacts to its new surroundings.
    r.body->SetTransform(B2(t.position().xy()), ZAngle(t));
    r.body->SetAwake(true);
  }

  void Sync() {
    scene.ConsumeChanged(changeBit, [&](Transform& t) {
      if (!t.watchedBy(changeBit)) return;
      // A moved (or re-layered) transform changes what solid queries see when it carries
      // a solid collider or a body with one.
      if (auto it = bodyByTransform.find(&t); it != bodyByTransform.end()) {
        BodyRec2D& b = *bodies[it->second];
        // Counted before syncing and without measuring the move, so any reported change to a solid
        // body raises the version.
        if (HasSolid(b.body)) ++solidVersion;
        SyncBody(b);
      }
      if (auto it = byTransform.find(&t); it != byTransform.end()) {
        // Syncing rebuilds fixtures at most, which leaves this index alone.
        const std::vector<Collider2D*>& list = it->second;
        for (Collider2D* c : list)
          if (auto ci = colliders.find(c); ci != colliders.end()) {
            if (HasSolid(ci->second->fixtures)) ++solidVersion;
            SyncCollider(*ci->second);
          }
      }
    });
  }

  void WriteBack() {
    for (auto& [rb, r] : bodies) {
      // A sleeping body has not moved, so its object keeps the pose it has.
      if (r->body->GetType() != b2_dynamicBody || !r->body->IsAwake()) continue;
      Transform& t = rb->transform();
      b2Vec2 p = r->body->GetPosition();
      Vec3 old = t.position();
      Vec3 e = t.eulerAngles();
      // Box2D knows only x, y and one angle, so depth and the tilt about X and Y are carried over
      // from the object. The change bits are cleared afterwards because SyncBody would otherwise
      // wake the body after every step and it could never fall asleep.
      t.SetPositionAndRotation({p.x, p.y, old.z}, Quat::Euler(e.x, e.y, r->body->GetAngle() * kRad2Deg));
      // Our own write: nothing to push back into the world.
      t.ClearChangeBit(changeBit);
      for (Transform* ch : t.children()) ClearBitsBelow(*ch);
    }
  }
  void ClearBitsBelow(Transform& t) {
    // Children on the same body moved with it; their shapes are already right.
    t.ClearChangeBit(changeBit);
    for (Transform* ch : t.children()) ClearBitsBelow(*ch);
  }

  static bool Usable(const Collider2D* c) { return c && c->IsAlive() && c->isActiveAndEnabled(); }

  void DetectTriggers() {
    // Ordered by creation numbers, so events go out in the same order however the collider map is
    // walked.
    std::map<PairKey, std::pair<Collider2D*, Collider2D*>> now;
    for (auto& [c, r] : colliders) {
      if (!c->isTrigger || !Usable(c) || !r->body) continue;
      for (b2Fixture* f : r->fixtures) {
        for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
          // A coarse box that only picks candidates; b2TestOverlap below decides on the real
          // shapes.
          b2AABB box = f->GetAABB(child);
          struct Q : b2QueryCallback {
            b2Fixture* self;
            Collider2D* selfCol;
            Impl* impl;
            std::map<PairKey, std::pair<Collider2D*, Collider2D*>>* now;
            bool ReportFixture(b2Fixture* other) override {
              auto* oc = reinterpret_cast<Collider2D*>(other->GetUserData().pointer);
              if (!oc || oc == selfCol || !Usable(oc)) return true;
              // A trigger contact needs a rigidbody on one side, as level designers expect.
              auto si = impl->colliders.find(selfCol), oi = impl->colliders.find(oc);
              if (si == impl->colliders.end() || oi == impl->colliders.end()) return true;
              if (!si->second->rb && !oi->second->rb) return true;
              // Colliders sharing one body are parts of the same object and do not trigger each
              // other.
              if (si->second->body == oi->second->body) return true;
              // Puts the trigger first, and of two triggers the one created earlier, so a pair has
              // one key whichever side finds it. Triggers 5 and 9 give {5, 9} from both visits;
              // trigger 7 and solid 3 give {7, 3}.
              bool selfFirst = !oc->isTrigger || selfCol->seq() < oc->seq();
              PairKey key = selfFirst ? PairKey{selfCol->seq(), oc->seq()} : PairKey{oc->seq(), selfCol->seq()};
              // Colliders with several fixtures meet more than once; one overlapping pair of
              // fixtures is enough.
              if (now->count(key)) return true;
              if (b2TestOverlap(self->GetShape(), 0, other->GetShape(), 0, self->GetBody()->GetTransform(),
                                other->GetBody()->GetTransform()))
                (*now)[key] = selfFirst ? std::make_pair(selfCol, oc) : std::make_pair(oc, selfCol);
              return true;
            }
          } q;
          q.self = f;
          q.selfCol = c;
          q.impl = this;
          q.now = &now;
          world.QueryAABB(&q, box);
        }
      }
    }
    std::vector<PairState> enters, exits = std::move(pendingExits);
    // A moved-from vector has no promised contents, hence the clear. Handlers called below may
    // disable colliders, which queues new exits here for the next detection.
    pendingExits.clear();
    for (auto it = overlaps.begin(); it != overlaps.end();) {
      if (!now.count(it->first)) {
        exits.push_back(it->second);
        it = overlaps.erase(it);
      } else {
        ++it;
      }
    }
    for (const auto& [k, cols] : now)
      if (!overlaps.count(k)) {
        PairState ps{Ref<Collider2D>(cols.first), Ref<Collider2D>(cols.second)};
        overlaps[k] = ps;
        enters.push_back(ps);
      }
    // Handlers run only after the bookkeeping is done, over local lists, so one that removes a
    // collider cannot disturb a walk over `overlaps`. Exits go out before enters.
    for (auto& e : exits) Dispatch(e, false);
    for (auto& e : enters) Dispatch(e, true);
  }

  static void SendTo(Collider2D* self, Collider2D* other, bool enter) {
    if (!self || !other || !self->IsAlive() || !other->IsAlive()) return;
    // The collider's own object hears the event, and so does its rigidbody's object when that is a
    // different one.
    std::vector<GameObject*> targets{&self->gameObject()};
    if (Rigidbody2D* rb = self->attachedRigidbody())
      if (&rb->gameObject() != &self->gameObject()) targets.push_back(&rb->gameObject());
    for (GameObject* o : targets) {
      // References are copied first because a handler may add or destroy components. Each is
      // checked again just before its call, as is the other collider.
      std::vector<Ref<Component>> comps;
      for (auto& c : o->components()) comps.emplace_back(c.get());
      for (auto& c : comps) {
        if (!c || !c->isActiveAndEnabled() || !other->IsAlive()) continue;
        if (enter)
          c->OnTriggerEnter2D(other);
        else
          c->OnTriggerExit2D(other);
      }
    }
  }

  void Dispatch(const PairState& p, bool enter) {
    Collider2D* a = p.a.get();
    Collider2D* b = p.b.get();
    // A pair whose collider no longer exists is dropped without an event to either side.
    if (!a || !b) return;
    SendTo(a, b, enter);
    SendTo(b, a, enter);
  }

};

// ---------------------------------------------------------------- Physics2D

Transform* RaycastHit2D::transform() const {
  Collider2D* c = collider.get();
  return c ? &c->transform() : nullptr;
}
GameObject* RaycastHit2D::gameObject() const {
  Collider2D* c = collider.get();
  return c ? &c->gameObject() : nullptr;
}

Physics2D::Physics2D(Scene& scene) : m_Impl(new Impl(scene)) {}
Physics2D::~Physics2D() { delete m_Impl; }

// Creates the service on first use and hands ownership to the scene. Find never creates one, so
// the disable paths use it and cannot bring physics back while a scene is going away.
Physics2D& Physics2D::Of(Scene& scene) {
  if (auto* p = Find(scene)) return *p;
  auto* p = new Physics2D(scene);
  scene.SetService(ServiceSlot::Physics2D, std::unique_ptr<SceneService>(p));
  return *p;
}

Physics2D* Physics2D::Find(Scene& scene) { return static_cast<Physics2D*>(scene.service(ServiceSlot::Physics2D)); }

void Physics2D::SyncTransforms() { m_Impl->Sync(); }

uint64_t Physics2D::SolidVersion() {
  // Pending moves have to be counted first, or a caller would see an old number for a scene that
  // has already changed.
  m_Impl->Sync();
  return m_Impl->solidVersion;
}

void Physics2D::AfterFixedStep(Scene& scene) {
  m_Impl->world.SetGravity(B2(gravity));
  m_Impl->Sync();
  float dt = scene.time().fixedDeltaTime;
  if (dt > 0) {
    m_Impl->world.Step(dt, velocityIterations, positionIterations);
    // Bodies that the step may have moved (a kinematic one coasting, say).
    for (const auto& [rb, r] : m_Impl->bodies)
      if (const b2Body* b = r->body; b->GetType() != b2_staticBody && b->IsAwake() && Impl::HasSolid(b)) {
        // One rise covers the whole step, so the loop stops at the first awake solid body.
        ++m_Impl->solidVersion;
        break;
      }
  }
  // Poses are written back before triggers are sent, so handlers see objects where the step left
  // them. Both calls also run when the time step is 0.
  m_Impl->WriteBack();
  m_Impl->DetectTriggers();
}

RaycastHit2D Physics2D::Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) {
  return Raycast(origin, direction, distance, mask, m_Impl->scene.queriesHitTriggers);
}

RaycastHit2D Physics2D::Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask, bool hitTriggers) {
  RaycastHit2D best;
  Vec2 dir = direction.Normalized();
  if (dir == Vec2{} || !IsFinite(origin) || !std::isfinite(distance)) return best;
  // After this line only 0 can fail the next test, and a zero-length ray reports nothing, even
  // from inside a collider.
  if (distance < 0) distance = kUnlimited;
  if (distance <= 0) return best;
  m_Impl->Sync();
  if (queriesStartInColliders) {
    // A ray that starts inside a collider hits it at once (distance 0), as in most engines;
    // it also keeps the inner edges of a split-up polygon from reporting.
    for (Collider2D* c : OverlapPoint(origin, mask, hitTriggers)) {
      // Several colliders may contain the origin, and the overlap list has no fixed order; the one
      // created first wins.
      if (best.collider && best.collider->seq() < c->seq()) continue;
      best.collider = c;
      best.point = origin;
      // There is no surface to take a normal from, so it points back along the ray.
      best.normal = -dir;
      best.distance = 0;
      best.fraction = 0;
    }
    if (best) return best;
  }
  struct CB : b2RayCastCallback {
    LayerMask mask;
    bool triggers;
    Collider2D* col = nullptr;
    b2Vec2 point, normal;
    float fraction = 1;
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float fr) override {
      auto* c = reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
      // Returning -1 tells Box2D to ignore this fixture and carry on with the ray at its present
      // length.
      if (!c || !c->isActiveAndEnabled()) return -1;
      if (!mask.Contains(c->gameObject().layer())) return -1;
      if (f->IsSensor() && !triggers) return -1;
      col = c;
      point = p;
      normal = n;
      fraction = fr;
      return fr;  // clip to the closest so far
    }
  } cb;
  cb.mask = mask;
  cb.triggers = hitTriggers;
  b2Vec2 p1 = B2(origin), p2 = B2(origin + dir * distance);
  // Box2D needs a ray of some length, and rounding can remove it: 0.001 added to a coordinate of
  // 1000000 gives the same float.
  if (b2DistanceSquared(p1, p2) <= 0) return best;
  m_Impl->world.RayCast(&cb, p1, p2);
  if (!cb.col) return best;
  best.collider = cb.col;
  best.point = V2(cb.point);
  best.normal = V2(cb.normal);
  best.fraction = cb.fraction;
  // The fraction is along the tested segment: 0.25 of a ray of 8 units is 2 units.
  best.distance = cb.fraction * distance;
  return best;
}

std::vector<Collider2D*> Physics2D::OverlapPoint(Vec2 point, LayerMask mask, bool hitTriggers) {
  return OverlapCircle(point, 0, mask, hitTriggers);
}

std::vector<Collider2D*> Physics2D::OverlapCircle(Vec2 center, float radius, LayerMask mask, bool hitTriggers) {
  std::vector<Collider2D*> out;
  if (!IsFinite(center) || !std::isfinite(radius)) return out;
  // A negative radius acts as 0, which selects the exact point test below instead of the circle
  // probe.
  radius = std::max(radius, 0.0f);
  m_Impl->Sync();
  b2CircleShape probe;
  probe.m_radius = std::max(radius, 1e-5f);
  b2Transform px(B2(center), b2Rot(0));
  b2AABB box;
  // The small margin keeps the search box from shrinking to nothing for a point query.
  box.lowerBound = B2(center - Vec2{radius, radius} - Vec2{1e-4f, 1e-4f});
  box.upperBound = B2(center + Vec2{radius, radius} + Vec2{1e-4f, 1e-4f});
  struct Q : b2QueryCallback {
    std::vector<Collider2D*>* out;
    LayerMask mask;
    bool triggers;
    bool point;
    b2Vec2 center;
    b2CircleShape* probe;
    b2Transform px;
    bool ReportFixture(b2Fixture* f) override {
      auto* c = reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
      if (!c || !c->isActiveAndEnabled() || !mask.Contains(c->gameObject().layer())) return true;
      if (f->IsSensor() && !triggers) return true;
      // A collider made of several pieces is listed once. The check comes before the shape test
      // and so also spares the work.
      if (std::find(out->begin(), out->end(), c) != out->end()) return true;
      bool hit = point ? f->TestPoint(center)
                       : b2TestOverlap(f->GetShape(), 0, probe, 0, f->GetBody()->GetTransform(), px);
      if (hit) out->push_back(c);
      return true;
    }
  } q;
  q.out = &out;
  q.mask = mask;
  q.triggers = hitTriggers;
  q.point = radius <= 0;
  q.center = B2(center);
  q.probe = &probe;
  q.px = px;
  m_Impl->world.QueryAABB(&q, box);
  return out;
}

void Physics2D::CollectOutlines(LayerMask mask, Vec2 areaMin, Vec2 areaMax, std::vector<Outline2D>& out) {
  if (mask.value == 0) return;
  m_Impl->Sync();
  b2AABB box;
  box.lowerBound = B2(areaMin);
  box.upperBound = B2(areaMax);
  struct Q : b2QueryCallback {
    LayerMask mask;
    std::vector<Collider2D*> found;
    // Only bounding boxes are compared, so a collider near the area can be returned without its
    // shape reaching inside. Triggers are left out.
    bool ReportFixture(b2Fixture* f) override {
      auto* c = reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
      if (!c || f->IsSensor() || !c->isActiveAndEnabled() || !mask.Contains(c->gameObject().layer())) return true;
      if (std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
      return true;
    }
  } q;
  q.mask = mask;
  m_Impl->world.QueryAABB(&q, box);
  // Scene order, so the light map does not depend on the tree's internal order.
  std::sort(q.found.begin(), q.found.end(), [](Collider2D* a, Collider2D* b) { return a->seq() < b->seq(); });
  // Outlines are appended; what `out` already holds stays.
  for (Collider2D* c : q.found) c->GetWorldOutlines(out);
}

// ---------------------------------------------------------------- Collider2D

Rigidbody2D* Collider2D::attachedRigidbody() const {
  // The handle is null while the collider is disabled, so no body is reported then.
  auto* r = static_cast<ColliderRec2D*>(m_Handle);
  return r ? r->rb : nullptr;
}

bool Collider2D::OverlapPoint(Vec2 p) const {
  auto* r = static_cast<ColliderRec2D*>(m_Handle);
  if (!r) return false;
  // Syncing may replace the fixtures but keeps the same record, so `r` stays valid and its
  // fixtures are read only afterwards.
  if (auto* phys = Physics2D::Find(scene())) phys->SyncTransforms();
  for (b2Fixture* f : r->fixtures)
    if (f->TestPoint(B2(p))) return true;
  return false;
}

void Collider2D::GetBounds(Vec2& mn, Vec2& mx) const {
  // A disabled collider, or one without usable fixtures, reports a zero box at the origin.
  mn = mx = Vec2{};
  auto* r = static_cast<ColliderRec2D*>(m_Handle);
  if (!r || r->fixtures.empty()) return;
  if (auto* phys = Physics2D::Find(scene())) phys->SyncTransforms();
  bool first = true;
  for (b2Fixture* f : r->fixtures) {
    b2AABB box;
    f->GetShape()->ComputeAABB(&box, f->GetBody()->GetTransform(), 0);
    // The first box replaces the zeros. Merging with them would stretch a collider spanning 5 to 6
    // down to 0.
    if (first) {
      mn = V2(box.lowerBound);
      mx = V2(box.upperBound);
      first = false;
    } else {
      mn = {std::min(mn.x, box.lowerBound.x), std::min(mn.y, box.lowerBound.y)};
      mx = {std::max(mx.x, box.upperBound.x), std::max(mx.y, box.upperBound.y)};
    }
  }
}

void Collider2D::RefreshShape() {
  auto* r = static_cast<ColliderRec2D*>(m_Handle);
  if (!r) return;
  // Needed after edits to size, offset, points or trigger state, since Sync hears only about
  // transforms.
  if (auto* phys = Physics2D::Find(scene())) phys->impl()->BuildFixtures(*r);
}

void* Collider2D::box2dBody() const {
  auto* r = static_cast<ColliderRec2D*>(m_Handle);
  return r ? r->body : nullptr;
}

void Collider2D::Awake() {}
void Collider2D::OnEnable() { Physics2D::Of(scene()).impl()->AddCollider(this); }
void Collider2D::OnDisable() {
  if (auto* p = Physics2D::Find(scene())) p->impl()->RemoveCollider(this);
}
// Harmless after an earlier disable, as RemoveCollider returns when the collider is not
// registered.
void Collider2D::OnDestroy() { OnDisable(); }

static void TransformOutline(const Transform& t, Vec2 offset, const std::vector<Vec2>& local, Outline2D& out) {
  out.clear();
  out.reserve(local.size());
  // The offset is added in local space, so it scales and turns with the object, just as when the
  // fixtures are built.
  for (Vec2 p : local) out.push_back(t.TransformPoint(Vec3(p + offset, 0)).xy());
}

void BoxCollider2D::BuildPieces(std::vector<ShapePiece>& out) const {
  ShapePiece p;
  // Negative sizes count by magnitude: (2, -4) gives half extents (1, 2). The offset is left out
  // because BuildFixtures adds it to every piece.
  Vec2 h = {std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f};
  p.vertices = {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}};
  out.push_back(std::move(p));
}

void BoxCollider2D::GetWorldOutlines(std::vector<Outline2D>& out) const {
  Vec2 h = {std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f};
  out.emplace_back();
  TransformOutline(transform(), offset, {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}}, out.back());
}

void CircleCollider2D::BuildPieces(std::vector<ShapePiece>& out) const {
  ShapePiece p;
  p.circle = true;
  // Passed on unscaled; BuildFixtures takes the magnitude and applies the scale.
  p.radius = radius;
  out.push_back(std::move(p));
}

void CircleCollider2D::GetWorldOutlines(std::vector<Outline2D>& out) const {
  Vec3 s = transform().lossyScale();
  // Must follow the same rule as BuildFixtures, or the outline would not match the circle that
  // collides.
  float r = std::fabs(radius) * std::max(std::fabs(s.x), std::fabs(s.y));
  Vec2 c = transform().TransformPoint(Vec3(offset, 0)).xy();
  constexpr int kSegments = 20;
  out.emplace_back();
  auto& o = out.back();
  for (int i = 0; i < kSegments; ++i) {
    // Steps of 18 degrees starting on the X axis: i = 5 gives pi/2, the top of the circle. The
    // last point does not repeat the first.
    float a = 2.0f * kPi * static_cast<float>(i) / kSegments;
    o.push_back(c + Vec2{std::cos(a), std::sin(a)} * r);
  }
}

int PolygonCollider2D::pathCount() const { return 1 + static_cast<int>(paths.size()); }

std::vector<Vec2> PolygonCollider2D::GetPath(int index) const {
  // Index 0 is `points`, and index n is paths[n - 1]. An index outside the range gives an empty
  // path.
  if (index == 0) return points;
  if (index > 0 && index <= static_cast<int>(paths.size())) return paths[static_cast<size_t>(index - 1)];
  return {};
}

void PolygonCollider2D::SetPath(int index, const std::vector<Vec2>& path) {
  if (index < 0) return;
  if (index == 0) {
    points = path;
    return;
  }
  // Gaps are filled with empty paths: setting index 3 on a collider with no extra paths leaves 1
  // and 2 empty. Only the points are stored here; the fixtures stay as they are until they are
  // rebuilt.
  if (static_cast<size_t>(index) > paths.size()) paths.resize(static_cast<size_t>(index));
  paths[static_cast<size_t>(index - 1)] = path;
}

void PolygonCollider2D::BuildPieces(std::vector<ShapePiece>& out) const {
  for (int i = 0; i < pathCount(); ++i) {
    std::vector<Vec2> tris;
    // Box2D polygons are convex and limited in corners, so each path is cut into triangles. Paths
    // are filled one by one, so a path inside another does not cut a hole.
    geom2d::Triangulate(GetPath(i), tris);
    // Adding to k rather than subtracting from size() keeps an empty, unsigned list from wrapping
    // around.
    for (size_t k = 0; k + 2 < tris.size(); k += 3) {
      ShapePiece p;
      p.vertices = {tris[k], tris[k + 1], tris[k + 2]};
      out.push_back(std::move(p));
    }
  }
}

void PolygonCollider2D::GetWorldOutlines(std::vector<Outline2D>& out) const {
  for (int i = 0; i < pathCount(); ++i) {
    auto path = GetPath(i);
    // The path is passed on whole, so the inner edges of its triangles never show. Fewer than
    // three points enclose nothing.
    if (path.size() < 3) continue;
    out.emplace_back();
    TransformOutline(transform(), offset, path, out.back());
  }
}

// ---------------------------------------------------------------- Rigidbody2D

static b2Body* BodyOf(const Rigidbody2D* rb) {
  // Null while the component is disabled: setters then do nothing, and getters return zero or fall
  // back to the object's position.
  auto* r = static_cast<BodyRec2D*>(rb->m_Handle);
  return r ? r->body : nullptr;
}

Vec2 Rigidbody2D::velocity() const {
  b2Body* b = BodyOf(this);
  return b ? V2(b->GetLinearVelocity()) : Vec2{};
}
void Rigidbody2D::SetVelocity(Vec2 v) {
  if (b2Body* b = BodyOf(this); b && IsFinite(v)) b->SetLinearVelocity(B2(v));
}
float Rigidbody2D::angularVelocity() const {
  b2Body* b = BodyOf(this);
  // Box2D works in radians per second and the component in degrees: pi reads as 180.
  return b ? b->GetAngularVelocity() * kRad2Deg : 0;
}
void Rigidbody2D::SetAngularVelocity(float d) {
  if (b2Body* b = BodyOf(this); b && std::isfinite(d)) b->SetAngularVelocity(d * kDeg2Rad);
}
Vec2 Rigidbody2D::centerOfMass() const {
  b2Body* b = BodyOf(this);
  return b ? V2(b->GetLocalCenter()) : Vec2{};
}
void Rigidbody2D::SetCenterOfMass(Vec2 local) {
  b2Body* b = BodyOf(this);
  if (!b || !IsFinite(local)) return;
  b2MassData m;
  b->GetMassData(&m);
  // b2MassData's inertia is about the body origin: move it to the new centre.
  const float about = m.I - m.mass * b2Dot(m.center, m.center);
  // Only the share that depends on the centre changes. With mass 2 and inertia 1 about the centre,
  // moving the centre to (0, 3) gives 1 + 2 * 9 = 19.
  m.center = B2(local);
  m.I = about + m.mass * b2Dot(m.center, m.center);
  b->SetMassData(&m);
}
Vec2 Rigidbody2D::worldCenterOfMass() const {
  b2Body* b = BodyOf(this);
  if (!b) return transform().position().xy();
  // The body may lag behind an object moved since the last sync, so pending moves go in first.
  if (auto* p = Physics2D::Find(scene())) p->SyncTransforms();
  return V2(b->GetWorldCenter());
}
Vec2 Rigidbody2D::position() const {
  b2Body* b = BodyOf(this);
  return b ? V2(b->GetPosition()) : transform().position().xy();
}
void Rigidbody2D::MovePosition(Vec2 p) {
  b2Body* b = BodyOf(this);
  if (!b || !IsFinite(p)) return;
  if (b->GetType() == b2_kinematicBody) {
    // Reach the target over the next step, so contacts see the motion.
    float dt = scene().time().fixedDeltaTime;
    // Velocity is the remaining distance over one step: 0.5 units at a step of 0.02 seconds gives
    // 25 units per second.
    if (dt > 0) b->SetLinearVelocity(B2((p - V2(b->GetPosition())) / dt));
    return;
  }
  // Other body types jump at once. Body and object are both set, so reads agree before the next
  // sync, and the object keeps its depth.
  b->SetTransform(B2(p), b->GetAngle());
  Vec3 old = transform().position();
  transform().SetPosition({p.x, p.y, old.z});
}
void Rigidbody2D::AddForce(Vec2 f) {
  // The force acts during the next step, while AddImpulse changes the velocity at once. Passing
  // true wakes a sleeping body, which would otherwise ignore either.
  if (b2Body* b = BodyOf(this); b && IsFinite(f)) b->ApplyForceToCenter(B2(f), true);
}
void Rigidbody2D::AddImpulse(Vec2 j) {
  if (b2Body* b = BodyOf(this); b && IsFinite(j)) b->ApplyLinearImpulseToCenter(B2(j), true);
}

void Rigidbody2D::Awake() {}
void Rigidbody2D::OnEnable() { Physics2D::Of(scene()).impl()->AddBody(this); }
void Rigidbody2D::OnDisable() {
  if (auto* p = Physics2D::Find(scene())) p->impl()->RemoveBody(this);
}
void Rigidbody2D::OnDestroy() { OnDisable(); }

// ---------------------------------------------------------------- declarations

BW_COMPONENT(BoxCollider2D, order::Default) {
  BW_FIELDS(t, offset, isTrigger, density, friction, bounciness);
  t.Field("size", &BoxCollider2D::size).Positive();
}

BW_COMPONENT(CircleCollider2D, order::Default) {
  BW_FIELDS(t, offset, isTrigger, density, friction, bounciness);
  t.Field("radius", &CircleCollider2D::radius).Positive();
}

BW_COMPONENT(PolygonCollider2D, order::Default) {
  BW_FIELDS(t, offset, isTrigger, density, friction, bounciness, points, paths);
}

BW_COMPONENT(Rigidbody2D, order::Default) {
  // The numbers stand for the values of RigidbodyType2D, so a change to the order of that enum has
  // to be repeated here.
  t.Enum("bodyType", &Rigidbody2D::bodyType, {{"Dynamic", 0}, {"Kinematic", 1}, {"Static", 2}});
  BW_FIELDS(t, mass, gravityScale, linearDrag, angularDrag, freezeRotation);
}

}  // namespace bw
