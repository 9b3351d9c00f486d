#pragma once
// The component base: behaviour attached to a scene object, driven by the engine's lifecycle
// calls (see docs/ARCHITECTURE.md for their order).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/callback.h"
#include "engine/core/ref.h"

namespace engine {

class SceneObject;
class Collider;
struct Contact;
class Routine;
class Scene;

using RoutineId = uint64_t;

class Component : public LiveObject {
 public:
  Component() = default;
  ~Component() override;
  // Components come and go by the thousand as levels are placed and cleared: their memory is
  // kept in pools by size and handed out again.
  static void* operator new(size_t n) { return SizedPool::Allocate(n); }
  static void operator delete(void* p, size_t n) noexcept { SizedPool::Release(p, n); }

  SceneObject& Owner() const { return *owner_; }
  Scene& GetScene() const;
  const std::string& Name() const;
  bool CompareTag(std::string_view tag) const;

  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Enabled and on an object that is active in the hierarchy.
  bool IsActiveAndEnabled() const;

  // The registered type name ("" for unregistered types).
  std::string_view TypeName() const;
  // The number of its registered type, when that is its own class; kNoKind otherwise.
  static constexpr uint32_t kNoKind = ~uint32_t{0};
  uint32_t Kind() const { return kind_; }

  // Routines: run until their first suspension at once, then resume from the frame loop.
  // They stop when this component is destroyed or its object is deactivated.
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();

  // One-shot delayed calls in scaled game time, dropped with this component.
  // Invoke calls a method registered by name for this component's type.
  void Invoke(std::string_view method, float delay);
  // A delayed call of any function, owned by this component.
  void After(float delay, Callback<void()> fn);
  void CancelInvoke(std::string_view method);
  bool IsInvoking(std::string_view method) const;

 protected:
  friend class SceneObject;
  friend class Scene;

  // Lifecycle calls; each runs at most where docs/ARCHITECTURE.md says.
  virtual void Created() {}
  virtual void Enabled() {}
  virtual void FirstFrame() {}
  // The base versions tell the scene that this type has no per-frame work, so it leaves the list.
  virtual void Frame() { has_frame_ = false; }
  virtual void AfterFrame() { has_after_frame_ = false; }
  virtual void Disabled() {}
  virtual void Destroyed() {}

 public:
  // Contact calls, raised by the physics step.
  virtual void TriggerEntered(Collider&) {}
  virtual void TriggerExited(Collider&) {}
  // The base version tells the physics that this type has no collision handler: a touching
  // pair of two objects whose components have none is not followed from step to step.
  virtual void Collided(const Contact&) { has_collided_ = false; }
  // False once the base Collided() ran for this component (its type handles no collisions).
  bool HandlesCollisions() const { return has_collided_; }

 private:
  SceneObject* owner_ = nullptr;
  const struct ComponentType* type_ = nullptr;
  // What the type tests of SceneObject::GetComponent and its kin remember their answers by.
  uint32_t kind_ = kNoKind;
  uint64_t order_ = 0;      // creation order
  size_t frame_index_ = 0;  // slot in the scene's frame list
  size_t after_index_ = 0;  // slot in the scene's after-frame list
  bool enabled_ = true;
  bool created_ = false;         // Created() has run
  bool live_enabled_ = false;    // Enabled() ran more recently than Disabled()
  bool started_ = false;         // FirstFrame() has run
  bool listed_ = false;          // in the scene's frame lists (from its creation on)
  bool has_frame_ = true;        // cleared by the base Frame()
  bool has_after_frame_ = true;  // cleared by the base AfterFrame()
  bool has_collided_ = true;     // cleared by the base Collided()
  bool start_queued_ = false;
  uint32_t scheduled_ = 0;  // routines and delayed calls owned, so teardown is free when zero
  friend class Scheduler;
};

}  // namespace engine
