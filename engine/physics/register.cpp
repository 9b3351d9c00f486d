/*
 * Declares the registration function of each physics component and calls them in a fixed order:
 * the body, then the colliders, then the joints. A new component type needs both a declaration and
 * a call here.
 */
#include "engine/physics/register.h"

#include "engine/core/registry.h"

namespace engine {
TS_DECLARE_COMPONENT_REGISTRATION(RigidBody);
TS_DECLARE_COMPONENT_REGISTRATION(BoxCollider);
TS_DECLARE_COMPONENT_REGISTRATION(SphereCollider);
TS_DECLARE_COMPONENT_REGISTRATION(CapsuleCollider);
TS_DECLARE_COMPONENT_REGISTRATION(MeshCollider);
TS_DECLARE_COMPONENT_REGISTRATION(HingeJoint);
TS_DECLARE_COMPONENT_REGISTRATION(ConeTwistJoint);
}  // namespace engine

namespace engine {

void RegisterPhysicsComponents() {
  TsRegisterComponent_RigidBody();
  TsRegisterComponent_BoxCollider();
  TsRegisterComponent_SphereCollider();
  TsRegisterComponent_CapsuleCollider();
  TsRegisterComponent_MeshCollider();
  TsRegisterComponent_HingeJoint();
  TsRegisterComponent_ConeTwistJoint();
}

}  // namespace engine
