// Whole runs to the finish on fixture levels with nothing but the track and the finish line
// (tests/e2e/fixtures/finish over a copy of the game's assets): an idle run reaches the rescue,
// the win and the win panel; its button places the next level, and after the last level the
// game wraps to level 1; the W key during the rescue changes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using e2e::Slurp;

using e2e::GameRun;

// At 60 frames a second: the tap is clicked in frame 10, the run begins about 164 frames later,
// the runner (10 m/s) meets the line (its trigger 0.45 m ahead of it) about 1.6 s after that;
// Win comes 3.6 s after the line and the panel 0.5 s later; its button is clickable about
// 1.35 s after that.
constexpr const char* kTap = "10 click TapToStart\n";
constexpr int kLine = 300;    // SavingGirl from about frame 271
constexpr int kWin = 505;     // Win from about frame 487
constexpr int kButton = 620;  // the panel from about frame 517, its button from about 598

class FinishE2E : public ::testing::Test {
 protected:
  fs::path dir, assets;
  void SetUp() override {
    dir = e2e::TestDir("finish");
    assets = dir / "assets";
    fs::copy(fs::path(TS_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(assets / "levels")) fs::remove(e.path());
    fs::copy(fs::path(TS_SOURCE_DIR) / "tests/e2e/fixtures/finish/levels", assets / "levels",
             fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(dir); }

  GameRun Game(int frames, const std::string& script) {
    return e2e::PlayGame(dir, "--assets " + assets.string() + " --frames " +
                                  std::to_string(frames) + e2e::InputArgs(dir, script));
  }
  int SavedLevel() {
    const json save = json::parse(Slurp(dir / "data" / "BaseDataJson.Json"), nullptr, false);
    return save.is_object() ? save["LevelData"]["LevelNumber"].get<int>() : -1;
  }
};

TEST_F(FinishE2E, AnIdleRunReachesTheRescueThenTheWinThenThePanel) {
  struct Case {
    int frames;
    const char* state;
    bool panel;
  };
  for (const Case& c :
       {Case{kLine, "SavingGirl", false}, Case{kWin, "Win", false}, Case{kButton, "Win", true}}) {
    SCOPED_TRACE(c.frames);
    const GameRun r = Game(c.frames, kTap);
    ASSERT_EQ(r.code, 0) << r.log;
    ASSERT_TRUE(r.summary.is_object());
    EXPECT_EQ(r.summary["game_state"], c.state);
    EXPECT_EQ(r.summary["level"], 1);
    EXPECT_EQ(r.Shows("WinUI"), c.panel) << r.summary["visible"].dump();
    EXPECT_EQ(r.Shows("WinCloseBtn"), c.panel);
    EXPECT_FALSE(r.Shows("ReGameBTN")) << "the retry button goes at the line";
    EXPECT_EQ(r.summary["errors"], 0) << r.log;
    // The rescue carries the runner 7.4 m past the line, then onto the podium 9 m past it.
    if (c.frames == kButton) {
      EXPECT_NEAR(r.summary["runner"]["position"][2].get<double>(), 29.0, 1e-3);
    }
  }
}

TEST_F(FinishE2E, TheWinPanelsButtonPlacesTheNextLevelAndTheLastLevelWrapsToTheFirst) {
  // Level 1 won: level 2 waits for its tap.
  const std::string one = std::string(kTap) + std::to_string(kButton) + " click WinCloseBtn\n";
  GameRun r = Game(kButton + 40, one);
  ASSERT_EQ(r.code, 0) << r.log;
  EXPECT_EQ(r.summary["game_state"], "BeforeStart");
  EXPECT_EQ(r.summary["level"], 2);
  EXPECT_TRUE(r.Shows("TapToStart")) << r.summary["visible"].dump();
  EXPECT_FALSE(r.Shows("WinUI"));
  EXPECT_EQ(r.summary["errors"], 0) << r.log;
  // The record on disk follows the level at once.
  EXPECT_EQ(SavedLevel(), 2);

  // Level 2, the last, won as well: back to level 1 (played from a first launch).
  fs::remove_all(dir / "data");
  const int tap2 = kButton + 40, button2 = tap2 + kButton - 10;
  const std::string two = one + std::to_string(tap2) + " click TapToStart\n" +
                          std::to_string(button2) + " click WinCloseBtn\n";
  r = Game(button2 + 40, two);
  ASSERT_EQ(r.code, 0) << r.log;
  EXPECT_EQ(r.summary["game_state"], "BeforeStart");
  EXPECT_EQ(r.summary["level"], 1);
  EXPECT_TRUE(r.Shows("TapToStart"));
  EXPECT_EQ(r.summary["errors"], 0) << r.log;
  EXPECT_EQ(SavedLevel(), 1);  // wrapped, and written so
}

// W during the rescue is no win of its own: the rescue's win panel comes once, at its time.
TEST_F(FinishE2E, TheWKeyDuringTheRescueChangesNothing) {
  const GameRun during = Game(kLine + 20, std::string(kTap) + std::to_string(kLine) + " key W\n");
  ASSERT_EQ(during.code, 0) << during.log;
  EXPECT_EQ(during.summary["game_state"], "SavingGirl");
  EXPECT_FALSE(during.Shows("WinUI")) << during.summary["visible"].dump();
  const GameRun after = Game(kButton, std::string(kTap) + std::to_string(kLine) + " key W\n");
  EXPECT_EQ(after.summary["game_state"], "Win");
  EXPECT_TRUE(after.Shows("WinUI"));
  EXPECT_EQ(after.summary["errors"], 0) << after.log;
}

}  // namespace
