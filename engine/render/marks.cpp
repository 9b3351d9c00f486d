#include "engine/render/marks.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace engine::render {

namespace {

constexpr float kRim = 0.1f;  // the rim's width, of the mark's 1-unit width
const glm::vec3 kFill(1.0f), kRimColour(0.09f, 0.09f, 0.13f);
const glm::vec3 kFront(0.0f, 0.0f, 1.0f);

// A ring between two outlines of the same vertex count (the outer one around the inner one,
// corresponding vertices), drawn as quads.
void Ring(MeshBuilder& b, const std::vector<glm::vec2>& inner,
          const std::vector<glm::vec2>& outer) {
  b.SetColour(kRimColour);
  const size_t n = inner.size();
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    const glm::vec3 a(inner[i], 0.0f), bb(inner[j], 0.0f), c(outer[j], 0.0f), d(outer[i], 0.0f);
    b.Triangle(a, bb, c, kFront);
    b.Triangle(a, c, d, kFront);
  }
}

// A convex outline filled from its centre.
void Fan(MeshBuilder& b, const std::vector<glm::vec2>& outline, glm::vec2 centre) {
  b.SetColour(kFill);
  for (size_t i = 0; i < outline.size(); ++i) {
    const size_t j = (i + 1) % outline.size();
    b.Triangle(glm::vec3(centre, 0.0f), glm::vec3(outline[i], 0.0f), glm::vec3(outline[j], 0.0f),
               kFront);
  }
}

// A regular polygon of `n` corners: outer circumradius r (first corner straight up), the inner
// outline kRim inside it all round.
void Regular(MeshBuilder& b, int n, float r, glm::vec2 centre, float turn = 0.0f) {
  const float pi = 3.14159265f;
  const float inradius = r * std::cos(pi / static_cast<float>(n));
  const float k = (inradius - kRim) / inradius;
  std::vector<glm::vec2> outer, inner;
  for (int i = 0; i < n; ++i) {
    const float a = pi * 0.5f + turn + 2.0f * pi * static_cast<float>(i) / static_cast<float>(n);
    const glm::vec2 p(std::cos(a) * r, std::sin(a) * r);
    outer.push_back(centre + p);
    inner.push_back(centre + p * k);
  }
  Fan(b, inner, centre);
  Ring(b, inner, outer);
}

MeshPtr Build(MarkShape shape) {
  MeshBuilder b;
  b.SetFlat(true);
  switch (shape) {
    case MarkShape::None:
      return nullptr;
    case MarkShape::Triangle: {
      // Side 1, its bounding box centred: the centre (incentre) sits a third of the height up.
      const float h = std::sqrt(3.0f) * 0.5f;
      Regular(b, 3, 1.0f / std::sqrt(3.0f), {0.0f, -h / 2.0f + h / 3.0f});
      break;
    }
    case MarkShape::Circle:
      Regular(b, 32, 0.5f, {0.0f, 0.0f});
      break;
    case MarkShape::Square:
      // A little smaller than the box: a square looks heavier than a circle of the same width.
      Regular(b, 4, 0.44f * std::sqrt(2.0f), {0.0f, 0.0f}, 3.14159265f * 0.25f);
      break;
    case MarkShape::Cross: {
      // A plus of arms 0.38 wide; each outline corner moves out by kRim in both axes.
      const float w = 0.19f, l = 0.5f;
      const std::array<glm::vec2, 12> corners{{{w, l},
                                               {-w, l},
                                               {-w, w},
                                               {-l, w},
                                               {-l, -w},
                                               {-w, -w},
                                               {-w, -l},
                                               {w, -l},
                                               {w, -w},
                                               {l, -w},
                                               {l, w},
                                               {w, w}}};
      std::vector<glm::vec2> outer, inner;
      for (glm::vec2 c : corners) {
        outer.push_back(c);
        inner.push_back(c - glm::sign(c) * kRim);
      }
      // The white plus as three rectangles that do not overlap: the bar across and the two
      // arms above and below it.
      const float wi = w - kRim, li = l - kRim;
      b.SetColour(kFill);
      auto rect = [&b](glm::vec2 lo, glm::vec2 hi) {
        b.Quad(glm::vec3(lo, 0.0f), glm::vec3(hi.x - lo.x, 0.0f, 0.0f),
               glm::vec3(0.0f, hi.y - lo.y, 0.0f), kFront);
      };
      rect({-li, -wi}, {li, wi});
      rect({-wi, wi}, {wi, li});
      rect({-wi, -li}, {wi, -wi});
      Ring(b, inner, outer);
      break;
    }
  }
  return b.Finish(std::string("Mark") + MarkShapeName(shape));
}

}  // namespace

const char* MarkShapeName(MarkShape shape) {
  switch (shape) {
    case MarkShape::None:
      return "None";
    case MarkShape::Triangle:
      return "Triangle";
    case MarkShape::Circle:
      return "Circle";
    case MarkShape::Square:
      return "Square";
    case MarkShape::Cross:
      return "Cross";
  }
  return "";
}

std::optional<MarkShape> MarkShapeFromName(std::string_view name) {
  for (MarkShape s : {MarkShape::None, MarkShape::Triangle, MarkShape::Circle, MarkShape::Square,
                      MarkShape::Cross})
    if (name == MarkShapeName(s)) return s;
  return std::nullopt;
}

MeshPtr MarkMesh(MarkShape shape) {
  static std::array<MeshPtr, 5> made;
  MeshPtr& m = made[static_cast<size_t>(shape)];
  if (!m) m = Build(shape);
  return m;
}

}  // namespace engine::render
