/*
 * Builds triangle meshes in memory from simple solids. The round shapes lay out rows of points
 * with normals and hand them to Grid, which adds the vertices and joins them through Tri; boxes
 * and flat quads go to FlatQuad, which gives each face its own corners. Winding is worked out from
 * the outward normals, so a shape may list its corners in either direction. Colour, bone and
 * transform are stamped on vertices as they are added, so they must be set before the shape they
 * are meant for. Finish packs the result into a mesh and resets the builder.
 */
#include "engine/render/mesh.h"

#include <glm/gtc/constants.hpp>

#include "engine/render/gpu.h"

namespace engine::render {

// The mesh owns its GPU copy. Without a current GL context the handle is simply dropped, so a mesh
// may outlive the window.
Mesh::~Mesh() {
  ReleaseGpuMesh(gpu);
}

// Must run again after positions change. An empty mesh gets a box of zero size at the origin.
void Mesh::RecomputeBounds() {
  if (vertices.empty()) {
    bounds_min = bounds_max = glm::vec3(0.0f);
    return;
  }
  // Component by component, as glm::min and glm::max take them.
  glm::vec3 lo = vertices[0].position, hi = lo;
  for (const Vertex& v : vertices)
    for (int k = 0; k < 3; ++k) {
      const float p = v.position[k];
      lo[k] = p < lo[k] ? p : lo[k];
      hi[k] = hi[k] < p ? p : hi[k];
    }
  bounds_min = lo;
  bounds_max = hi;
}

// The joint and axis are in the finished mesh's space: the current transform is not applied to
// them. The axis is normalised so that the length is in mesh units; it must not be zero, and
// neither must the length, which At divides by.
void MeshBuilder::SetBoneBlend(int bone, int parent, glm::vec3 joint, glm::vec3 axis,
                               float length) {
  blend_ = true;
  bone_ = bone;
  parent_bone_ = parent;
  joint_ = joint;
  axis_ = glm::normalize(axis);
  blend_length_ = length;
}

glm::vec3 MeshBuilder::Place(glm::vec3 p) const {
  return identity_ ? p : glm::vec3(transform_ * glm::vec4(p, 1.0f));
}

// The fourth component is 0, so a translation does not affect directions. A zero normal cannot be
// normalised and must not be passed.
glm::vec3 MeshBuilder::Facing(glm::vec3 n) const {
  return glm::normalize(identity_ ? n : glm::vec3(normal_transform_ * glm::vec4(n, 0.0f)));
}

// Takes a position and normal that have already been through Place and Facing. Bone numbers are
// stored as bytes, so they must stay below 256.
Vertex MeshBuilder::At(glm::vec3 placed, glm::vec3 facing, glm::vec2 uv) const {
  Vertex v;
  v.position = placed;
  v.normal = facing;
  v.uv = uv;
  v.colour = colour_;
  v.bones = glm::u8vec4(static_cast<uint8_t>(bone_), 0, 0, 0);
  v.weights = glm::u8vec4(255, 0, 0, 0);
  if (blend_) {
    // Weight from 0.5 at the joint to 1 at blend_length along the bone.
    const float t = glm::clamp(glm::dot(v.position - joint_, axis_) / blend_length_, 0.0f, 1.0f);
    const float w = 0.5f + 0.5f * t;
    v.bones = glm::u8vec4(static_cast<uint8_t>(bone_), static_cast<uint8_t>(parent_bone_), 0, 0);
    // The parent gets the remainder rather than a rounding of its own, so the two weights add up
    // to exactly 255. Halfway along the blend, t = 0.5 gives w = 0.75: 191 for the bone and 64 for
    // its parent.
    const auto wb = static_cast<uint8_t>(glm::round(w * 255.0f));
    v.weights = glm::u8vec4(wb, static_cast<uint8_t>(255 - wb), 0, 0);
  }
  return v;
}

uint32_t MeshBuilder::Add(glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
  v_.push_back(Make(p, n, uv));
  return static_cast<uint32_t>(v_.size() - 1);
}

// Smooth triangles share the vertices they are given. Flat ones get copies with the face's normal,
// and the originals stay behind unused until Finish drops them.
void MeshBuilder::Tri(uint32_t a, uint32_t b, uint32_t c) {
  if (flat_) {
    const Vertex va = v_[a], vb = v_[b], vc = v_[c];  // copies: FlatTri adds to v_
    FlatTri(va, vb, vc, va.normal + vb.normal + vc.normal);
    return;
  }
  const glm::vec3 pa = v_[a].position, pb = v_[b].position, pc = v_[c].position;
  const glm::vec3 cr = glm::cross(pb - pa, pc - pa);
  if (glm::dot(cr, cr) < 1e-14f) return;  // degenerate (a pole of a sphere)
  // The summed normals tell which side is outward. For corners (0,0,0), (1,0,0), (0,1,0) with
  // normals along +Z, the cross product is also +Z, so the last two corners swap.
  const glm::vec3 n = v_[a].normal + v_[b].normal + v_[c].normal;
  // Front faces are counter-clockwise on screen; in this left-handed space that is a winding
  // whose cross product points away from the viewer, i.e. against the outward normal.
  if (glm::dot(cr, n) > 0.0f) std::swap(b, c);
  i_.insert(i_.end(), {a, b, c});
}

namespace {
// The face of a faceted triangle whose corners' normals sum to `n`: false when it is degenerate;
// else its normal `fn`, and whether its last two corners swap so that it winds as a front face
// (as in Tri).
[[gnu::always_inline]] inline bool FlatFace(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 n,
                                            glm::vec3& fn, bool& turn) {
  const glm::vec3 cr = glm::cross(b - a, c - a);
  // This is the squared length of the cross product, twice the triangle's area, so areas under
  // about 5e-8 are dropped. It also keeps normalize below from dividing by zero.
  if (glm::dot(cr, cr) < 1e-14f) return false;  // degenerate
  turn = glm::dot(cr, n) > 0.0f;
  fn = glm::normalize(cr);
  // The stored normal faces outward even though the winding's cross product faces inward, so
  // lighting and culling each get the direction they need.
  if (glm::dot(fn, n) < 0.0f) fn = -fn;
  return true;
}
}  // namespace

// The corners must not be references into v_, since the first push_back may move its storage. Each
// triangle gets three vertices of its own, as a shared one could hold only one face's normal.
void MeshBuilder::FlatTri(const Vertex& a, const Vertex& b, const Vertex& c, glm::vec3 n) {
  glm::vec3 fn;
  bool turn;
  if (!FlatFace(a.position, b.position, c.position, n, fn, turn)) return;
  const auto first = static_cast<uint32_t>(v_.size());
  v_.push_back(a);
  v_.push_back(turn ? c : b);
  v_.push_back(turn ? b : c);
  Vertex* added = v_.data() + first;
  added[0].normal = added[1].normal = added[2].normal = fn;
  i_.push_back(first);
  i_.push_back(first + 1);
  i_.push_back(first + 2);
}

// The corners are already placed and run around the quad; the normal is not yet transformed. The
// normal only picks the outward side, and the stored one is computed from the corners.
void MeshBuilder::FlatQuad(const glm::vec3 (&p)[4], glm::vec3 n) {
  // Every corner has the face's normal, so their sum is the same for both triangles.
  const glm::vec3 facing = Facing(n), sum = facing + facing + facing;
  static constexpr glm::vec2 kUv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  if (blend_) {  // the corners' weights differ
    const Vertex a = At(p[0], facing, kUv[0]), b = At(p[1], facing, kUv[1]),
                 c = At(p[2], facing, kUv[2]), d = At(p[3], facing, kUv[3]);
    FlatTri(a, b, c, sum);
    FlatTri(a, c, d, sum);
    return;
  }
  // Triangles 0 1 2 and 0 2 3, written in place: the corners differ only in place and uv.
  const glm::u8vec4 bones(static_cast<uint8_t>(bone_), 0, 0, 0), weights(255, 0, 0, 0);
  const size_t first = v_.size();
  // Makes room for both triangles at once; what a degenerate one leaves unused is cut off below.
  v_.resize(first + 6);
  Vertex* out = v_.data() + first;
  auto put = [&](Vertex& v, int k, glm::vec3 fn) {
    v.position = p[k];
    v.normal = fn;
    v.uv = kUv[k];
    v.colour = colour_;
    v.bones = bones;
    v.weights = weights;
  };
  size_t count = 0;
  // The second corner is 1 and then 2, giving triangles 0 1 2 and 0 2 3.
  for (const int second : {1, 2}) {
    glm::vec3 fn;
    bool turn;
    if (!FlatFace(p[0], p[second], p[second + 1], sum, fn, turn)) continue;
    put(out[count], 0, fn);
    put(out[count + 1], turn ? second + 1 : second, fn);
    put(out[count + 2], turn ? second : second + 1, fn);
    count += 3;
  }
  // If corners 0 and 1 coincide, the first triangle is skipped, count ends at 3 and the other
  // three vertices go.
  if (count < 6) v_.resize(first + count);
  const size_t at = i_.size();
  i_.resize(at + count);
  // Each new vertex is used once and in order, which lets Finish take the lists without
  // renumbering.
  for (size_t k = 0; k < count; ++k) i_[at + k] = static_cast<uint32_t>(first + k);
}

// The normal decides which side is the front, whatever the order of the corners.
void MeshBuilder::Triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 normal) {
  const uint32_t ia = Add(a, normal), ib = Add(b, normal), ic = Add(c, normal);
  Tri(ia, ib, ic);
}

