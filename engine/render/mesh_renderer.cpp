/*
 * Enters enabled mesh and skinned renderers into the render system's lists, makes the material for
 * silhouettes seen through other objects, and turns bone poses into skinning palettes. Enabling
 * and disabling a renderer add it to and take it from the list of its kind, with listed_ passed
 * along both ways. BuildPalette leans on Relink, which caches where each bone's parent sits, so
 * that most of the pose can be composed without asking the scene. The field registrations at the
 * end let both kinds load a mesh and materials by name.
 */
#include "engine/render/mesh_renderer.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/scene_object.h"
#include "engine/render/procedural.h"
#include "engine/render/render_system.h"

namespace engine::render {

void MeshRendererBase::SetSeeThrough(float opacity) {
  // An opacity of 0 or less releases the material; a later change above 0 keeps the one there is,
  // and SeeThroughMaterial() writes the new opacity into it.
  see_through_opacity_ = std::clamp(opacity, 0.0f, 1.0f);
  if (see_through_opacity_ <= 0.0f) {
    see_through_.reset();
    return;
  }
  if (!see_through_) {
    see_through_ = MakeMaterial("Unlit", glm::vec4(1.0f), "SeeThrough");
    see_through_->SetTransparent(true);
    see_through_->SetCastsShadows(false);
    see_through_->SetSeeThrough(true);
  }
}

Material* MeshRendererBase::SeeThroughMaterial() const {
  if (!see_through_) return nullptr;
  const Material* first = materials_.empty() ? nullptr : materials_[0].get();
  // Worked out anew on each call, so a changed first material shows. With no first material the
  // base is white; a channel of 0.2 becomes 0.2 * 0.55 + 0.45 = 0.56.
  const glm::vec3 colour = first ? glm::vec3(first->Colour()) : glm::vec3(1.0f);
  // Lighter than the body, so that it reads over members of its own colour too.
  see_through_->SetColour(
      glm::vec4(glm::mix(colour, glm::vec3(1.0f), 0.45f), see_through_opacity_));
  return see_through_.get();
}

void MeshRenderer::Enabled() {
  RenderLists::Add(RenderSystem::Of(GetScene().GetEngine()).Lists().meshes, this, listed_);
}
void MeshRenderer::Disabled() {
  // The render system is looked up and may be absent here, in which case there is no list to
  // leave.
  if (auto* rs = GetScene().GetEngine().FindSystem<RenderSystem>())
    RenderLists::Remove(rs->Lists().meshes, this, listed_);
  listed_ = false;  // no renderer, no list
}
void SkinnedMeshRenderer::Enabled() {
  RenderLists::Add(RenderSystem::Of(GetScene().GetEngine()).Lists().skinned, this, listed_);
}
void SkinnedMeshRenderer::Disabled() {
  if (auto* rs = GetScene().GetEngine().FindSystem<RenderSystem>())
    RenderLists::Remove(rs->Lists().skinned, this, listed_);
  listed_ = false;
}

namespace {
// a * b where both are affine (last row 0, 0, 0, 1), as world and local matrices are: the same
// sums in the same order as the full product, without the terms that are zero, so the result is
// the one the scene's own world matrices get.
[[gnu::always_inline]] inline glm::mat4 AffineProduct(const glm::mat4& a, const glm::mat4& b) {
  glm::mat4 r;
  // The columns of b are directions with w = 0, so a[3] enters only the last sum. With a moving by
  // (1, 0, 0) and b by (0, 2, 0), r[3] is 2 * a[1] + a[3] = (1, 2, 0, 1).
  r[0] = a[0] * b[0][0] + a[1] * b[0][1] + a[2] * b[0][2];
  r[1] = a[0] * b[1][0] + a[1] * b[1][1] + a[2] * b[1][2];
  r[2] = a[0] * b[2][0] + a[1] * b[2][1] + a[2] * b[2][2];
  r[3] = a[0] * b[3][0] + a[1] * b[3][1] + a[2] * b[3][2] + a[3];
  return r;
}

// glm indexes by column first, so m[c][3] runs along the last row. The comparison is exact: a
// matrix that is slightly off merely takes the full product.
bool IsAffine(const glm::mat4& m) {
  return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f;
}
}  // namespace

// Needs a live bone at i, as its parent is read through it. Only entries before i are searched,
// because BuildPalette has not filled later ones yet; a parent listed after its child leaves index
// at -1, and the bone is then read through the scene.
void SkinnedMeshRenderer::Relink(size_t i) const {
  Link& l = links_[i];
  l.bone = bones[i].Get();
  l.parent = l.bone->Parent();
  l.index = -1;
  for (size_t j = 0; j < i; ++j)
    if (bones[j].Get() == l.parent) l.index = static_cast<int>(j);
}

void SkinnedMeshRenderer::BuildPalette(std::vector<glm::mat4>& out) const {
  const size_t n = bones.size();
  out.resize(n);
  links_.resize(n);
  const glm::mat4* root = nullptr;
  auto posed = [&](size_t i) { return bones[i] && i < inverse_bind.size(); };
  // World matrices first, parents before children: an entry of `out` holds its bone's world
  // matrix until the second loop turns it into the palette entry.
  for (size_t i = 0; i < n; ++i) {
    if (!posed(i)) {
      // Fetched once, for the first entry without a pose. The second loop skips such entries, so
      // their vertices move with the renderer's object alone.
      if (!root) root = &Owner().LocalToWorld();
      out[i] = *root;
      continue;
    }
    const SceneObject* b = bones[i].Get();
    const Link& l = links_[i];
    // The cached link holds while the bone, its parent and the parent's entry are all the same
    // objects. Links new from the resize have a null bone and so fail the first test.
    if (l.bone != b || l.parent != b->Parent() ||
        (l.index >= 0 && bones[static_cast<size_t>(l.index)].Get() != l.parent))
      Relink(i);
    // The index is below i, so that entry already holds the parent's world matrix. If the parent's
    // entry is not posed it holds the renderer's matrix instead, and the bone has to be read
    // through the scene.
    if (l.index >= 0 && posed(static_cast<size_t>(l.index)))
      out[i] = AffineProduct(out[static_cast<size_t>(l.index)], b->LocalMatrix());
    else
      out[i] = b->LocalToWorld();
  }
  // A separate loop, since applying an inverse bind earlier would spoil the world matrix that
  // child bones build on.
  for (size_t i = 0; i < n; ++i) {
    if (!posed(i)) continue;
    const glm::mat4& inv = inverse_bind[i];
    out[i] = IsAffine(inv) ? AffineProduct(out[i], inv) : out[i] * inv;
  }
}

glm::vec4 SkinnedMeshRenderer::BoundingSphere() const {
  const glm::vec3 c = !bones.empty() && bones[0] ? bones[0]->Position() : Owner().Position();
  const glm::vec3 s = Owner().LossyScale();
  // The largest axis keeps the sphere big enough under uneven scale, and the absolute value allows
  // for mirroring: scale (1, -2, 1) with radius 1.3 gives 2.6.
  return {c, bounds_radius * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)})};
}

