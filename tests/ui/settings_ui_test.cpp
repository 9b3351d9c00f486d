// The settings' switches and the cog: a click flips its setting and the switch shows the value,
// also when it changes elsewhere; the cog is shown only while the start button waits.
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/ui/ui.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_settings.h"
#include "levelflow/game_state.h"
#include "tests/support/test_support.h"
#include "ui/settings_ui.h"
#include "ui/tap_to_start.h"

namespace {

using namespace engine::ui;

class SettingsUITest : public testing_support::EngineTest {
 protected:
  // The settings and the game state are static and outlive a test, so they are put back both
  // before and after it.
  SettingsUITest() { GameSettings::Reset(); }
  ~SettingsUITest() override {
    GameSettings::Reset();
    GameManager::GameState = GameState::BeforeStart;
  }
  Canvas& canvas = CreateCanvas(scene());

  // Builds a switch with its track image, button and knob. The batch holds back the components'
  // start until Setting and Knob are filled in. Without it the switch would start with no setting
  // to show.
  SettingToggle& Toggle(const char* setting) {
    scene().BeginBatch();
    RectTransform& rt = CreateElement(canvas.Owner(), setting, {150, 76});
    rt.Owner().AddComponent<Image>();
    rt.Owner().AddComponent<Button>();
    RectTransform& knob = CreateElement(rt.Owner(), "Knob", {62, 62});
    auto& t = rt.Owner().AddComponent<SettingToggle>();
    t.Setting = setting;
    t.Knob = engine::Ref<engine::SceneObject>(&knob.Owner());
    scene().EndBatch();
    return t;
  }
  // The knob sits at +Travel when the setting is on and at -Travel when it is off.
  static float KnobX(const SettingToggle& t) {
    return t.Knob->GetComponent<RectTransform>()->AnchoredPosition().x;
  }
  static glm::vec4 Track(const SettingToggle& t) {
    return t.Owner().GetComponent<Image>()->Color();
  }
};

TEST_F(SettingsUITest, AClickFlipsItsSettingAndTheSwitchShowsIt) {
  SettingToggle& sound = Toggle("Sound");
  SettingToggle& marks = Toggle("ColourMarks");
  // Both settings are on by default, and one frame is enough for the switches to show it.
  Frames(1);
  EXPECT_EQ(KnobX(sound), sound.Travel);
  EXPECT_EQ(Track(sound), sound.OnColour);
  // The click takes effect at once: the setting, the knob and the track colour are all checked
  // without a frame in between.
  sound.Owner().GetComponent<Button>()->Click();
  EXPECT_FALSE(GameSettings::Current().Sound);
  EXPECT_TRUE(GameSettings::Current().ColourMarks) << "only its own setting";
  EXPECT_EQ(KnobX(sound), -sound.Travel);
  EXPECT_EQ(Track(sound), sound.OffColour);
  // A change made elsewhere shows after the frame.
  GameSettings::SetColourMarks(false);
  Frames(1);
  EXPECT_EQ(KnobX(marks), -marks.Travel);
  sound.Owner().GetComponent<Button>()->Click();
  EXPECT_TRUE(GameSettings::Current().Sound);
}

TEST_F(SettingsUITest, ASwitchForNoSettingIsReported) {
  // The capture must exist before the switch is built, because the error is logged while Toggle
  // runs, as its batch ends.
  engine::LogCapture log;
  SettingToggle& t = Toggle("Music");
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
  t.Flip();  // does nothing
  // Compared with a default Settings, so a flip of any setting at all would be noticed.
  EXPECT_EQ(GameSettings::Current(), Settings{});
}

TEST_F(SettingsUITest, TheCogIsShownWhileTheStartButtonWaitsAndOpensThePanel) {
  // The batch lets the menu and the start button receive their references before they start.
  scene().BeginBatch();
  RectTransform& start = CreateElement(canvas.Owner(), "TapToStart", {480, 130});
  auto& start_button = start.Owner().AddComponent<Button>();
  start.Owner().AddComponent<TapToStart>().button = engine::Ref<Button>(&start_button);
  RectTransform& cog = CreateElement(canvas.Owner(), "SettingsBtn", {112, 112});
  auto& cog_button = cog.Owner().AddComponent<Button>();
  RectTransform& panel = CreateElement(canvas.Owner(), "SettingsUI", {600, 660});
  auto& close = CreateElement(panel.Owner(), "SettingsCloseBtn").Owner().AddComponent<Button>();
  auto& menu = Make("Settings").AddComponent<SettingsMenu>();
  menu.SettingsBtn = engine::Ref<Button>(&cog_button);
  menu.Panel = engine::Ref<engine::SceneObject>(&panel.Owner());
  menu.CloseBtn = engine::Ref<Button>(&close);
  scene().EndBatch();

  GameManager::GameState = GameState::BeforeStart;
  Frames(1);
  EXPECT_FALSE(cog.Owner().ActiveSelf()) << "no start button shown yet";
  // Shows the start button with an empty callback, since only its waiting state matters here.
  TapToStart::CallTapToStart({});
  Frames(1);
  EXPECT_TRUE(cog.Owner().ActiveSelf());
  // The panel opens within the click, but the cog follows only in the next frame, hence the frame
  // before each check of it.
  cog_button.Click();
  EXPECT_TRUE(menu.IsOpen());
  Frames(1);
  EXPECT_FALSE(cog.Owner().ActiveSelf()) << "hidden while the panel is open";
  close.Click();
  Frames(1);
  EXPECT_FALSE(menu.IsOpen());
  EXPECT_TRUE(cog.Owner().ActiveSelf());
  start_button.Click();  // the tap: the start button pops out
  Frames(1);
  EXPECT_FALSE(cog.Owner().ActiveSelf());
  // Open when the run begins (a test key, say): the panel closes.
  TapToStart::CallTapToStart({});
  Frames(30);
  cog_button.Click();
  // The state changes directly, without a tap, so the start button is still waiting. The menu has
  // to notice the new state by itself in the next frame, close the panel and keep the cog hidden.
  GameManager::GameState = GameState::Normal;
  Frames(1);
  EXPECT_FALSE(menu.IsOpen());
  EXPECT_FALSE(cog.Owner().ActiveSelf());
}

}  // namespace
