#pragma once
// Colliders: the shapes physics sees. A collider on an object with a RigidBody becomes part of
// that body (a trigger collider rides along with it); a collider without one is static (it
// still follows its object when game code moves it). Disabling a collider takes it out of the
// world: it raises no contacts and no query finds it.
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "engine/core/component.h"

class btCollisionShape;

namespace engine {

class PhysicsWorld;
class RigidBody;
struct PhysObject;

class Collider : public Component {
 public:
  bool IsTrigger() const { return trigger_; }
  void SetTrigger(bool on);
  // Offset of the shape's centre from the object's origin, in the object's local space.
  const glm::vec3& Center() const { return center_; }
  void SetCenter(const glm::vec3& c);
  float Friction() const { return friction_; }
  void SetFriction(float f);
  float Bounciness() const { return bounciness_; }
  void SetBounciness(float b);

  // The rigid body this collider is part of (the one on its own object), or null when static.
  RigidBody* AttachedBody() const;
  // True while the collider takes part in the simulation (enabled, on an active object, joined).
  bool InWorld() const { return obj_ != nullptr; }

  // The shape at the given world scale of the object, centred at the shape's own origin.
  virtual std::unique_ptr<btCollisionShape> MakeShape(const glm::vec3& scale) const = 0;
  // What MakeShape makes, as numbers (its kind and its dimensions before the scale): two
  // colliders of one recipe make the same shape at the same scale, so that the world finds the
  // shape it shares without making one to compare. False for shapes that are not shared.
  struct Recipe {
    // Kinds, numbers as the key they go into is: a capsule's adds its axis (0, 1, 2).
    static constexpr float kBox = 1.0f, kSphere = 2.0f, kCapsule = 3.0f;
    float kind = 0.0f, a = 0.0f, b = 0.0f, c = 0.0f;
  };
  virtual bool ShapeRecipe(Recipe&) const { return false; }
  // A mesh collider stays out of a body (static only).
  bool IsMesh() const { return mesh_; }

 protected:
  void Enabled() override;
  void Disabled() override;
  void Destroyed() override;
  // Called after a shape parameter changed: the world rebuilds what uses this collider.
  void ShapeChanged();
  bool mesh_ = false;

 private:
  friend class PhysicsWorld;
  friend struct PhysObject;
  bool trigger_ = false;
  glm::vec3 center_{0.0f};
  float friction_ = 0.5f;
  float bounciness_ = 0.0f;
  PhysObject* obj_ = nullptr;  // the world object that holds this collider's shape
  int child_ = -1;             // its index in that object's compound shape, -1 when alone
  bool pending_ = false;       // waiting to join at the next flush
};

class BoxCollider : public Collider {
 public:
  const glm::vec3& Size() const { return size_; }
  void SetSize(const glm::vec3& s);
  std::unique_ptr<btCollisionShape> MakeShape(const glm::vec3& scale) const override;
  bool ShapeRecipe(Recipe& out) const override;

 private:
  friend struct BoxColliderFields;
  glm::vec3 size_{1.0f};
};

class SphereCollider : public Collider {
 public:
  float Radius() const { return radius_; }
  void SetRadius(float r);
  std::unique_ptr<btCollisionShape> MakeShape(const glm::vec3& scale) const override;
  bool ShapeRecipe(Recipe& out) const override;

 private:
  float radius_ = 0.5f;
};

// A capsule along one local axis (0 = x, 1 = y, 2 = z); Height includes both caps.
class CapsuleCollider : public Collider {
 public:
  float Radius() const { return radius_; }
  void SetRadius(float r);
  float Height() const { return height_; }
  void SetHeight(float h);
  int Direction() const { return direction_; }
  void SetDirection(int axis);
  std::unique_ptr<btCollisionShape> MakeShape(const glm::vec3& scale) const override;
  bool ShapeRecipe(Recipe& out) const override;

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

// A fixed triangle mesh (track pieces, ramps), in the object's local space. Static only: on an
// object with a dynamic body it is left out of the body with an error.
class MeshCollider : public Collider {
 public:
  MeshCollider() { mesh_ = true; }
  void SetMesh(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices);
  const std::vector<glm::vec3>& Vertices() const { return vertices_; }
  const std::vector<uint32_t>& Indices() const { return indices_; }
  std::unique_ptr<btCollisionShape> MakeShape(const glm::vec3& scale) const override;

 private:
  std::vector<glm::vec3> vertices_;
  std::vector<uint32_t> indices_;
};

}  // namespace engine
