#pragma once
// Pops its element in (grows from nothing past full size and back) each time it is shown, then
// starts the attention loop of the Qo_UI_Animation on the same element, if there is one.
#include "engine/core/component.h"
#include "engine/tween/tween.h"

class PopInOnShow : public engine::Component {
 public:
  bool Quick = false;  // the quicker entrance (0.55 s instead of 0.8 s)

 protected:
  void Enabled() override;
  void Disabled() override;

 private:
  engine::Timeline popIn;
};
