#pragma once
// A button: its element's rectangle takes pointer presses; a press and a release over it make a
// click, which calls the listeners in the order they were added.
#include <cstdint>
#include <functional>

#include "engine/core/component.h"
#include "engine/core/event.h"

namespace engine::ui {

// Click listeners, each known by the id Add gives it. Raising calls the listeners registered at
// that moment, in registration order.
class ClickEvent {
 public:
  using Id = uint64_t;
  Id Add(Callback<void()> fn);
  // Removes one listener; false when it is not registered (any more).
  bool Remove(Id id);
  void Clear() { listeners_.Clear(); }
  size_t Count() const { return listeners_.Count(); }
  void Raise() { listeners_.Raise(); }

 private:
  static ListenerKey KeyOf(Id id);

  Event<> listeners_;
  Id next_ = 1;
};

class Button : public Component {
 public:
  ClickEvent& OnClick() { return on_click_; }
  // A button that is not interactable still catches presses but never clicks.
  bool Interactable() const { return interactable_; }
  void SetInteractable(bool on) { interactable_ = on; }
  // Clicks now, as a tap would (only when interactable and shown).
  void Click();

 private:
  ClickEvent on_click_;
  bool interactable_ = true;
};

}  // namespace engine::ui
