/*
 * Builds meshes from code by feeding simple shapes to a MeshBuilder and closing it with Finish. A
 * colour set on the builder applies to the shapes added after it, and NextSubmesh starts a new
 * material slot, so the order of the calls in a builder function matters. GetMesh is the way in by
 * name: it looks in its cache, reads optional sizes from brackets after the name, picks the
 * matching function and keeps the result for later callers.
 */
#include "engine/render/procedural.h"

#include <cstdio>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <string>

namespace engine::render {

namespace procedural {

MeshPtr Box() {
  MeshBuilder b;
  b.Box({0, 0, 0}, {1, 1, 1});
  return b.Finish("Box");
}

MeshPtr Sphere() {
  MeshBuilder b;
  b.Sphere({0, 0, 0}, 0.5f, 16, 10);
  return b.Finish("Sphere");
}

MeshPtr Capsule() {
  MeshBuilder b;
  b.Capsule({0, -0.5f, 0}, {0, 0.5f, 0}, 0.5f, 0.5f, 14, 4);
  return b.Finish("Capsule");
}

MeshPtr Cylinder() {
  MeshBuilder b;
  b.Cylinder({0, -1, 0}, {0, 1, 0}, 0.5f, 18);
  return b.Finish("Cylinder");
}

MeshPtr Plane() {
  MeshBuilder b;
  b.Quad({-5, 0, -5}, {10, 0, 0}, {0, 0, 10}, {0, 1, 0});
  return b.Finish("Plane");
}

MeshPtr Track(float length, float width) {
  MeshBuilder b;
  b.SetFlat(true);
  const float hw = width * 0.5f, tile = 2.0f;
  const glm::vec3 light = kTrackTileLight, dark = kTrackTileDark;
  // Tiles in a chequer across three lanes.
  const int rows = std::max(1, static_cast<int>(std::ceil(length / tile)));
  const int lanes = 3;
  // Faceted: 6 vertices a quad (3 tiles a row, 4 sides), 36 a border block (2 a row).
  const size_t corners = static_cast<size_t>(rows) * (lanes * 6 + 2 * 36) + 4 * 6;
  // Flat shading shares no corners, so vertices and indices are equal in number: 100 m gives 50
  // rows and 50 * (18 + 72) + 24 = 4524 of each.
  b.Reserve(corners, corners);
  for (int r = 0; r < rows; ++r) {
    // The last row is cut to the length: 5 m gives 3 rows, the third from z = 4 to 5.
    const float z0 = static_cast<float>(r) * tile, z1 = std::min(length, z0 + tile);
    for (int l = 0; l < lanes; ++l) {
      const float x0 = -hw + width * static_cast<float>(l) / lanes;
      b.SetColour(((r + l) & 1) ? dark : light);
      b.Quad({x0, 0, z0}, {width / lanes, 0, 0}, {0, 0, z1 - z0}, {0, 1, 0});
    }
  }
  // The slab's sides and underside.
  b.SetColour({0.62f, 0.66f, 0.82f});
  const float depth = 0.6f;
  b.Quad({-hw, -depth, 0}, {0, depth, 0}, {0, 0, length}, {-1, 0, 0});
  b.Quad({hw, -depth, 0}, {0, depth, 0}, {0, 0, length}, {1, 0, 0});
  b.Quad({-hw, -depth, 0}, {width, 0, 0}, {0, depth, 0}, {0, 0, -1});
  b.Quad({-hw, -depth, length}, {width, 0, 0}, {0, depth, 0}, {0, 0, 1});
  // From here on the shapes belong to submesh 1, which can carry a material of its own.
  b.NextSubmesh();
  // Borders: a rail on each side with coloured blocks.
  const float bw = 0.28f, bh = 0.32f;
  for (int side = 0; side < 2; ++side) {
    // The rails stand outside the width: a track of 6 m has their centres at x = -3.14 and 3.14.
    const float x = side ? hw + bw * 0.5f : -hw - bw * 0.5f;
    for (int r = 0; r < rows; ++r) {
      const float z0 = static_cast<float>(r) * tile, z1 = std::min(length, z0 + tile);
      b.SetColour((r & 1) ? glm::vec3(1.0f, 0.46f, 0.62f) : glm::vec3(1.0f, 1.0f, 1.0f));
      // Spans y = -0.2 to 0.32, so the rail's foot is sunk below the tiles and leaves no seam.
      b.Box({x, bh * 0.5f - 0.1f, (z0 + z1) * 0.5f}, {bw, bh + 0.2f, z1 - z0});
    }
  }
  return b.Finish("Track");
}

MeshPtr GateFrame(float width) {
  MeshBuilder b;
  const float hw = width * 0.5f, h = 3.0f, post = 0.28f;
  b.SetColour({0.97f, 0.97f, 1.0f});
  for (int side = 0; side < 2; ++side) {
    const float x = side ? hw : -hw;
    b.Box({x, h * 0.5f, 0}, {post, h, post});
    b.Box({x, 0.08f, 0}, {post * 1.6f, 0.16f, post * 1.6f});
  }
  b.Box({0, h + 0.14f, 0}, {width + post * 1.4f, 0.3f, post * 1.2f});
  b.SetColour({0.75f, 0.78f, 0.9f});
  b.Box({0, h - 0.06f, 0}, {width, 0.12f, post * 0.7f});
  b.NextSubmesh();
  b.SetColour({1, 1, 1});
  // Two panes with opposite normals, 1 mm apart so that they do not share a plane. They fill the
  // opening between the posts and below the crossbar: for a width of 6, x from -2.86 to 2.86 and y
  // from 0 to 2.88.
  b.Quad({-hw + post * 0.5f, 0.0f, 0}, {width - post, 0, 0}, {0, h - 0.12f, 0}, {0, 0, -1});
  b.Quad({-hw + post * 0.5f, 0.0f, 0.001f}, {width - post, 0, 0}, {0, h - 0.12f, 0}, {0, 0, 1});
  return b.Finish("GateFrame");
}

MeshPtr Blade() {
  MeshBuilder b;
  b.SetFlat(true);
  const glm::vec3 c(0, 0.9f, 0);
  b.SetColour({0.78f, 0.8f, 0.86f});
  b.Cylinder(c - glm::vec3(0, 0, 0.04f), c + glm::vec3(0, 0, 0.04f), 0.62f, 24);
  b.SetColour({0.95f, 0.96f, 1.0f});
  const int teeth = 12;
  for (int t = 0; t < teeth; ++t) {
    const float a = glm::two_pi<float>() * static_cast<float>(t) / teeth;
    // A tooth's root takes 24 of its 30 degrees and its tip stands over the first root corner,
    // which gives the saw its rake.
    const float a2 = a + glm::two_pi<float>() / teeth * 0.8f;
    // Roots at 0.6 lie inside the disc's radius of 0.62, so no gap shows between them.
    const glm::vec3 p0 = c + glm::vec3(std::cos(a), std::sin(a), 0) * 0.6f;
    const glm::vec3 p1 = c + glm::vec3(std::cos(a2), std::sin(a2), 0) * 0.6f;
    const glm::vec3 tip = c + glm::vec3(std::cos(a), std::sin(a), 0) * 0.85f;
    b.Triangle(p0 + glm::vec3(0, 0, 0.03f), p1 + glm::vec3(0, 0, 0.03f), tip, {0, 0, 1});
    b.Triangle(p0 - glm::vec3(0, 0, 0.03f), p1 - glm::vec3(0, 0, 0.03f), tip, {0, 0, -1});
  }
  b.SetColour({0.95f, 0.3f, 0.3f});
  b.Cylinder(c - glm::vec3(0, 0, 0.09f), c + glm::vec3(0, 0, 0.09f), 0.14f, 12);
  return b.Finish("Blade");
}

MeshPtr Spike() {
  MeshBuilder b;
  b.SetFlat(true);
  b.SetColour({0.45f, 0.45f, 0.55f});
  b.Box({0, 0.05f, 0}, {1.2f, 0.1f, 1.2f});
  b.SetColour({0.9f, 0.92f, 0.98f});
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Centres lie at -0.4, 0 and 0.4; with a radius of 0.14 the outer cones end at 0.54, inside
      // the plate's 0.6.
      const glm::vec3 base(-0.4f + 0.4f * i, 0.1f, -0.4f + 0.4f * j);
      b.Cone(base, base + glm::vec3(0, 0.55f, 0), 0.14f, 6);
    }
  return b.Finish("Spike");
}

MeshPtr Column() {
  MeshBuilder b;
  b.SetFlat(true);
  b.SetColour({0.95f, 0.93f, 0.88f});
  b.Box({0, 0.15f, 0}, {1.0f, 0.3f, 1.0f});
  b.Cylinder({0, 0.3f, 0}, {0, 3.6f, 0}, 0.34f, 12);
  b.TaperedBox({0, 3.7f, 0}, {0.75f, 0.2f, 0.75f}, {1.35f, 1.35f});
  b.Box({0, 3.9f, 0}, {1.05f, 0.2f, 1.05f});
  return b.Finish("Column");
}

MeshPtr Lamp() {
  MeshBuilder b;
  b.SetFlat(true);
  b.SetColour({0.3f, 0.33f, 0.42f});
  b.Cylinder({0, 0, 0}, {0, 0.3f, 0}, 0.22f, 10);
  b.Cylinder({0, 0.3f, 0}, {0, 4.2f, 0}, 0.08f, 8);
  b.Cylinder({0, 4.2f, 0}, {0.7f, 4.45f, 0}, 0.06f, 8);
  b.TaperedBox({0.75f, 4.35f, 0}, {0.5f, 0.22f, 0.36f}, {0.5f, 0.5f});
  // The lit face is just a pale vertex colour; no light is made here.
  b.SetColour({1.0f, 0.96f, 0.7f});
  b.Box({0.75f, 4.21f, 0}, {0.4f, 0.06f, 0.28f});
  return b.Finish("Lamp");
}

MeshPtr FinishArch(float width) {
  MeshBuilder b;
  const float hw = width * 0.5f, h = 4.2f;
  b.SetFlat(true);
  b.SetColour({1.0f, 0.82f, 0.25f});
  for (int side = 0; side < 2; ++side) {
    const float x = side ? hw + 0.3f : -hw - 0.3f;
    b.Box({x, h * 0.5f, 0}, {0.45f, h, 0.45f});
  }
  // The chequered banner.
  const int cols = 12, rows = 2;
  // The banner runs from post centre to post centre: for a width of 6, 6.6 / 12 = 0.55 a block, in
  // two rows from y = 3.6 to 4.4.
  const float bw = (width + 0.6f) / cols, bh = 0.4f;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      b.SetColour(((r + c) & 1) ? glm::vec3(0.12f, 0.12f, 0.16f) : glm::vec3(1.0f));
      b.Box({-hw - 0.3f + bw * (c + 0.5f), h - 0.2f - bh * (r + 0.5f) + 0.4f, 0}, {bw, bh, 0.2f});
    }
  // A chequered strip on the ground.
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < 2; ++r) {
      b.SetColour(((r + c) & 1) ? glm::vec3(0.12f, 0.12f, 0.16f) : glm::vec3(1.0f));
      const float w = width / cols;
      // Raised 1 cm so that the strip does not flicker against the track's top at y = 0.
      b.Quad({-hw + w * c, 0.01f, -0.5f + 0.5f * r}, {w, 0, 0}, {0, 0, 0.5f}, {0, 1, 0});
    }
  return b.Finish("FinishArch");
}