// The quad spans the corner c and the edges u and v, with texture coordinates running from 0 to 1
// along each edge.
void MeshBuilder::Quad(glm::vec3 c, glm::vec3 u, glm::vec3 v, glm::vec3 normal) {
  if (flat_) {  // the corners are only copied into the two faceted triangles
    FlatQuad({Place(c), Place(c + u), Place(c + u + v), Place(c + v)}, normal);
    return;
  }
  const uint32_t a = Add(c, normal, {0, 0}), b = Add(c + u, normal, {1, 0}),
                 d = Add(c + u + v, normal, {1, 1}), e = Add(c + v, normal, {0, 1});
  Tri(a, b, d);
  Tri(a, d, e);
}

void MeshBuilder::Box(glm::vec3 centre, glm::vec3 size) {
  TaperedBox(centre, size, {1.0f, 1.0f});
}

// Only the upper face is scaled, by top_scale.x across and top_scale.y in depth. Sloping sides
// still get true normals, because FlatFace takes them from the corners.
void MeshBuilder::TaperedBox(glm::vec3 centre, glm::vec3 size, glm::vec2 top_scale) {
  const glm::vec3 h = size * 0.5f;
  glm::vec3 p[8];
  // The bits of i choose the side in x, y and z: corner 6 is binary 110, so it lies at -x, +y, +z.
  for (int i = 0; i < 8; ++i) {
    const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f,
                sz = (i & 4) ? 1.0f : -1.0f;
    const glm::vec2 s = sy > 0 ? top_scale : glm::vec2(1.0f);
    p[i] = centre + glm::vec3(sx * h.x * s.x, sy * h.y, sz * h.z * s.y);
  }
  // Placed once here, as three faces share each corner and FlatQuad expects placed points.
  for (glm::vec3& q : p) q = Place(q);
  // Boxes are always faceted.
  auto face = [&](int a, int b, int c, int d, glm::vec3 n) {
    FlatQuad({p[a], p[b], p[c], p[d]}, n);
  };
  // Each list must go around its face, since FlatQuad splits it along the first and third corners;
  // the direction does not matter.
  face(0, 1, 3, 2, {0, 0, -1});
  face(4, 5, 7, 6, {0, 0, 1});
  face(0, 4, 6, 2, {-1, 0, 0});
  face(1, 5, 7, 3, {1, 0, 0});
  face(2, 3, 7, 6, {0, 1, 0});
  face(0, 1, 5, 4, {0, -1, 0});
}

