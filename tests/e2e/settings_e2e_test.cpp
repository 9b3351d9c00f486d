// The settings from the start screen, played through the game's command line: the button opens
// the panel without starting the run, a switch is saved in Settings.json and read by the next
// launch, the start button works once the panel is closed, and a broken file is reported and
// kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

using e2e::Slurp;

bool Has(const nlohmann::json& list, const char* name) {
  for (const auto& n : list)
    if (n == name) return true;
  return false;
}

class SettingsE2E : public ::testing::Test {
 protected:
  fs::path dir;
  std::string log;
  void SetUp() override {
    dir = e2e::TestDir("settings_e2e");
    fs::create_directories(dir / "data");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path Data(const char* name) const { return dir / "data" / name; }

  // Runs the game headless for `frames` frames with the script; the summary line.
  nlohmann::json Run(int frames, const std::string& script) {
    const e2e::GameRun r =
        e2e::PlayGame(dir, "--frames " + std::to_string(frames) + e2e::InputArgs(dir, script));
    EXPECT_EQ(r.code, 0) << r.out;
    log = r.log;
    return r.summary;
  }
};

TEST_F(SettingsE2E, TheButtonOpensThePanelAndNeverStartsTheRun) {
  nlohmann::json s = Run(240, "5 click SettingsBtn\n");
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["game_state"], "BeforeStart");
  EXPECT_EQ(s["runner"]["status"], "Idle");
  EXPECT_EQ(
      s["visible"],
      (nlohmann::json{"TapToStart", "LevelNumberCUR", "ProgressBar", "SettingsDim", "SettingsUI",
                      "SoundToggle", "VibrationToggle", "ColourMarksToggle", "SettingsCloseBtn"}));
  EXPECT_EQ(s["settings"],
            (nlohmann::json{{"Sound", true}, {"Vibration", true}, {"ColourMarks", true}}));
  EXPECT_FALSE(fs::exists(Data("Settings.json"))) << "nothing changed, nothing written";
  EXPECT_EQ(s["errors"], 0) << log;

  // A tap beside the panel (here over the start button) closes it and starts nothing.
  s = Run(240, "5 click SettingsBtn\n30 click TapToStart\n");
  EXPECT_EQ(s["game_state"], "BeforeStart");
  EXPECT_EQ(s["visible"],
            (nlohmann::json{"TapToStart", "LevelNumberCUR", "ProgressBar", "SettingsBtn"}));
}

TEST_F(SettingsE2E, SoundOffIsSavedReadByTheNextLaunchAndTheStartButtonStillWorks) {
  nlohmann::json s = Run(220,
                         "5 click SettingsBtn\n"
                         "20 click SoundToggle\n"
                         "30 click SettingsCloseBtn\n"
                         "40 click TapToStart\n");
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["settings"]["Sound"], false);
  EXPECT_EQ(Slurp(Data("Settings.json")),
            "{\"Sound\":false,\"Vibration\":true,\"ColourMarks\":true}");
  EXPECT_EQ(s["game_state"], "Normal") << "the run began after the panel closed";
  EXPECT_EQ(s["runner"]["status"], "Run");
  EXPECT_FALSE(Has(s["visible"], "SettingsBtn")) << "it leaves with the start button";
  EXPECT_EQ(s["errors"], 0) << log;
  // The record keeps exactly its nine keys.
  nlohmann::json record = nlohmann::json::parse(Slurp(Data("BaseDataJson.Json")), nullptr, false);
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record.size(), 9u);
  EXPECT_FALSE(record.contains("Sound"));

  // The next launch reads it; the switch shows it, and a second click turns sound back on.
  s = Run(60, "5 click SettingsBtn\n");
  EXPECT_EQ(s["settings"]["Sound"], false);
  s = Run(60,
          "5 click SettingsBtn\n20 click SoundToggle\n30 click VibrationToggle\n"
          "40 click ColourMarksToggle\n");
  EXPECT_EQ(s["settings"],
            (nlohmann::json{{"Sound", true}, {"Vibration", false}, {"ColourMarks", false}}));
  EXPECT_EQ(Slurp(Data("Settings.json")),
            "{\"Sound\":true,\"Vibration\":false,\"ColourMarks\":false}");
  EXPECT_EQ(s["errors"], 0) << log;
}

TEST_F(SettingsE2E, ABrokenFileIsReportedKeptAndSetAsideWhenASettingChanges) {
  const std::string broken = "{\"Sound\": off}";
  std::ofstream(Data("Settings.json")) << broken;
  nlohmann::json s = Run(220, "10 click TapToStart\n");
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["errors"], 1);
  EXPECT_NE(log.find("ERROR " + Data("Settings.json").string() + ": not valid JSON at line 1"),
            std::string::npos)
      << log;
  EXPECT_EQ(s["settings"]["Sound"], true) << "the defaults hold";
  EXPECT_EQ(s["game_state"], "Normal") << "the game goes on";
  EXPECT_EQ(Slurp(Data("Settings.json")), broken) << "untouched";

  s = Run(60, "5 click SettingsBtn\n20 click VibrationToggle\n");
  EXPECT_EQ(Slurp(Data("Settings.json.broken")), broken);
  EXPECT_EQ(Slurp(Data("Settings.json")),
            "{\"Sound\":true,\"Vibration\":false,\"ColourMarks\":true}");
  s = Run(30, "");
  EXPECT_EQ(s["errors"], 0) << log;
  EXPECT_EQ(s["settings"]["Vibration"], false);
}

}  // namespace
