#pragma once
// The result panels: a panel with one close button. A click on the button makes it
// non-interactable (a second tap does nothing) and pops the panel out; the win panel's button
// then goes to the next level, the fail panel's reloads the level.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine::ui {
class Button;
}
class Qo_UI_Animation;

class UIPanelBase : public engine::Component {
 public:
  // The close button (scene data, required); its object also carries a Qo_UI_Animation, the
  // attention loop that runs while the button waits.
  engine::Ref<engine::ui::Button> CloseBtn;

  // The close button's attention animation (null when it has none).
  Qo_UI_Animation* CloseAnimation() const;

 protected:
  // Adds the click behaviour, once: the panel's first activation. Fails without a close button.
  void Created() override;
  // Each showing makes the close button interactable again.
  void Enabled() override;

  // Brings the close button in: pops it in, then starts its attention loop.
  void ComeIn();
};

class WinUI : public UIPanelBase {
 public:
  void OnComeIn() { ComeIn(); }

 protected:
  void Created() override;
};

class FailUI : public UIPanelBase {
 public:
  void OnComeIn() { ComeIn(); }

 protected:
  void Created() override;
};