// The rows count lines of points, so there is one band fewer than rows. The extra column repeats
// the first position to close the seam. An ellipsoid of 10 segments and 6 rings passes 10 columns
// and 7 rows: 77 points and 120 triangles, of which Tri drops the 20 that collapse at the poles.
void MeshBuilder::Grid(const std::vector<glm::vec3>& pos, const std::vector<glm::vec3>& nrm,
                       int cols, int rows) {
  // pos/nrm hold rows x (cols + 1) points, row-major.
  std::vector<uint32_t> id(pos.size());
  for (size_t k = 0; k < pos.size(); ++k) id[k] = Add(pos[k], nrm[k]);
  const int stride = cols + 1;
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const uint32_t a = id[r * stride + c], b = id[r * stride + c + 1],
                     d = id[(r + 1) * stride + c + 1], e = id[(r + 1) * stride + c];
      Tri(a, b, d);
      Tri(a, d, e);
    }
}

// Rings run from the bottom pole to the top one. Both counts and all the radii must be above zero,
// since they are divided by.
void MeshBuilder::Ellipsoid(glm::vec3 centre, glm::vec3 radii, int segments, int rings) {
  std::vector<glm::vec3> pos, nrm;
  for (int r = 0; r <= rings; ++r) {
    const float phi = glm::pi<float>() * static_cast<float>(r) / static_cast<float>(rings);
    for (int s = 0; s <= segments; ++s) {
      const float th = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
      const glm::vec3 d(std::sin(phi) * std::cos(th), -std::cos(phi), std::sin(phi) * std::sin(th));
      pos.push_back(centre + d * radii);
      // Dividing by the radii keeps the normal square to a stretched surface. With radii (2, 1, 1)
      // and d at 45 degrees between x and y, the normal is about (0.45, 0.89, 0), leaning to the
      // flatter side.
      nrm.push_back(glm::normalize(d / radii));
    }
  }
  Grid(pos, nrm, segments, rings + 1);
}