MeshPtr Carrier() {
  MeshBuilder b;
  b.SetFlat(true);
  b.SetColour({1.0f, 0.86f, 0.35f});
  b.Cylinder({0, 0, 0}, {0, 0.35f, 0}, 1.1f, 16);
  b.SetColour({1.0f, 1.0f, 1.0f});
  b.Cylinder({0, 0.35f, 0}, {0, 0.45f, 0}, 0.95f, 16);
  b.SetColour({1.0f, 0.55f, 0.7f});
  b.Torus({0, 0.42f, 0}, {0, 1, 0}, 1.05f, 0.07f, 24, 6);
  return b.Finish("Carrier");
}

}  // namespace procedural

// The full text is the key, so Track and Track(100,6) are two meshes of the same shape. The cache
// holds its meshes until the program ends and takes no lock, so calls must come from one thread.
MeshPtr GetMesh(std::string_view name) {
  static std::map<std::string, MeshPtr, std::less<>> cache;
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  const std::string n(name);
  const size_t paren = n.find('(');
  const std::string base = n.substr(0, paren);
  float a = 0.0f, c = 0.0f;
  int args = 0;
  if (paren != std::string::npos) {
    if (n.back() != ')') return nullptr;
    // Track(80) reads one number and leaves the width at its default of 6; Track(80,5) reads both.
    // Empty brackets read none and give null.
    args = std::sscanf(n.c_str() + paren + 1, "%f,%f", &a, &c);
    // Written as "not greater than zero" so that NaN is refused too.
    if (args < 1 || !(a > 0.0f) || (args == 2 && !(c > 0.0f))) return nullptr;
  }
  MeshPtr m;
  // Fixed shapes take no arguments: Box(2) matches no branch and ends as null.
  if (base == "Box" && !args)
    m = procedural::Box();
  else if (base == "Sphere" && !args)
    m = procedural::Sphere();
  else if (base == "Capsule" && !args)
    m = procedural::Capsule();
  else if (base == "Cylinder" && !args)
    m = procedural::Cylinder();
  else if (base == "Plane" && !args)
    m = procedural::Plane();
  else if (base == "Humanoid" && !args)
    m = procedural::Humanoid();
  else if (base == "Track")
    m = procedural::Track(args ? a : 100.0f, args == 2 ? c : 6.0f);
  else if (base == "GateFrame" && args < 2)
    m = procedural::GateFrame(args ? a : 6.0f);
  else if (base == "Blade" && !args)
    m = procedural::Blade();
  else if (base == "Spike" && !args)
    m = procedural::Spike();
  else if (base == "Column" && !args)
    m = procedural::Column();
  else if (base == "Lamp" && !args)
    m = procedural::Lamp();
  else if (base == "FinishArch" && args < 2)
    m = procedural::FinishArch(args ? a : 6.0f);
  else if (base == "Carrier" && !args)
    m = procedural::Carrier();
  // An unknown name is not kept, so it goes through the whole chain again each time.
  if (m) cache.emplace(n, m);
  return m;
}

}  // namespace engine::render
