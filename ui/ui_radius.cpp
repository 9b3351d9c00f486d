#include "ui/ui_radius.h"

#include <cmath>

#include "engine/core/fields.h"

void UIRadius::ModifyMesh(engine::ui::VertexList& vh) {
  if (!IsActiveAndEnabled() || radius == 0) return;
  constexpr float kPi = 3.14159265358979f;
  const float r = static_cast<float>(radius);
  const size_t quads = vh.Count() / 4;  // a partial quad at the end stays as it is
  engine::ui::UIVertex v[4];
  for (size_t q = 0; q < quads; ++q) {
    for (size_t k = 0; k < 4; ++k) vh.Read(4 * q + k, v[k]);
    // The quad's centre is the middle of its diagonal.
    const glm::vec3 c = (v[0].position + v[2].position) * 0.5f;
    const float theta = kPi / 2.0f - spaceCoff * c.x / r;
    const glm::vec3 on_circle(r * std::cos(theta), r * std::sin(theta), 0.0f);
    const float phi = (theta * 180.0f / kPi - 90.0f) * kPi / 180.0f;
    const float cs = std::cos(phi), sn = std::sin(phi);
    for (size_t k = 0; k < 4; ++k) {
      const glm::vec3 d = v[k].position - c;
      glm::vec3 p = on_circle + glm::vec3(cs * d.x - sn * d.y, sn * d.x + cs * d.y, d.z);
      // The circle's centre sits radius below the line, so the arc's top is on the line.
      p.y = p.y - r + c.y;
      v[k].position = p;
      vh.Write(4 * q + k, v[k]);
    }
  }
}

TS_REGISTER_COMPONENT(UIRadius) {
  type.Field("radius", &UIRadius::radius).Field("spaceCoff", &UIRadius::spaceCoff);
}