void MeshBuilder::Sphere(glm::vec3 centre, float radius, int segments, int rings) {
  Ellipsoid(centre, glm::vec3(radius), segments, rings);
}

namespace {
// Two unit vectors perpendicular to `axis` and to each other.
void Basis(glm::vec3 axis, glm::vec3& u, glm::vec3& w) {
  // A reference almost parallel to the axis would give a cross product near zero, so steep axes
  // are crossed with X instead of Y. The axis must have unit length.
  const glm::vec3 ref = std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  u = glm::normalize(glm::cross(axis, ref));
  w = glm::cross(axis, u);
}
}  // namespace

// The ends a and b are the centres of the caps, so the shape reaches ra and rb beyond them. They
// must differ, or the axis has no direction, and cap_rings must be at least 1.
void MeshBuilder::Capsule(glm::vec3 a, glm::vec3 b, float ra, float rb, int segments,
                          int cap_rings) {
  const glm::vec3 axis = glm::normalize(b - a);
  glm::vec3 u, w;
  Basis(axis, u, w);
  std::vector<glm::vec3> pos, nrm;
  // From the pole at a, over the cap, along the body, over the cap at b.
  const int rows = 2 * cap_rings + 2;
  for (int r = 0; r < rows; ++r) {
    const bool top = r > cap_rings;
    // With 2 cap rings there are 6 rows: 0 to 2 go from the pole at a to its widest ring, 3 to 5
    // from the widest ring at b to its pole. The band between rows 2 and 3 is the body.
    const int k = top ? r - cap_rings - 1 : r;  // 0..cap_rings within each cap
    const float ang = glm::half_pi<float>() * static_cast<float>(k) / static_cast<float>(cap_rings);
    const float along = top ? std::sin(ang) : -std::cos(ang);
    const float ring = top ? std::cos(ang) : std::sin(ang);
    const glm::vec3 c = top ? b : a;
    const float rad = top ? rb : ra;
    for (int s = 0; s <= segments; ++s) {
      const float th = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
      const glm::vec3 d = axis * along + (u * std::cos(th) + w * std::sin(th)) * ring;
      pos.push_back(c + d * rad);
      nrm.push_back(d);
    }
  }
  Grid(pos, nrm, segments, rows);
}

void MeshBuilder::Cylinder(glm::vec3 a, glm::vec3 b, float radius, int segments, bool caps) {
  const glm::vec3 axis = glm::normalize(b - a);
  glm::vec3 u, w;
  Basis(axis, u, w);
  std::vector<glm::vec3> pos, nrm;
  for (int r = 0; r < 2; ++r)
    for (int s = 0; s <= segments; ++s) {
      const float th = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
      const glm::vec3 d = u * std::cos(th) + w * std::sin(th);
      pos.push_back((r ? b : a) + d * radius);
      nrm.push_back(d);
    }
  Grid(pos, nrm, segments, 2);
  if (!caps) return;
  for (int end = 0; end < 2; ++end) {
    const glm::vec3 c = end ? b : a, n = end ? axis : -axis;
    // The caps get vertices of their own because their normals point along the axis; sharing the
    // side's would round off the edge.
    const uint32_t centre = Add(c, n, {0.5f, 0.5f});
    std::vector<uint32_t> ring;
    for (int s = 0; s < segments; ++s) {
      const float th = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
      ring.push_back(Add(c + (u * std::cos(th) + w * std::sin(th)) * radius, n));
    }
    // The ring has no repeated point, so the remainder joins the last one back to the first.
    for (int s = 0; s < segments; ++s) Tri(centre, ring[s], ring[(s + 1) % segments]);
  }
}

