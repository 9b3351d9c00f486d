#include "engine/ui/button.h"

#include "engine/core/fields.h"
#include "engine/core/scene_object.h"

namespace engine::ui {

ClickEvent::Id ClickEvent::Add(std::function<void()> fn) {
  const Id id = next_++;
  listeners_.emplace_back(id, std::move(fn));
  return id;
}

bool ClickEvent::Remove(Id id) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
    if (it->first == id) {
      listeners_.erase(it);
      return true;
    }
  return false;
}

void ClickEvent::Raise() {
  if (listeners_.empty()) return;
  // A listener may add or remove listeners (or raise again): iterate over a snapshot.
  std::vector<std::pair<Id, std::function<void()>>> snapshot;
  snapshot.swap(raising_);
  snapshot.assign(listeners_.begin(), listeners_.end());
  for (auto& [id, fn] : snapshot)
    if (fn) fn();
  snapshot.clear();
  if (raising_.capacity() < snapshot.capacity()) raising_.swap(snapshot);
}

void Button::Click() {
  if (!interactable_ || !IsActiveAndEnabled()) return;
  on_click_.Raise();
}

TS_REGISTER_COMPONENT(Button) {
  type.Field("Interactable", "bool", [](Button& b, const nlohmann::json& j, FieldContext& c) {
    if (!j.is_boolean()) return c.Problem("expected bool");
    b.SetInteractable(j.get<bool>());
  });
}

}  // namespace engine::ui
