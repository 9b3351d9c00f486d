#pragma once
// The first level's hint: a hand that sweeps left and right across the screen, showing a new
// player to drag, from the run's start until the first press; every placing of the first level
// shows it again.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class SceneObject;
}

class DragHint : public engine::Component {
 public:
  float Sweep = 170.0f;  // canvas units either side of the centre
  float Period = 1.6f;   // seconds for one sweep there and back
  bool Showing() const { return showing; }

 protected:
  void Created() override;
  void Frame() override;

 private:
  friend struct DragHintFields;
  void OnLevelRefresh();
  engine::Ref<engine::SceneObject> Hint;  // shown while hinting (the caption and the hand)
  engine::Ref<engine::SceneObject> Hand;  // the hand that sweeps, inside Hint
  bool dragged = false;
  bool showing = false;
  float clock = 0.0f;
};
