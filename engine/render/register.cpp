/*
 * Registers the render module's component types by calling one function for each; the macro
 * declares these functions, and TS_REGISTER_COMPONENT beside a component supplies the body.
 */
#include "engine/render/register.h"

#include "engine/core/registry.h"

namespace engine::render {
TS_DECLARE_COMPONENT_REGISTRATION(Camera);
TS_DECLARE_COMPONENT_REGISTRATION(DirectionalLight);
TS_DECLARE_COMPONENT_REGISTRATION(HumanoidBody);
TS_DECLARE_COMPONENT_REGISTRATION(MeshRenderer);
TS_DECLARE_COMPONENT_REGISTRATION(SkinnedMeshRenderer);
TS_DECLARE_COMPONENT_REGISTRATION(ParticleSystem);
TS_DECLARE_COMPONENT_REGISTRATION(MotionTrail);
}  // namespace engine::render

namespace engine {

// A new component type needs both a declaration above and a call here.
void RegisterRenderComponents() {
  render::TsRegisterComponent_Camera();
  render::TsRegisterComponent_DirectionalLight();
  render::TsRegisterComponent_HumanoidBody();
  render::TsRegisterComponent_MeshRenderer();
  render::TsRegisterComponent_SkinnedMeshRenderer();
  render::TsRegisterComponent_ParticleSystem();
  render::TsRegisterComponent_MotionTrail();
}

}  // namespace engine
