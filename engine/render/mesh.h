#pragma once
// Meshes: vertex and index data on the CPU (built procedurally, testable without GL) and the
// GPU buffers the renderer makes from them on first draw.
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

namespace engine::render {

struct Vertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  glm::vec2 uv{0.0f};
  glm::u8vec4 colour{255, 255, 255, 255};  // multiplies the material colour
  glm::u8vec4 bones{0, 0, 0, 0};           // skinned meshes: up to four bone indices
  glm::u8vec4 weights{255, 0, 0, 0};       // and their weights (normalised bytes)
};

// A range of the index list drawn with one material of the renderer's list.
struct Submesh {
  uint32_t first = 0;
  uint32_t count = 0;
};

struct GpuMesh;  // the renderer's buffers

class Mesh {
 public:
  Mesh() = default;
  explicit Mesh(std::string name) : name_(std::move(name)) {}
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  const std::string& Name() const { return name_; }
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<Submesh> submeshes;  // empty: one submesh of every index
  bool skinned = false;

  size_t SubmeshCount() const { return submeshes.empty() ? 1 : submeshes.size(); }
  Submesh GetSubmesh(size_t i) const {
    return submeshes.empty() ? Submesh{0, static_cast<uint32_t>(indices.size())} : submeshes[i];
  }
  size_t TriangleCount() const { return indices.size() / 3; }

  // Bounds of the vertex positions (mesh space); valid after RecomputeBounds().
  glm::vec3 bounds_min{0.0f}, bounds_max{0.0f};
  void RecomputeBounds();
  // Call after editing the data: the GPU copy is refreshed on the next draw.
  void MarkChanged() { ++version_; }
  uint64_t Version() const { return version_; }

  GpuMesh* gpu = nullptr;  // owned; made and released by the renderer

 private:
  std::string name_;
  uint64_t version_ = 1;
};

using MeshPtr = std::shared_ptr<Mesh>;

// Builds meshes out of primitives. Triangles may be given in any order: Finish() turns every
// triangle to face along its vertex normals, so front faces are the outside.
class MeshBuilder {
 public:
  // Applied to everything added after it is set.
  void SetTransform(const glm::mat4& m) {
    transform_ = m;
    normal_transform_ = glm::transpose(glm::inverse(m));
    identity_ = m == glm::mat4(1.0f);
  }
  void SetColour(glm::vec3 rgb) {
    colour_ = glm::u8vec4(glm::clamp(rgb, 0.0f, 1.0f) * 255.0f, 255);
  }
  // Every vertex added after this is weighted fully to this bone...
  void SetBone(int bone) { blend_ = false, bone_ = bone; }
  // ...or blended from `parent` (weight 0.5 at the joint) to `bone` over `length` along `axis`
  // from `joint`.
  void SetBoneBlend(int bone, int parent, glm::vec3 joint, glm::vec3 axis, float length);
  void SetFlat(bool flat) { flat_ = flat; }  // faceted normals for the next primitives

  void Box(glm::vec3 centre, glm::vec3 size);
  // A box whose top is scaled by `top_scale` in x and z (a frustum).
  void TaperedBox(glm::vec3 centre, glm::vec3 size, glm::vec2 top_scale);
  void Sphere(glm::vec3 centre, float radius, int segments = 12, int rings = 8);
  void Ellipsoid(glm::vec3 centre, glm::vec3 radii, int segments = 12, int rings = 8);
  // A capsule from a to b (the centres of its end caps), radius r (ra at a, rb at b).
  void Capsule(glm::vec3 a, glm::vec3 b, float ra, float rb, int segments = 10, int cap_rings = 3);
  void Cylinder(glm::vec3 a, glm::vec3 b, float radius, int segments = 16, bool caps = true);
  void Cone(glm::vec3 base, glm::vec3 tip, float radius, int segments = 16);
  void Torus(glm::vec3 centre, glm::vec3 axis, float radius, float tube, int segments = 24,
             int sides = 8);
  // A quad with corners c, c+u, c+u+v, c+v, facing `normal`.
  void Quad(glm::vec3 c, glm::vec3 u, glm::vec3 v, glm::vec3 normal);
  // Raw triangle in local space with one normal.
  void Triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 normal);

  // Room for this many more vertices and indices (a large mesh grows without copying).
  void Reserve(size_t vertices, size_t indices) {
    v_.reserve(v_.size() + vertices);
    i_.reserve(i_.size() + indices);
  }
  // Starts a new submesh (the next material of the renderer's list) from here on.
  void NextSubmesh();
  MeshPtr Finish(std::string name, bool skinned = false);

 private:
  glm::vec3 Place(glm::vec3 p) const;   // a point through the transform
  glm::vec3 Facing(glm::vec3 n) const;  // a normal through the transform, of unit length
  // A vertex at a placed point with a placed normal, in the colour and bone weights now.
  Vertex At(glm::vec3 placed, glm::vec3 facing, glm::vec2 uv) const;
  Vertex Make(glm::vec3 p, glm::vec3 n, glm::vec2 uv = {}) const {  // transformed, not added
    return At(Place(p), Facing(n), uv);
  }
  uint32_t Add(glm::vec3 p, glm::vec3 n, glm::vec2 uv = {});
  void Tri(uint32_t a, uint32_t b, uint32_t c);
  // A faceted triangle: copies of the three corners with the face's normal are added (the
  // corners themselves need not be in the mesh, and must not be in v_). `n` is the sum of the
  // corners' own normals: it picks the winding and the side the face's normal is on.
  void FlatTri(const Vertex& a, const Vertex& b, const Vertex& c, glm::vec3 n);
  // A faceted quad of placed corners (triangles 0 1 2 and 0 2 3) facing `n` (before placing).
  void FlatQuad(const glm::vec3 (&p)[4], glm::vec3 n);
  void Grid(const std::vector<glm::vec3>& pos, const std::vector<glm::vec3>& nrm, int cols,
            int rows);

  std::vector<Vertex> v_;
  std::vector<uint32_t> i_;
  std::vector<Submesh> sub_;
  uint32_t sub_start_ = 0;
  glm::mat4 transform_{1.0f};
  glm::mat4 normal_transform_{1.0f};  // inverse transpose of transform_
  bool identity_ = true;              // transform_ is the identity: points are taken as given
  glm::u8vec4 colour_{255, 255, 255, 255};
  int bone_ = 0;
  bool blend_ = false;
  int parent_bone_ = 0;
  glm::vec3 joint_{0.0f}, axis_{0.0f, 1.0f, 0.0f};
  float blend_length_ = 0.1f;
  bool flat_ = false;
};

}  // namespace engine::render
