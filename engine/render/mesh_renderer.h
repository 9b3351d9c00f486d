#pragma once
// Renderers: a mesh drawn with a material list (material i draws submesh i). The list is
// replaced as a whole (SetMaterials); an empty entry draws its submesh in the "missing
// material" magenta. Skinned renderers take their pose from bone objects every frame.
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {
class SceneObject;
}

namespace engine::render {

class MeshRendererBase : public Component {
 public:
  const MeshPtr& GetMesh() const { return mesh_; }
  void SetMesh(MeshPtr mesh) { mesh_ = std::move(mesh); }

  // The whole material list.
  const std::vector<MaterialPtr>& Materials() const { return materials_; }
  void SetMaterials(std::vector<MaterialPtr> list) { materials_ = std::move(list); }
  // The first material (null when the list is empty or its first entry is empty).
  MaterialPtr GetMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }
  // Makes `m` the only material (a one-element list).
  void SetMaterial(MaterialPtr m) { materials_.assign(1, std::move(m)); }
  // The material submesh i is drawn with: null when it has no entry (the submesh is not drawn)
  // or an empty one (drawn as missing).
  const Material* MaterialFor(size_t submesh, bool& has_entry) const {
    has_entry = submesh < materials_.size();
    return has_entry ? materials_[submesh].get() : nullptr;
  }

  bool cast_shadows = true;

  // Above 0, the renderer is also drawn where something nearer hides it: flat, in its first
  // material's colour at this opacity, over what hides it, so a character stays readable inside
  // a crowd. 0 (the default) draws nothing more.
  void SetSeeThrough(float opacity);
  float SeeThroughOpacity() const { return see_through_opacity_; }
  // The silhouette's material, its colour taken from the first material (null when off).
  Material* SeeThroughMaterial() const;

 private:
  MeshPtr mesh_;
  std::vector<MaterialPtr> materials_;
  float see_through_opacity_ = 0.0f;
  MaterialPtr see_through_;

 protected:
  bool listed_ = false;  // in the render system's list of its kind
};

class MeshRenderer : public MeshRendererBase {
 protected:
  void Enabled() override;
  void Disabled() override;
};

class SkinnedMeshRenderer : public MeshRendererBase {
 public:
  // One bone object per palette entry, and the inverse of each bone's bind pose in the mesh's
  // space (the renderer's object).
  std::vector<Ref<SceneObject>> bones;
  std::vector<glm::mat4> inverse_bind;

  // The skinning palette now: bone world matrix x inverse bind. A destroyed bone follows the
  // renderer's object in its bind pose. `out` is resized to bones.size(). The world matrices
  // are composed in one pass from the bones' local poses, a bone after its parent, without
  // updating the bone objects' own cached world matrices (they stay right: they are computed
  // again when read).
  void BuildPalette(std::vector<glm::mat4>& out) const;
  // World-space centre and radius of a sphere holding the skinned body (for culling).
  glm::vec4 BoundingSphere() const;
  float bounds_radius = 1.3f;  // around the first bone (the hips)

 protected:
  void Enabled() override;
  void Disabled() override;

 private:
  // Where each bone's parent is: an earlier entry of `bones`, or an object outside the list
  // (the character's root) read through the scene. Made again when a bone or its parent
  // changes.
  struct Link {
    const SceneObject* bone = nullptr;
    const SceneObject* parent = nullptr;
    int index = -1;  // the parent's entry in `bones`, -1: outside the list (or none)
  };
  void Relink(size_t i) const;
  mutable std::vector<Link> links_;
};

}  // namespace engine::render
