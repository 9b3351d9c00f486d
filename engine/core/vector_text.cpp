#include "engine/core/vector_text.h"

#include <cstdio>

namespace engine {

namespace {
// A value that rounds to zero prints as 0.00, never -0.00.
float Tidy(float f) {
  return (f > -0.005f && f < 0.005f) ? 0.0f : f;
}
}  // namespace

std::string VectorText(const glm::vec2& v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", Tidy(v.x), Tidy(v.y));
  return buf;
}

std::string VectorText(const glm::vec3& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", Tidy(v.x), Tidy(v.y), Tidy(v.z));
  return buf;
}

}  // namespace engine
