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
  body->SetVelocity({0.0f, 0.0f, 0.0f});
}

void Bullet_GOPOOL::TriggerEntered(engine::Collider& other) {
  // Reaching the finish means nothing to a bullet yet.
  [[maybe_unused]] const bool at_finish = other.Owner().CompareTag("Finish");
}

TS_REGISTER_COMPONENT(GOPoolUnit) {}
TS_REGISTER_COMPONENT(Bullet_GOPOOL) {}

namespace {

using namespace engine;

// The physics components carry their settings over; they are set before the copy wakes.
void CopySettings(const Component& from, Component& to) {
  if (auto* a = dynamic_cast<const RigidBody*>(&from)) {
    auto& b = static_cast<RigidBody&>(to);
    b.SetMass(a->Mass());
    b.SetKinematic(a->IsKinematic());
    b.SetUseGravity(a->UseGravity());
    b.SetFreezeRotation(a->FreezeRotation());
    b.SetDamping(a->LinearDamping(), a->AngularDamping());
    return;
  }
  auto* a = dynamic_cast<const Collider*>(&from);
  if (!a) return;
  auto& b = static_cast<Collider&>(to);
  b.SetTrigger(a->IsTrigger());
  b.SetCenter(a->Center());
  b.SetFriction(a->Friction());
  b.SetBounciness(a->Bounciness());
  if (auto* x = dynamic_cast<const BoxCollider*>(a))
    static_cast<BoxCollider&>(b).SetSize(x->Size());
  if (auto* x = dynamic_cast<const SphereCollider*>(a))
    static_cast<SphereCollider&>(b).SetRadius(x->Radius());
  if (auto* x = dynamic_cast<const CapsuleCollider*>(a)) {
    auto& y = static_cast<CapsuleCollider&>(b);
    y.SetRadius(x->Radius());
    y.SetHeight(x->Height());
    y.SetDirection(x->Direction());
  }
  if (auto* x = dynamic_cast<const MeshCollider*>(a))
    static_cast<MeshCollider&>(b).SetMesh(x->Vertices(), x->Indices());
}

// Pairs each object of the original tree with its copy (same shape, same order).
void CopyPhysics(const SceneObject& from, SceneObject& to) {
  const auto& a = from.Components();
  const auto& b = to.Components();
  size_t j = 0;
  for (const auto& c : a) {
    if (!c->Alive() || !ComponentRegistry::Get().Find(typeid(*c))) continue;
    while (j < b.size() && typeid(*b[j]) != typeid(*c)) ++j;
    if (j == b.size()) break;
    CopySettings(*c, *b[j++]);
  }
  for (size_t i = 0; i < from.Children().size() && i < to.Children().size(); ++i)
    CopyPhysics(*from.Children()[i], *to.Children()[i]);
}

}  // namespace

engine::SceneObject* CopySceneObject(engine::SceneObject& original, engine::SceneObject* parent) {
  Scene& scene = original.GetScene();
  scene.BeginBatch();  // the physics settings are in place before the copy wakes
  SceneObject& copy = CloneObject(original, parent);
  CopyPhysics(original, copy);
  scene.EndBatch();
  return &copy;
}
