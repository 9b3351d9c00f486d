#pragma once
// The engine's one text form for vectors in log lines: "(x, y, z)" with two decimals each,
// "(1.00, -0.50, 12.25)". Every log text that shows a vector uses it.
#include <glm/glm.hpp>
#include <string>

namespace engine {

std::string VectorText(const glm::vec2& v);
std::string VectorText(const glm::vec3& v);

}  // namespace engine
