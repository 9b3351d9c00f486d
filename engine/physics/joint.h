#pragma once
// Joints between the RigidBody on this object and a connected RigidBody, for ragdolls. The two
// linked bodies never collide with each other. The joint holds the pose the bodies have when it
// joins the world: the anchor and axis are in this object's local space.
#include <glm/glm.hpp>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/ref.h"

class btTypedConstraint;
class btRigidBody;

namespace engine {

class RigidBody;
class PhysicsWorld;

class Joint : public Component {
 public:
  Joint();
  ~Joint() override;

  Ref<RigidBody> ConnectedBody;
  glm::vec3 Anchor{0.0f};            // local to this object
  glm::vec3 Axis{1.0f, 0.0f, 0.0f};  // local to this object

  bool InWorld() const { return constraint_ != nullptr; }
  btTypedConstraint* Native() const { return constraint_.get(); }
  // Re-reads the fields (limits, anchor, axis) and rebuilds the joint if it is in the world.
  void Refresh();
  // How many passes the solver gives this joint each step; 0 (the default) gives it the
  // world's, 10. Fewer passes cost less and let the joint give a little more under load.
  int SolverIterations() const { return solver_iterations_; }
  void SetSolverIterations(int n);

 protected:
  void Enabled() override;
  void Disabled() override;
  void Destroyed() override;
  // Both frames: translation = anchor, rotation whose `along` axis (0 x, 2 z) is Axis.
  virtual std::unique_ptr<btTypedConstraint> Make(btRigidBody& a, btRigidBody& b) const = 0;

 private:
  friend class PhysicsWorld;
  void ApplySolverIterations();
  std::unique_ptr<btTypedConstraint> constraint_;
  int solver_iterations_ = 0;
  bool pending_ = false;
};

// Turns about Axis between two angles (degrees), like a knee or an elbow.
class HingeJoint : public Joint {
 public:
  bool UseLimits = true;
  float LowerLimit = -90.0f;
  float UpperLimit = 0.0f;

 protected:
  std::unique_ptr<btTypedConstraint> Make(btRigidBody& a, btRigidBody& b) const override;
};

// Swings within a cone around Axis and twists about it, like a hip, a shoulder or a neck
// (degrees).
class ConeTwistJoint : public Joint {
 public:
  float SwingSpan1 = 45.0f;
  float SwingSpan2 = 45.0f;
  float TwistSpan = 20.0f;

 protected:
  std::unique_ptr<btTypedConstraint> Make(btRigidBody& a, btRigidBody& b) const override;
};

}  // namespace engine
