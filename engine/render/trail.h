#pragma once
// Motion trail: a ribbon left behind its object while `Emitting` is set. A new point is laid
// when the object has moved at least `MinVertexDistance` from the last one; points fade and
// narrow over `Time` seconds (game time), so switching off lets the ribbon die away.
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/platform/block_pool.h"

namespace engine::render {

class MotionTrail : public Component {
 public:
  bool Emitting = true;            // the trail's active flag
  float Time = 0.35f;              // lifetime of a point, seconds
  float MinVertexDistance = 0.1f;  // metres between points
  float StartWidth = 0.5f;
  float EndWidth = 0.0f;
  glm::vec4 Colour{1.0f, 1.0f, 1.0f, 0.75f};
  glm::vec3 Offset{0.0f, 0.2f, 0.0f};  // from the object's origin, in its own space

  void SetEmitting(bool on) { Emitting = on; }
  bool IsEmitting() const { return Emitting; }
  void Clear() { points_.clear(); }

  struct Point {
    glm::vec3 position;
    float age;
  };
  const PoolVector<Point>& Points() const { return points_; }
  // Where the ribbon ends now while emitting (the object itself, between laid points).
  glm::vec3 Head() const;
  // Ages the points and lays new ones (the renderer's animation step calls it).
  void Step(float dt);

 protected:
  void Enabled() override;
  void Disabled() override;

 private:
  PoolVector<Point> points_;  // oldest first; from the block pool (it grows as the trail runs)
};

}  // namespace engine::render
