// Whole runs from the start screen: the tap, the opening shot, the run with its drag and border,
// the forward speed, the retry button, and a level without a start girl.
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

class StartE2E : public ::testing::Test {
 protected:
  fs::path dir;
  std::string log;
  void SetUp() override { dir = e2e::TestDir("start_e2e"); }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the game headless at 60 fps for `frames` frames with the given input script; the
  // summary line (a null json when there is none).
  nlohmann::json Run(int frames, const std::string& script, const std::string& extra = "") {
    const e2e::GameRun r = e2e::PlayGame(
        dir, "--frames " + std::to_string(frames) + e2e::InputArgs(dir, script) + " " + extra);
    EXPECT_EQ(r.code, 0) << r.out;
    log = r.log;
    return r.summary;
  }
  // A drag: press at (x, y) in `from`, move by (dx, dy) a frame up to `to`, release after it.
  static std::string Drag(int from, int to, int x, int y, int dx, int dy) {
    std::string s =
        std::to_string(from) + " down " + std::to_string(x) + " " + std::to_string(y) + "\n";
    for (int f = from + 1; f <= to; ++f) {
      x += dx;
      y += dy;
      s += std::to_string(f) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    return s + std::to_string(to + 1) + " up\n";
  }
  static constexpr const char* kTap = "10 click TapToStart\n";
};

TEST_F(StartE2E, TheStartScreenWaitsForTheTap) {
  nlohmann::json s = Run(120, "# nothing\n");
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["game_state"], "BeforeStart");
  EXPECT_EQ(s["runner"],
            (nlohmann::json{{"position", {0.0, 0.0, 0.0}}, {"status", "Idle"}, {"colour", "Red"}}));
  EXPECT_EQ(s["visible"],
            (nlohmann::json{"TapToStart", "LevelNumberCUR", "ProgressBar", "SettingsBtn"}));
  EXPECT_EQ(s["camera"]["position"], (nlohmann::json{0.0, 6.2, -6.0}));
  EXPECT_EQ(s["camera"]["fov"], 60.0);
  EXPECT_EQ(s["errors"], 0) << log;
}

TEST_F(StartE2E, TheTapPlaysTheOpeningShotAndTheRunBeginsAbout2Point7SecondsLater) {
  // The tap lands in frame 11 (a click is a press and, one frame later, a release).
  nlohmann::json during = Run(11 + 160, kTap);
  EXPECT_EQ(during["game_state"], "BeforeStart");
  EXPECT_EQ(during["visible"], (nlohmann::json{"LevelNumberCUR", "ProgressBar"}));
  EXPECT_EQ(during["runner"]["status"], "Idle");
  nlohmann::json run = Run(11 + 168, kTap);
  EXPECT_EQ(run["game_state"], "Normal");
  EXPECT_EQ(run["runner"]["status"], "Run");
  EXPECT_EQ(run["visible"], (nlohmann::json{"ReGameBTN", "LevelNumberCUR", "ProgressBar"}));
  EXPECT_EQ(run["errors"], 0) << log;
}

TEST_F(StartE2E, ADragDuringTheOpeningShotMovesNothing) {
  nlohmann::json s = Run(170, std::string(kTap) + Drag(40, 150, 540, 900, 12, 6));
  EXPECT_EQ(s["game_state"], "BeforeStart");
  EXPECT_EQ(s["runner"]["position"], (nlohmann::json{0.0, 0.0, 0.0}));
}

TEST_F(StartE2E, AHardDragStopsAtTheTracksBorder) {
  for (int dx : {40, -40}) {
    // Ended before the first crowd (11 m down the track), where a member of another colour
    // stands on either border.
    nlohmann::json s = Run(228, std::string(kTap) + Drag(182, 215, 540, 900, dx, 0));
    ASSERT_EQ(s["game_state"], "Normal");
    EXPECT_EQ(s["runner"]["position"][0], dx > 0 ? 2.4 : -2.4);
    EXPECT_EQ(s["runner"]["position"][1], 0.0);
  }
}

TEST_F(StartE2E, TwoRunsOfDifferentLengthMeasureTheForwardSpeed) {
  // Both before the first crowd, 11 m down the track.
  nlohmann::json a = Run(200, kTap), b = Run(230, kTap);
  const double dz =
      b["runner"]["position"][2].get<double>() - a["runner"]["position"][2].get<double>();
  const double speed = dz / (30 / 60.0);
  // The camera drifts at 2 x 1.2 x BaseSpeed (5) and its back line keeps the runner abreast.
  EXPECT_NEAR(speed, 12.0, 0.01);
  const double cz =
      b["camera"]["position"][2].get<double>() - a["camera"]["position"][2].get<double>();
  EXPECT_NEAR(cz / (30 / 60.0), 12.0, 0.01);
  std::cout << "forward speed: " << speed << " units/s\n";
}

TEST_F(StartE2E, TheRetryButtonDuringTheRunGoesBackToTheStartScreen) {
  nlohmann::json s = Run(260, std::string(kTap) + "220 click ReGameBTN\n");
  EXPECT_EQ(s["game_state"], "BeforeStart");
  EXPECT_EQ(s["level"], 1);
  EXPECT_EQ(s["runner"]["position"], (nlohmann::json{0.0, 0.0, 0.0}));
  EXPECT_EQ(s["runner"]["status"], "Idle");
  EXPECT_EQ(s["visible"],
            (nlohmann::json{"TapToStart", "LevelNumberCUR", "ProgressBar", "SettingsBtn"}));
  EXPECT_EQ(s["camera"]["position"], (nlohmann::json{0.0, 6.2, -6.0}));
  EXPECT_EQ(s["errors"], 0) << log;
}

TEST_F(StartE2E, ALevelWithoutAStartGirlReportsItAndStillStartsTheRun) {
  fs::copy(fs::path(TS_SOURCE_DIR) / "assets", dir / "assets", fs::copy_options::recursive);
  const fs::path level = dir / "assets/levels/LEVEL1.json";
  std::string text = Slurp(level);
  const std::string girl = ", \"StartGirl\": {}";
  ASSERT_NE(text.find(girl), std::string::npos);
  text.erase(text.find(girl), girl.size());
  std::ofstream(level) << text;
  nlohmann::json s = Run(200, kTap, "--assets " + (dir / "assets").string());
  EXPECT_EQ(s["game_state"], "Normal");
  EXPECT_EQ(s["errors"], 1);
  EXPECT_NE(log.find("StartGirl is null!!!"), std::string::npos) << log;
}

TEST_F(StartE2E, ASceneWithoutRunnerOrCameraSummarisesThemAsNull) {
  std::ofstream(dir / "scene.json") << R"({ "name": "Empty", "children": [
    { "name": "Canvas", "components": { "RectTransform": {}, "Canvas": {} } } ] })";
  nlohmann::json s = Run(5, "# nothing\n", "--scene " + (dir / "scene.json").string());
  EXPECT_TRUE(s["runner"].is_null());
  EXPECT_TRUE(s["camera"].is_null());
  EXPECT_EQ(s["visible"], nlohmann::json::array());
  EXPECT_EQ(s["errors"], 0) << log;
}

}  // namespace
