/*
 * Switches pooled objects on and off as they are handed out and taken back, and shows with a
 * bullet how a unit adds its own behaviour by calling the base method first.
 */
#include "kit/gopool.h"

#include <string>

#include "engine/core/clone.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"

void GOPoolUnit::OnInit() {
  Owner().SetActive(false);
}
void GOPoolUnit::OnRecovery() {
  Owner().SetActive(false);
}
void GOPoolUnit::OnPop() {
  Owner().SetActive(true);
}

void Bullet_GOPOOL::OnInit() {
  GOPoolUnit::OnInit();
}

void Bullet_GOPOOL::OnPop() {
  // The base call comes first so that the object is active by the time its body is pushed.
  GOPoolUnit::OnPop();
  auto* body = Owner().GetComponent<engine::RigidBody>();
  if (!body)
    return engine::Log::Error("Bullet_GOPOOL \"" + Owner().Path() + "\" has no rigid body");
  body->AddForce({0.0f, 0.0f, 10.0f}, engine::ForceMode::Force);
}

void Bullet_GOPOOL::OnRecovery() {
  GOPoolUnit::OnRecovery();
  auto* body = Owner().GetComponent<engine::RigidBody>();
  if (!body)
    return engine::Log::Error("Bullet_GOPOOL \"" + Owner().Path() + "\" has no rigid body");
  // Clears the speed left from this flight; otherwise the next hand-out would add its push to it.
  body->SetVelocity({0.0f, 0.0f, 0.0f});
}

void Bullet_GOPOOL::TriggerEntered(engine::Collider& other) {
  // Reaching the finish means nothing to a bullet yet.
  [[maybe_unused]] const bool at_finish = other.Owner().CompareTag("Finish");
}

TS_REGISTER_COMPONENT(GOPoolUnit) {}
TS_REGISTER_COMPONENT(Bullet_GOPOOL) {}

engine::SceneObject* CopySceneObject(engine::SceneObject& original, engine::SceneObject* parent) {
  return &engine::CloneObject(original, parent);
}
