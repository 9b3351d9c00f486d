#pragma once
// Inside the physics module only: the contact test of a capsule against a box.
//
// Bullet has no test of its own for this pair and runs its general one (GJK over the two shapes'
// support points), which is a quarter of a crowd's physics step: every member standing on the
// track's floor is a capsule on a box, tested every step. This one finds the same closest points
// directly: the capsule is its core segment grown by its radius and the box its core box grown by
// its margin, exactly the shapes Bullet's test measures, and the squared distance from a segment
// to a box is a convex function of the place along the segment, quadratic between the places
// where the segment crosses the box's face planes, so its minimum is found piece by piece. It
// gives the point Bullet's test converges to (up to rounding), with the same normal and distance.
// A capsule lying along a face touches it along a line, where Bullet's test stops anywhere (and
// often falls into its penetration test on the degenerate simplex): it gets a point at each end
// of its core segment instead, and the closest point between them where that is deeper, so a
// lying limb rests on its length in one step. A core segment reaching into the core box (sunk
// deeper than the radius) stays with Bullet's test.
#include <btBulletCollisionCommon.h>

namespace engine {

class CapsuleBoxAlgorithm final : public btActivatingCollisionAlgorithm {
 public:
  CapsuleBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                      const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                      bool swapped);
  ~CapsuleBoxAlgorithm() override;

  void processCollision(const btCollisionObjectWrapper* body0,
                        const btCollisionObjectWrapper* body1, const btDispatcherInfo& info,
                        btManifoldResult* result) override;
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1.0f;  // continuous collision goes through the world's sweeps, not through this
  }
  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (manifold_) manifolds.push_back(manifold_);
  }

  // For the dispatcher: capsule then box, or (swapped) box then capsule.
  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
  };

  // The closest points of a capsule's core segment and a box's core box: the segment from a to b
  // and the box of half extents h, both in the box's frame. Returns the squared distance, the
  // point on the segment and the point in the box (the same point when they meet).
  static float ClosestPoints(const btVector3& a, const btVector3& b, const btVector3& h,
                             btVector3& on_segment, btVector3& on_box);

 private:
  btPersistentManifold* manifold_ = nullptr;  // its own, made at the first test
  bool swapped_ = false;                      // body 0 is the box
};

// Makes the dispatcher use CapsuleBoxAlgorithm for capsule-box contacts (both orders). The
// create functions live as long as the program; closest-point queries keep Bullet's own test.
void UseCapsuleBoxAlgorithm(btCollisionDispatcher& dispatcher);

}  // namespace engine
