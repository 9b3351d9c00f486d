/*
 * Links a component to its surroundings: names and tags come from the owning object, while
 * routines and delayed calls go to the engine's scheduler with this component as their owner.
 * Enabling keeps two states, the one asked for (enabled_) and the one last reported through
 * Enabled() or Disabled() (live_enabled_).
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/guarded.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/platform/log.h"

namespace engine {

Component::~Component() = default;

Scene& Component::GetScene() const {
  return owner_->GetScene();
}
const std::string& Component::Name() const {
  return owner_->Name();
}
bool Component::CompareTag(std::string_view tag) const {
  return owner_->CompareTag(tag);
}

// Does nothing when the flag already matches or the component is dead. Before Created() has run,
// the flag alone changes and no lifecycle call follows.
void Component::SetEnabled(bool on) {
  if (enabled_ == on || !Alive()) return;
  enabled_ = on;
  if (!created_) return;
  Scene& s = GetScene();
  if (on)
    s.Wake(*this);
  else if (live_enabled_) {
    // Cleared first, so IsActiveAndEnabled() is already false while Disabled() runs.
    live_enabled_ = false;
    Guarded([this] { Disabled(); });
  }
}

bool Component::IsActiveAndEnabled() const {
  return live_enabled_;
}

std::string_view Component::TypeName() const {
  return type_ ? std::string_view(type_->name) : "";
}

// Returns 0 when refused. The test is on the object's activity, not on enabled_, so a disabled
// component of an active object may still start one.
RoutineId Component::StartRoutine(Routine routine) {
  if (!Alive() || !owner_->ActiveInHierarchy()) {
    Log::Error("a routine cannot start on \"" + owner_->Name() + "\": its object is inactive");
    return 0;
  }
  return GetScene().GetEngine().GetScheduler().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineId id) {
  GetScene().GetEngine().GetScheduler().Stop(id);
}

void Component::StopAllRoutines() {
  // The count covers delayed calls too, so a value above zero does not prove that a routine
  // exists.
  if (scheduled_ > 0) GetScene().GetEngine().GetScheduler().StopAll(this);
}

void Component::Invoke(std::string_view method, float delay) {
  const ComponentType* t = type_;
  const auto* entry = t ? t->FindMethodEntry(method) : nullptr;
  if (!entry) {
    Log::Error("Invoke: \"" + std::string(method) + "\" is not a registered method of " +
               (t ? t->name : std::string("this component")));
    return;
  }
  // The registry's methods and their names stay where they are for the program's life: the
  // call keeps a pointer to the method and a view of its name, small enough for the delayed
  // call to hold without taking from the heap.
  const std::function<void(Component&)>* fn = &entry->second;
  Component* self = this;
  // Passes the registry's own copy of the name, because the caller's string behind `method` may be
  // gone before the call falls due.
  GetScene().GetEngine().GetScheduler().Invoke(
      this, delay, [fn, self] { (*fn)(*self); }, entry->first);
}

void Component::After(float delay, Callback<void()> fn) {
  GetScene().GetEngine().GetScheduler().Invoke(this, delay, std::move(fn));
}

void Component::CancelInvoke(std::string_view method) {
  GetScene().GetEngine().GetScheduler().CancelInvoke(this, method);
}

bool Component::IsInvoking(std::string_view method) const {
  return GetScene().GetEngine().GetScheduler().IsInvoking(this, method);
}

}  // namespace engine