namespace {
template <typename T>
void RegisterRendererFields(TypeBuilder<T>& type) {
  type.Field("Mesh", "string",
             [](T& r, const nlohmann::json& j, FieldContext& ctx) {
               if (!j.is_string()) return ctx.Problem("expected a mesh name");
               // A wrong type or unknown name reports a problem and returns before SetMesh, so the
               // renderer keeps the mesh it had.
               MeshPtr m = GetMesh(j.get<std::string>());
               if (!m) return ctx.Problem("no mesh named \"" + j.get<std::string>() + "\"");
               r.SetMesh(std::move(m));
             })
      .CopiedBy([](const T& from, T& to) { to.SetMesh(from.GetMesh()); });
  type.Field("Materials", "list",
             [](T& r, const nlohmann::json& j, FieldContext& ctx) {
               if (!j.is_array()) return ctx.Problem("expected an array of material names");
               std::vector<MaterialPtr> list;
               // An entry that is not a string still takes its place as null, so later names stay
               // with their submeshes: in ["a", null, "b"], "b" remains material 2.
               for (auto& n : j)
                 list.push_back(n.is_string() ? LoadMaterial(n.get<std::string>()) : nullptr);
               r.SetMaterials(std::move(list));
             })
      .CopiedBy([](const T& from, T& to) { to.SetMaterials(from.Materials()); });
  // The member belongs to MeshRendererBase, so its pointer has to be converted to one of T.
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
