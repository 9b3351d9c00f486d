#pragma once
// The runner's trigger contacts: what happens when something enters the runner's trigger volume.
#include "engine/core/component.h"

class ActorTrigger : public engine::Component {
 protected:
  void TriggerEntered(engine::Collider& other) override;

 private:
  // The finish line during the run: the rescue, the girl, the camera's finish shot; the retry
  // button goes.
  void OnFinishLine();
};
