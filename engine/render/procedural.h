#pragma once
// Procedural meshes: the primitives and the game's set pieces, built in code (no model files).
// All share one style: low-poly, faceted props, smooth characters, colours in the vertices
// multiplied by the material colour (so a "White" material shows them as they are).
#include <glm/glm.hpp>
#include <string_view>

#include "engine/render/mesh.h"

namespace engine::render {

// A mesh by name, built once and shared:
//   "Box" (1 m cube, centred), "Sphere" (0.5 radius), "Capsule" (2 m tall, 0.5 radius),
//   "Cylinder" (2 m tall, 0.5 radius), "Plane" (10 x 10 m, facing up), "Humanoid",
//   "Track" or "Track(length,width)", "GateFrame" or "GateFrame(width)", "Blade", "Spike",
//   "Column", "Lamp", "FinishArch" or "FinishArch(width)", "Carrier".
// Null for an unknown name.
MeshPtr GetMesh(std::string_view name);

namespace procedural {
MeshPtr Box();
MeshPtr Sphere();
MeshPtr Capsule();
MeshPtr Cylinder();
MeshPtr Plane();
// The skinned low-poly body of engine/assets/humanoid_rig.h, weighted to its bones.
MeshPtr Humanoid();
// The track: a slab from z = 0 to z = length, top at y = 0, |x| <= width / 2, tiled, with
// raised borders on both sides. Submesh 0 is the surface, 1 the borders.
MeshPtr Track(float length, float width);
// The track's two tile colours (times its material's colour): a mid-light blue-grey, darker
// than white and yellow figures and lighter than red, blue and grey ones, so every figure
// stands out from the track by its lightness as well as its hue.
inline constexpr glm::vec3 kTrackTileLight{0.71f, 0.74f, 0.83f};
inline constexpr glm::vec3 kTrackTileDark{0.64f, 0.68f, 0.78f};
// A gate across the track: posts and a lintel (submesh 0) around a glass panel (submesh 1,
// meant for a transparent colour material). Feet at y = 0, centred on x = 0.
MeshPtr GateFrame(float width);
// A spinning saw blade (disc in the XY plane, radius 0.8, centred 0.9 above the ground).
MeshPtr Blade();
// A cluster of floor spikes on a plate (1.2 m square).
MeshPtr Spike();
// A classical column, 4 m tall, base on y = 0.
MeshPtr Column();
// A street lamp, 4.5 m tall, head leaning towards +X.
MeshPtr Lamp();
// The finish arch across the track with a chequered banner.
MeshPtr FinishArch(float width);
// The round podium the rescued girl is carried off on.
MeshPtr Carrier();
}  // namespace procedural

}  // namespace engine::render
