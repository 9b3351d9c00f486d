#include "engine/render/mesh_renderer.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/scene_object.h"
#include "engine/render/procedural.h"
#include "engine/render/render_system.h"

namespace engine::render {

void MeshRenderer::Enabled() {
  RenderLists::Add(RenderSystem::Of(GetScene().GetEngine()).Lists().meshes, this);
}
void MeshRenderer::Disabled() {
  if (auto* rs = GetScene().GetEngine().FindSystem<RenderSystem>())
    RenderLists::Remove(rs->Lists().meshes, this);
}
void SkinnedMeshRenderer::Enabled() {
  RenderLists::Add(RenderSystem::Of(GetScene().GetEngine()).Lists().skinned, this);
}
void SkinnedMeshRenderer::Disabled() {
  if (auto* rs = GetScene().GetEngine().FindSystem<RenderSystem>())
    RenderLists::Remove(rs->Lists().skinned, this);
}

void SkinnedMeshRenderer::BuildPalette(std::vector<glm::mat4>& out) const {
  out.resize(bones.size());
  const glm::mat4* root = nullptr;
  for (size_t i = 0; i < bones.size(); ++i) {
    if (bones[i] && i < inverse_bind.size()) {
      out[i] = bones[i]->LocalToWorld() * inverse_bind[i];
    } else {
      if (!root) root = &Owner().LocalToWorld();
      out[i] = *root;
    }
  }
}

glm::vec4 SkinnedMeshRenderer::BoundingSphere() const {
  const glm::vec3 c = !bones.empty() && bones[0] ? bones[0]->Position() : Owner().Position();
  const glm::vec3 s = Owner().LossyScale();
  return {c, bounds_radius * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)})};
}

namespace {
template <typename T>
void RegisterRendererFields(TypeBuilder<T>& type) {
  type.Field("Mesh", "string",
             [](T& r, const nlohmann::json& j, FieldContext& ctx) {
               if (!j.is_string()) return ctx.Problem("expected a mesh name");
               MeshPtr m = GetMesh(j.get<std::string>());
               if (!m) return ctx.Problem("no mesh named \"" + j.get<std::string>() + "\"");
               r.SetMesh(std::move(m));
             })
      .CopiedBy([](const T& from, T& to) { to.SetMesh(from.GetMesh()); });
  type.Field("Materials", "list",
             [](T& r, const nlohmann::json& j, FieldContext& ctx) {
               if (!j.is_array()) return ctx.Problem("expected an array of material names");
               std::vector<MaterialPtr> list;
               for (auto& n : j)
                 list.push_back(n.is_string() ? LoadMaterial(n.get<std::string>()) : nullptr);
               r.SetMaterials(std::move(list));
             })
      .CopiedBy([](const T& from, T& to) { to.SetMaterials(from.Materials()); });
  type.Field("CastShadows", static_cast<bool T::*>(&T::cast_shadows));
}
}  // namespace

TS_REGISTER_COMPONENT(MeshRenderer) {
  RegisterRendererFields(type);
}
TS_REGISTER_COMPONENT(SkinnedMeshRenderer) {
  RegisterRendererFields(type);
}

}  // namespace engine::render
