#include "engine/physics/capsule_box.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Core segment and core box closer than this: Bullet's penetration test decides the normal.
constexpr float kDeep = 1e-3f;

// The point of the box of half extents h nearest to p (p itself when inside).
btVector3 ClampToBox(const btVector3& p, const btVector3& h) {
  return btVector3(std::clamp(p.x(), -h.x(), h.x()), std::clamp(p.y(), -h.y(), h.y()),
                   std::clamp(p.z(), -h.z(), h.z()));
}
}  // namespace

CapsuleBoxAlgorithm::CapsuleBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                         const btCollisionObjectWrapper* body0,
                                         const btCollisionObjectWrapper* body1, bool swapped)
    : btActivatingCollisionAlgorithm(ci, body0, body1), swapped_(swapped) {}

CapsuleBoxAlgorithm::~CapsuleBoxAlgorithm() {
  if (manifold_) m_dispatcher->releaseManifold(manifold_);
}

float CapsuleBoxAlgorithm::ClosestPoints(const btVector3& a, const btVector3& b, const btVector3& h,
                                         btVector3& on_segment, btVector3& on_box) {
  const btVector3 d = b - a;
  // The places along the segment (0..1) where it crosses a face plane, in order.
  float cuts[8];
  int n = 0;
  cuts[n++] = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.0f) continue;
    for (const float side : {-h[i], h[i]}) {
      const float t = (side - a[i]) / d[i];
      if (!(t > 0.0f && t < 1.0f)) continue;
      int k = n++;  // kept in order as they come (at most six)
      for (; cuts[k - 1] > t; --k) cuts[k] = cuts[k - 1];
      cuts[k] = t;
    }
  }
  cuts[n++] = 1.0f;

  auto dist2_at = [&](float t) {
    const btVector3 p = a + d * t;
    return (p - ClampToBox(p, h)).length2();
  };
  // Between two cuts each coordinate stays below, inside or above the box, so the squared
  // distance is a quadratic in t: each piece's lowest point, kept within the piece. A piece where
  // it stays the same (the segment parallel to a face, an edge) is flat.
  float from[7], to[7], best_t[7], best_d2[7];
  bool flat[7];
  int pieces = 0, best = -1;
  for (int k = 0; k + 1 < n; ++k) {
    const float t0 = cuts[k], t1 = cuts[k + 1];
    if (k > 0 && t1 <= t0) continue;
    const float mid = 0.5f * (t0 + t1);
    float num = 0.0f, den = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const float x = a[i] + mid * d[i];
      if (x > h[i] || x < -h[i]) {
        const float side = x > h[i] ? h[i] : -h[i];
        num += (a[i] - side) * d[i];
        den += d[i] * d[i];
      }
    }
    const int j = pieces++;
    from[j] = t0;
    to[j] = t1;
    flat[j] = !(den > 0.0f);
    best_t[j] = flat[j] ? mid : std::clamp(-num / den, t0, t1);
    best_d2[j] = dist2_at(best_t[j]);
    if (best < 0 || best_d2[j] < best_d2[best]) best = j;
  }
  // Where the segment lies parallel to the box, its closest points make a line: the middle of
  // the line (the flat pieces at the lowest distance, which lie side by side) is taken, which is
  // where Bullet's general test lands too, more or less.
  float lo = 2.0f, hi = -1.0f;
  const float level = best_d2[best] * (1.0f + 1e-5f) + 1e-12f;
  for (int j = 0; j < pieces; ++j)
    if (flat[j] && best_d2[j] <= level) {
      lo = std::min(lo, from[j]);
      hi = std::max(hi, to[j]);
    }
  const float t = hi >= lo ? 0.5f * (lo + hi) : best_t[best];
  on_segment = a + d * t;
  on_box = ClampToBox(on_segment, h);
  return (on_segment - on_box).length2();
}

void CapsuleBoxAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                           const btCollisionObjectWrapper* body1,
                                           const btDispatcherInfo& info, btManifoldResult* result) {
  if (!manifold_) {
    manifold_ =
        m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject());
  }
  result->setPersistentManifold(manifold_);

  const btCollisionObjectWrapper* cw = swapped_ ? body1 : body0;
  const btCollisionObjectWrapper* bw = swapped_ ? body0 : body1;
  const auto* capsule = static_cast<const btCapsuleShape*>(cw->getCollisionShape());
  const auto* box = static_cast<const btBoxShape*>(bw->getCollisionShape());
  const btTransform& tc = cw->getWorldTransform();
  const btTransform& tb = bw->getWorldTransform();
  const btScalar mc = capsule->getMargin(), mb = box->getMargin();
  const btScalar reach =
      mc + mb + manifold_->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold;
  const btVector3& h = box->getHalfExtentsWithoutMargin();

  // The core segment in the box's frame, from a to b.
  const btVector3 centre = tb.invXform(tc.getOrigin());
  const btVector3 half =
      (tc.getBasis().getColumn(capsule->getUpAxis()) * capsule->getHalfHeight()) * tb.getBasis();
  const btVector3 a = centre + half, b = centre - half;
  const btScalar reach2 = reach * reach;
  // A capsule lying along a face (both ends within reach) touches it along a line: it gets a
  // point at each end, and the closest point between them too where that is deeper (over an
  // edge), so a lying limb rests on its whole length as a plank on a floor does.
  const bool lying =
      (a - ClampToBox(a, h)).length2() < reach2 && (b - ClampToBox(b, h)).length2() < reach2;
  // Bullet's own test where this one would not land where it lands:
  // - a box thinner than its margin has no core box;
  // - a core segment reaching into the core box (sunk deeper than the radius) needs a
  //   penetration test.
  //   A trigger needs no depth, only the overlap: a core segment inside a trigger's core box (a
  //   ragdoll's limb flying through a crowd's wide waking box) is touching, measured from the
  //   nearest face (Bullet's penetration test costs a heap of ragdolls a sixth of its step).
  bool bullets = h.x() < 0.0f || h.y() < 0.0f || h.z() < 0.0f;
  btVector3 p, q;
  float dist2 = 0.0f;
  bool inside = false;
  if (!bullets) {
    dist2 = ClosestPoints(a, b, h, p, q);
    inside = dist2 < kDeep * kDeep;
    bullets = inside && cw->getCollisionObject()->hasContactResponse() &&
              bw->getCollisionObject()->hasContactResponse();
  }
  // A point s of the segment against the point `at` of the core box nearest to it, `core` apart
  // (box frame).
  auto add = [&](const btVector3& s, const btVector3& at, btScalar core) {
    const btVector3 normal = tb.getBasis() * ((s - at) / core);  // from the box to the capsule
    const btScalar distance = core - mc - mb;
    if (!swapped_)
      result->addContactPoint(normal, tb(at) + normal * mb, distance);
    else
      result->addContactPoint(-normal, tb(s) - normal * mc, distance);
  };

  if (bullets) {
    // With the reach Bullet's general algorithm gives its test.
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector gjk(static_cast<const btConvexShape*>(body0->getCollisionShape()),
                          static_cast<const btConvexShape*>(body1->getCollisionShape()), &simplex,
                          &epa);
    btGjkPairDetector::ClosestPointInput input;
    input.m_maximumDistanceSquared = reach2;
    input.m_transformA = body0->getWorldTransform();
    input.m_transformB = body1->getWorldTransform();
    gjk.getClosestPoints(input, *result, info.m_debugDraw);
  } else if (inside) {
    int axis = 0;
    for (int i = 1; i < 3; ++i)
      if (h[i] - std::abs(p[i]) < h[axis] - std::abs(p[axis])) axis = i;
    const btScalar depth = h[axis] - std::abs(p[axis]);
    btVector3 out(0, 0, 0);
    out[axis] = p[axis] < 0.0f ? -1.0f : 1.0f;
    const btVector3 normal = tb.getBasis() * out;  // from the box to the capsule
    const btScalar distance = -depth - mc - mb;
    if (!swapped_)
      result->addContactPoint(normal, tb(p + out * depth) + normal * mb, distance);
    else
      result->addContactPoint(-normal, tb(p) - normal * mc, distance);
  } else if (lying) {
    const btVector3 qa = ClampToBox(a, h), qb = ClampToBox(b, h);
    const btScalar da = (a - qa).length(), db = (b - qb).length();
    add(a, qa, da);
    add(b, qb, db);
    const btScalar core = std::sqrt(dist2);
    if (core < std::min(da, db) - kDeep) add(p, q, core);
  } else if (dist2 < reach2) {
    add(p, q, std::sqrt(dist2));
  }
  result->refreshContactPoints();
}

btCollisionAlgorithm* CapsuleBoxAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
  void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsuleBoxAlgorithm));
  return new (mem) CapsuleBoxAlgorithm(ci, body0, body1, m_swapped);
}

void UseCapsuleBoxAlgorithm(btCollisionDispatcher& dispatcher) {
  static CapsuleBoxAlgorithm::CreateFunc capsule_first;
  static CapsuleBoxAlgorithm::CreateFunc box_first = [] {
    CapsuleBoxAlgorithm::CreateFunc f;
    f.m_swapped = true;
    return f;
  }();
  dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE,
                                         &capsule_first);
  dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &box_first);
}

}  // namespace engine
