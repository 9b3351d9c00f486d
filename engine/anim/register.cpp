/*
 * Forwards one call to the registration functions of Animator and ActiveRagdoll, which the two
 * macros declare here.
 */
#include "engine/anim/register.h"

#include "engine/core/registry.h"

namespace engine {
TS_DECLARE_COMPONENT_REGISTRATION(Animator);
TS_DECLARE_COMPONENT_REGISTRATION(ActiveRagdoll);
}  // namespace engine

namespace engine {

void RegisterAnimComponents() {
  TsRegisterComponent_Animator();
  TsRegisterComponent_ActiveRagdoll();
}

}  // namespace engine
