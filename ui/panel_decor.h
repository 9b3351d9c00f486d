#pragma once
// Scene dressing of the result panels.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine::ui {
class Image;
}

// A screen-wide dim behind a panel: shown (fading in) whenever the panel's object is shown,
// hidden with it. Put it on the panel; the dim is a separate element drawn before the panel, so
// it covers the screen while the panel itself pops in and out.
class UIPanelBackdrop : public engine::Component {
 public:
  engine::Ref<engine::ui::Image> Backdrop;
  float FadeTime = 0.25f;  // seconds of game time to the dim's authored alpha

 protected:
  void Created() override;
  void Enabled() override;
  void Disabled() override;

 private:
  float alpha_ = 1.0f;  // the dim's authored alpha
};

// Writes the level the player is on into the element's text whenever it is shown: `Format`
// with "{n}" replaced by the number the level caption (LevelNumberCUR) shows, which counts on
// past the last level; without a caption, the level controller's number.
class UILevelCaption : public engine::Component {
 public:
  std::string Format = "LEVEL {n}";

  // The caption for a level number.
  std::string CaptionFor(int level) const;

 protected:
  void Enabled() override;
};
