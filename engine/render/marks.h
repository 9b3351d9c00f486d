#pragma once
// Marks: flat shapes that stand beside a colour so that nobody needs colour vision alone to
// tell colours apart (a triangle, a circle, a square, a cross). Each is a white shape on a dark
// rim, its colours in the vertices, built once and shared: draw it with a white "Unlit"
// material (assets/materials/Mark.json), and every mark of one shape in the view is one
// instanced draw, however many stand there.
#include <optional>
#include <string_view>

#include "engine/render/mesh.h"

namespace engine::render {

enum class MarkShape { None, Triangle, Circle, Square, Cross };

// "None", "Triangle", "Circle", "Square", "Cross".
const char* MarkShapeName(MarkShape shape);
std::optional<MarkShape> MarkShapeFromName(std::string_view name);

// The mark in the XY plane at z = 0, facing +Z, fitting a 1 x 1 square centred on the origin
// (scale its object to size it). The rim is a tenth of the width; the white shape inside and
// the rim never overlap, so nothing flickers at a distance. Null for None.
MeshPtr MarkMesh(MarkShape shape);

}  // namespace engine::render