void MeshBuilder::Cone(glm::vec3 base, glm::vec3 tip, float radius, int segments) {
  const glm::vec3 axis = glm::normalize(tip - base);
  glm::vec3 u, w;
  Basis(axis, u, w);
  // How far the side's normal tilts towards the tip. With radius 1 and height 2 the side runs 1
  // inward for 2 up; the slope of 0.5 gives the normal (1, 0.5), which is square to it.
  const float slope = radius / glm::length(tip - base);
  for (int s = 0; s < segments; ++s) {
    const float t0 = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
    const float t1 =
        glm::two_pi<float>() * static_cast<float>(s + 1) / static_cast<float>(segments);
    const glm::vec3 d0 = u * std::cos(t0) + w * std::sin(t0),
                    d1 = u * std::cos(t1) + w * std::sin(t1);
    const uint32_t a = Add(base + d0 * radius, glm::normalize(d0 + axis * slope));
    const uint32_t b = Add(base + d1 * radius, glm::normalize(d1 + axis * slope));
    // The tip has no single normal, so each segment adds its own, halfway between those of its two
    // base corners.
    const uint32_t c = Add(tip, glm::normalize(d0 + d1 + axis * slope * 2.0f));
    Tri(a, b, c);
    // The base disc is always built, one triangle per segment, facing away from the tip.
    const uint32_t ca = Add(base, -axis), cb = Add(base + d0 * radius, -axis),
                   cc = Add(base + d1 * radius, -axis);
    Tri(ca, cb, cc);
  }
}

// The radius reaches to the middle of the tube. Points repeat at the seam both around the ring and
// around the tube, so Grid can close both.
void MeshBuilder::Torus(glm::vec3 centre, glm::vec3 axis, float radius, float tube, int segments,
                        int sides) {
  axis = glm::normalize(axis);
  glm::vec3 u, w;
  Basis(axis, u, w);
  std::vector<glm::vec3> pos, nrm;
  for (int r = 0; r <= sides; ++r) {
    const float ph = glm::two_pi<float>() * static_cast<float>(r) / static_cast<float>(sides);
    for (int s = 0; s <= segments; ++s) {
      const float th = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
      const glm::vec3 out = u * std::cos(th) + w * std::sin(th);
      const glm::vec3 n = out * std::cos(ph) + axis * std::sin(ph);
      pos.push_back(centre + out * radius + n * tube);
      nrm.push_back(n);
    }
  }
  Grid(pos, nrm, segments, sides + 1);
}

// Ends the current range of indices; when nothing was added since the last call, no empty submesh
// is made. After 36 indices and then 12 more, the ranges are {0, 36} and {36, 12}.
void MeshBuilder::NextSubmesh() {
  const auto n = static_cast<uint32_t>(i_.size());
  if (n == sub_start_) return;
  sub_.push_back({sub_start_, n - sub_start_});
  sub_start_ = n;
}

MeshPtr MeshBuilder::Finish(std::string name, bool skinned) {
  auto mesh = std::make_shared<Mesh>(std::move(name));
  // Must come before the indices are moved out. A mesh that was never split keeps an empty submesh
  // list.
  if (!sub_.empty()) NextSubmesh();  // close the last submesh
  // Faceted primitives add their corners in the order their triangles use them: the list is
  // then kept as it is.
  bool in_order = i_.size() == v_.size();
  for (size_t k = 0; in_order && k < i_.size(); ++k) in_order = i_[k] == k;
  if (in_order) {
    mesh->vertices = std::move(v_);
  } else {
    // Drop vertices no triangle uses (corners a faceted triangle copied).
    std::vector<uint32_t> remap(v_.size(), UINT32_MAX);
    mesh->vertices.reserve(v_.size());
    // Numbers vertices by first use. A single flat Triangle leaves six vertices and the indices 3
    // 4 5; afterwards there are three, indexed 0 1 2. The indices keep their count and order, so
    // submesh ranges still hold.
    for (uint32_t& i : i_) {
      if (remap[i] == UINT32_MAX) {
        remap[i] = static_cast<uint32_t>(mesh->vertices.size());
        mesh->vertices.push_back(v_[i]);
      }
      i = remap[i];
    }
  }
  mesh->indices = std::move(i_);
  mesh->submeshes = std::move(sub_);
  mesh->skinned = skinned;
  mesh->RecomputeBounds();
  *this = MeshBuilder{};
  // The builder is back at its defaults by now, so colour, bone, transform and flat shading must
  // be set again before another mesh.
  return mesh;
}

}  // namespace engine::render
