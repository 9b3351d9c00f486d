/*
 * Runs the settings menu and its switches by polling as well as by clicks. SettingsMenu hooks its
 * buttons once, then Open and Close switch Panel and Dim together while AfterFrame follows
 * StartScreen. SettingToggle reads its value from the current GameSettings, writes it through a
 * setter and draws it with Show. Click listeners hold a Ref and test it, so a click after the
 * component is gone does nothing.
 */
#include "ui/settings_ui.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_settings.h"
#include "levelflow/game_state.h"
#include "ui/tap_to_start.h"

namespace {

// The start button is waiting for its tap: shown, and not yet tapped (a tapped one plays its
// pop-out, not interactable).
bool StartScreen() {
  if (GameManager::GameState != GameState::BeforeStart) return false;
  TapToStart* start = TapToStart::Registered();
  return start && start->Owner().ActiveInHierarchy() && start->button &&
         start->button->Interactable();
}

// Maps a name, matched exactly, to the member holding its value; null means no such setting. A new
// setting needs a branch here and one in SettingToggle::Flip.
bool Settings::*SettingMember(const std::string& name) {
  if (name == "Sound") return &Settings::Sound;
  if (name == "Vibration") return &Settings::Vibration;
  if (name == "ColourMarks") return &Settings::ColourMarks;
  return nullptr;
}

}  // namespace

void SettingsMenu::Created() {
  if (SettingsBtn)
    SettingsBtn->OnClick().Add([self = engine::Ref<SettingsMenu>(this)] {
      if (self) self->Open();
    });
  if (CloseBtn)
    CloseBtn->OnClick().Add([self = engine::Ref<SettingsMenu>(this)] {
      if (self) self->Close();
    });
  if (Dim)
    Dim->OnClick().Add([self = engine::Ref<SettingsMenu>(this)] {
      if (self) self->Close();
    });
  // Dim is left out because the menu works without it. A missing reference is only logged, so the
  // code below still tests each one.
  if (!SettingsBtn || !Panel || !CloseBtn)
    engine::Log::Error("SettingsMenu on \"" + Owner().Path() +
                       "\": SettingsBtn, Panel and CloseBtn are needed");
  if (Dim) Dim->Owner().SetActive(false);
  if (Panel) Panel->SetActive(false);
  if (SettingsBtn) SettingsBtn->Owner().SetActive(StartScreen());
}

void SettingsMenu::Open() {
  if (!Panel || IsOpen()) return;
  if (Dim) Dim->Owner().SetActive(true);
  Panel->SetActive(true);
  if (SettingsBtn) SettingsBtn->Owner().SetActive(false);
}

void SettingsMenu::Close() {
  // IsOpen is false without a Panel, so Panel needs no test of its own below.
  if (!IsOpen()) return;
  Panel->SetActive(false);
  if (Dim) Dim->Owner().SetActive(false);
  if (SettingsBtn) SettingsBtn->Owner().SetActive(StartScreen());
}

bool SettingsMenu::IsOpen() const {
  return Panel && Panel->ActiveSelf();
}

void SettingsMenu::AfterFrame() {
  const bool start = StartScreen();
  // Close before the button is judged, so that the IsOpen below sees the panel's new state.
  if (!start && IsOpen()) Close();
  if (SettingsBtn) {
    engine::SceneObject& b = SettingsBtn->Owner();
    const bool show = start && !IsOpen();
    // Switch only on a change, since this runs every frame.
    if (b.ActiveSelf() != show) b.SetActive(show);
  }
}

bool SettingToggle::Value() const {
  bool Settings::*m = SettingMember(Setting);
  // An unknown name gives a null member pointer, which must not be applied to the settings.
  return m && GameSettings::Current().*m;
}

void SettingToggle::Flip() {
  const bool next = !Value();
  if (Setting == "Sound")
    GameSettings::SetSound(next);
  else if (Setting == "Vibration")
    GameSettings::SetVibration(next);
  else if (Setting == "ColourMarks")
    GameSettings::SetColourMarks(next);
  // Draws the value read back, not next: with an unknown name no setter runs and the switch stays
  // off.
  Show(Value());
}

void SettingToggle::Created() {
  if (!SettingMember(Setting))
    engine::Log::Error("SettingToggle on \"" + Owner().Path() + "\": no setting named \"" +
                       Setting + "\" (Sound, Vibration, ColourMarks)");
  if (auto* b = Owner().GetComponent<engine::ui::Button>())
    b->OnClick().Add([self = engine::Ref<SettingToggle>(this)] {
      if (self) self->Flip();
    });
}

void SettingToggle::Enabled() {
  // Redraw on every showing, as the setting may have changed while the object was inactive.
  Show(Value());
}

void SettingToggle::AfterFrame() {
  // known forces the first draw, when shown is still only its default; later draws happen only
  // when the value differs.
  if (const bool v = Value(); !known || v != shown) Show(v);
}

void SettingToggle::Show(bool on) {
  shown = on;
  known = true;
  if (auto* track = Owner().GetComponent<engine::ui::Image>())
    track->SetColor(on ? OnColour : OffColour);
  if (Knob)
    if (auto* rt = Knob->GetComponent<engine::ui::RectTransform>())
      rt->SetAnchoredPosition({on ? Travel : -Travel, 0.0f});
  if (State) State->SetText(on ? "ON" : "OFF");
  // The text sits opposite the knob, at 0.55 of its distance: with Travel 34, on puts the knob at
  // 34 and the text at -18.7, off puts them at -34 and 18.7.
  if (State)
    if (auto* rt = State->Owner().GetComponent<engine::ui::RectTransform>())
      rt->SetAnchoredPosition({on ? -Travel * 0.55f : Travel * 0.55f, 0.0f});
}

TS_REGISTER_COMPONENT(SettingsUI) {}

TS_REGISTER_COMPONENT(SettingsMenu) {
  type.Field("SettingsBtn", &SettingsMenu::SettingsBtn)
      .Field("Dim", &SettingsMenu::Dim)
      .Field("Panel", &SettingsMenu::Panel)
      .Field("CloseBtn", &SettingsMenu::CloseBtn);
}

TS_REGISTER_COMPONENT(SettingToggle) {
  type.Field("Setting", &SettingToggle::Setting)
      .Field("Knob", &SettingToggle::Knob)
      .Field("State", &SettingToggle::State)
      .Field("Travel", &SettingToggle::Travel)
      .Field("OnColour", &SettingToggle::OnColour)
      .Field("OffColour", &SettingToggle::OffColour);
}
