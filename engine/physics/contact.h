#pragma once
// What a collision call receives: the other collider, its object and tag, and where they touch.
#include <glm/glm.hpp>
#include <string>

namespace engine {

class Collider;
class RigidBody;
class SceneObject;

struct Contact {
  Collider* other = nullptr;          // the collider touched
  Collider* self = nullptr;           // this object's collider that touched it
  glm::vec3 point{0.0f};              // world position of the deepest contact point
  glm::vec3 normal{0.0f};             // world direction from the other collider into this one
  glm::vec3 relative_velocity{0.0f};  // this body's velocity minus the other's, at the point

  SceneObject& Object() const;     // the other collider's scene object
  const std::string& Tag() const;  // the other collider's object's tag
  RigidBody* Body() const;         // the other collider's rigid body, or null when static
};

}  // namespace engine
