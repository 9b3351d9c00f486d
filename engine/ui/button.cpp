/*
 * Keeps click listeners under ids handed out by a counter, and raises them when a button that is
 * interactable, active and enabled is clicked. Adding and removing turn the id into the same
 * listener key, so an id is enough to find its listener again.
 */
#include "engine/ui/button.h"

#include <cstring>

#include "engine/core/fields.h"
#include "engine/core/scene_object.h"

namespace engine::ui {

ListenerKey ClickEvent::KeyOf(Id id) {
  ListenerKey key;
  std::memcpy(key.op.data(), &id, sizeof(id));
  return key;
}

ClickEvent::Id ClickEvent::Add(Callback<void()> fn) {
  const Id id = next_++;
  Listener<> l;
  l.key = KeyOf(id);
  // An empty callback becomes a no-op, so its id still counts and can be removed.
  if (fn)
    l.fn = std::move(fn);
  else
    l.fn = [] {};
  listeners_.Add(std::move(l));
  return id;
}

bool ClickEvent::Remove(Id id) {
  const size_t before = listeners_.Count();
  listeners_.RemoveKey(KeyOf(id));
  return listeners_.Count() < before;
}

void Button::Click() {
  if (!interactable_ || !IsActiveAndEnabled()) return;
  on_click_.Raise();
}

TS_REGISTER_COMPONENT(Button) {
  type.Field(
      "Interactable", "bool",
      [](Button& b, const nlohmann::json& j, FieldContext& c) {
        if (!j.is_boolean()) return c.Problem("expected bool");
        b.SetInteractable(j.get<bool>());
      },
      [](const Button& b) -> nlohmann::json { return b.Interactable(); });
}

}  // namespace engine::ui
