/*
 * Keeps the list of points that a moving object leaves behind it, for the renderer to draw as a
 * ribbon. Enabling the component empties the list and enters it in the render system's trails;
 * disabling takes it out again. In between, Step ages the points, drops the expired ones and lays
 * new ones.
 */
#include "engine/render/trail.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/scene_object.h"
#include "engine/render/render_system.h"

namespace engine::render {

void MotionTrail::Step(float dt) {
  for (Point& p : points_) p.age += dt;
  // Points are stored oldest first and age together, so the expired ones form a run at the front
  // and the scan can stop at the first live one.
  size_t dead = 0;
  while (dead < points_.size() && points_[dead].age >= Time) ++dead;
  if (dead > 0) points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(dead));
  // Ageing comes before this return so that a trail switched off still fades out.
  if (!Emitting) return;
  const glm::vec3 here = Owner().TransformPoint(Offset);
  if (points_.empty()) {
    points_.push_back({here, 0.0f});
    return;
  }
  const glm::vec3 d = here - points_.back().position;
  // Compares squared lengths to avoid a square root: the default spacing of 0.1 is tested as 0.01.
  if (glm::dot(d, d) >= MinVertexDistance * MinVertexDistance) points_.push_back({here, 0.0f});
}

glm::vec3 MotionTrail::Head() const {
  return Owner().TransformPoint(Offset);
}

void MotionTrail::Enabled() {
  // Old points would otherwise join the place where the object was disabled to the place where it
  // comes back.
  points_.clear();
  RenderLists::Add(RenderSystem::Of(GetScene().GetEngine()).Lists().trails, this);
}
void MotionTrail::Disabled() {
  if (auto* rs = GetScene().GetEngine().FindSystem<RenderSystem>())
    RenderLists::Remove(rs->Lists().trails, this);
}

TS_REGISTER_COMPONENT(MotionTrail) {
  type.Field("Emitting", &MotionTrail::Emitting).Field("Time", &MotionTrail::Time);
  type.Field("MinVertexDistance", &MotionTrail::MinVertexDistance);
  type.Field("StartWidth", &MotionTrail::StartWidth).Field("EndWidth", &MotionTrail::EndWidth);
  type.Field("Colour", &MotionTrail::Colour).Field("Offset", &MotionTrail::Offset);
}

}  // namespace engine::render
