#pragma once
// The settings on the start screen: a small round button (SettingsBtn) shown with the start
// button opens a panel (SettingsUI) of switches, one a setting (SoundToggle, VibrationToggle,
// ColourMarksToggle), closed by its close button (SettingsCloseBtn) or a tap beside it (on the
// dim, SettingsDim, which also keeps taps off the start button while the panel is open).
//
//   Settings           SettingsMenu {"SettingsBtn", "Dim", "Panel", "CloseBtn"}
//     SettingsBtn      Button
//     SettingsDim      Button, a screen-wide dim (off)
//     SettingsUI       SettingsUI, PopInOnShow (off)
//       SoundToggle    Button, Image (the track), SettingToggle {"Setting": "Sound", "Knob"}
//       ...
//       SettingsCloseBtn  Button
#include <glm/glm.hpp>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class SceneObject;
namespace ui {
class Button;
class Image;
class Text;
}  // namespace ui
}  // namespace engine

// The panel of switches: named so that the summary's "visible" tells when it is open.
class SettingsUI : public engine::Component {};

class SettingsMenu : public engine::Component {
 public:
  engine::Ref<engine::ui::Button> SettingsBtn;  // opens the panel
  engine::Ref<engine::ui::Button> Dim;          // behind the panel: a tap closes it
  engine::Ref<engine::SceneObject> Panel;       // the SettingsUI object
  engine::Ref<engine::ui::Button> CloseBtn;     // on the panel

  void Open();
  void Close();
  bool IsOpen() const;

 protected:
  void Created() override;
  // The settings button is shown while the start button waits for its tap and the panel is
  // closed; leaving the start screen closes the panel.
  void AfterFrame() override;
};

// One switch: a click flips its setting; the knob and the track's colour show the value, also
// when the setting changes elsewhere.
class SettingToggle : public engine::Component {
 public:
  std::string Setting;                    // "Sound", "Vibration" or "ColourMarks"
  engine::Ref<engine::SceneObject> Knob;  // moves to the right when on
  engine::Ref<engine::ui::Text> State;    // "ON" / "OFF" (optional)
  float Travel = 34.0f;                   // the knob's x from the middle, either way
  glm::vec4 OnColour{0.2f, 0.74f, 0.45f, 1.0f};
  glm::vec4 OffColour{0.7f, 0.72f, 0.78f, 1.0f};

  // The setting's value now (false for a name that is no setting).
  bool Value() const;
  void Flip();

 protected:
  void Created() override;
  void Enabled() override;
  void AfterFrame() override;

 private:
  void Show(bool on);
  bool shown = false;
  bool known = false;  // Show has run
};
