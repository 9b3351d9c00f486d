#include "kit/gopool.h"

#include <set>
#include <string>
#include <typeindex>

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

SceneObject& CopyTree(const SceneObject& from, SceneObject* parent) {
  SceneObject& to = from.GetScene().CreateObject(from.Name(), parent);
  to.SetTag(from.Tag());
  to.SetLayer(from.Layer());
  to.SetLocalPose(from.LocalPosition(), from.LocalRotation());
  to.SetLocalScale(from.LocalScale());
  to.SetActive(from.ActiveSelf());
  for (const auto& c : from.Components()) {
    if (!c->Alive()) continue;
    const ComponentType* type = ComponentRegistry::Get().Find(typeid(*c));
    if (!type) {
      static std::set<std::type_index> told;
      if (told.insert(typeid(*c)).second)
        Log::Warning("GOPool: a component of \"" + from.Path() +
                     "\" has an unregistered type and is left out of its copies");
      continue;
    }
    Component& made = type->add(to);
    CopySettings(*c, made);
    made.SetEnabled(c->IsEnabled());
  }
  for (const SceneObject* child : from.Children()) CopyTree(*child, &to);
  return to;
}

}  // namespace

engine::SceneObject* CopySceneObject(engine::SceneObject& original, engine::SceneObject* parent) {
  Scene& scene = original.GetScene();
  scene.BeginBatch();  // the whole copy stands before any of it wakes
  SceneObject& copy = CopyTree(original, parent);
  scene.EndBatch();
  return &copy;
}

GOPoolCopier& GOPoolCopy() {
  static GOPoolCopier copier = CopySceneObject;
  return copier;
}
