#pragma once
// A rigid body: gives its object mass, velocity and gravity, and makes the solid colliders on
// the same object one moving shape. A kinematic body is moved by game code (or tweens) and
// pushes dynamic bodies; a dynamic body is moved by physics, which writes its pose back to the
// object after every step. Moving a dynamic body's object by hand teleports the body.
#include <glm/glm.hpp>

#include "engine/core/component.h"

class btRigidBody;

namespace engine {

struct PhysObject;
class PhysicsWorld;

enum class ForceMode {
  Force,           // a continuous force for one physics step: velocity change = F * step / mass
  Impulse,         // velocity change = F / mass, at once
  VelocityChange,  // velocity change = F, at once, whatever the mass
  Acceleration,    // velocity change = F * step, whatever the mass
};

class RigidBody : public Component {
 public:
  float Mass() const { return mass_; }
  void SetMass(float mass);  // above zero; anything else is refused with an error
  bool IsKinematic() const { return kinematic_; }
  void SetKinematic(bool on);  // switchable at any time; a body made dynamic starts at rest
  bool UseGravity() const { return use_gravity_; }
  void SetUseGravity(bool on);
  // Rotation frozen: collisions and torques cannot turn the body (characters that walk upright).
  bool FreezeRotation() const { return freeze_rotation_; }
  void SetFreezeRotation(bool on);
  float LinearDamping() const { return linear_damping_; }
  float AngularDamping() const { return angular_damping_; }
  void SetDamping(float linear, float angular);

  glm::vec3 Velocity() const;
  void SetVelocity(const glm::vec3& v);
  glm::vec3 AngularVelocity() const;  // radians per second, world axes
  void SetAngularVelocity(const glm::vec3& w);

  // Forces are world vectors through the centre of the body. A body that is not in the world
  // (inactive object, disabled, kinematic for anything but a teleport) ignores them.
  void AddForce(const glm::vec3& f, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const glm::vec3& f, const glm::vec3& world_point,
                          ForceMode mode = ForceMode::Force);
  void AddTorque(const glm::vec3& t, ForceMode mode = ForceMode::Force);

  bool IsSleeping() const;
  void WakeUp();
  // Puts a dynamic body in the world to sleep now, at rest where it is (a body that physics
  // would take seconds to settle, or one nobody sees). It wakes like any sleeper: touched by a
  // moving body, pushed by a force, WakeUp, moved by game code.
  void Sleep();
  // Below both speeds (metres and radians per second) for two seconds, a body falls asleep.
  float LinearSleepThreshold() const { return sleep_linear_; }
  float AngularSleepThreshold() const { return sleep_angular_; }
  void SetSleepThresholds(float linear, float angular);
  // Bodies that share an ignore group other than 0 never collide with each other (the limbs of
  // one ragdoll: their pairs are never made); they meet every other body as their layers say.
  // Groups come from PhysicsWorld::NewIgnoreGroup.
  uint32_t IgnoreGroup() const { return ignore_group_; }
  void SetIgnoreGroup(uint32_t group);
  // The spin of a turning body about its own axes (on by default, as Bullet has it). A ragdoll
  // limb spins too briefly and too damped for it to show, and goes without.
  bool Gyroscopic() const { return gyroscopic_; }
  void SetGyroscopic(bool on);
  bool InWorld() const { return obj_ != nullptr; }
  // The Bullet body while in the world (joints of the animation ragdoll use it), else null.
  btRigidBody* Native() const;

 protected:
  void Enabled() override;
  void Disabled() override;
  void Destroyed() override;

 private:
  friend class PhysicsWorld;
  friend struct PhysObject;
  friend struct RigidBodyFields;
  void ApplySettings();
  PhysicsWorld* World() const;

  float mass_ = 1.0f;
  bool kinematic_ = false;
  bool use_gravity_ = true;
  bool freeze_rotation_ = false;
  float linear_damping_ = 0.0f;
  float angular_damping_ = 0.05f;
  float sleep_linear_ = 0.8f;  // Bullet's own defaults
  float sleep_angular_ = 1.0f;
  uint32_t ignore_group_ = 0;
  bool gyroscopic_ = true;
  glm::vec3 velocity_{0.0f};          // kept while out of the world
  glm::vec3 angular_velocity_{0.0f};  // same
  PhysObject* obj_ = nullptr;
  bool pending_ = false;
};

}  // namespace engine
