// The campaign played through the game's command line: every shipped level won by its scripted
// run and lost by a careless one (straight ahead, no drag), the solver on every shipped level
// and on fixture levels (tests/e2e/fixtures/solver), and the walk 1 -> 10 -> 1 through the win
// panels' button with the save file read after each step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kLevels = 10;

using e2e::Slurp;

// A command's run: the game's (or the solver's) output and summary line, and its standard error.
struct GameRun : e2e::GameRun {
  std::string err;
};

class Campaign : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override { dir = e2e::TestDir("campaign"); }
  void TearDown() override { fs::remove_all(dir); }

  GameRun Shell(const std::string& cmd) {
    const fs::path out = dir / "out.txt", err = dir / "err.txt";
    GameRun r;
    r.code = e2e::Shell(cmd + " >" + out.string() + " 2>" + err.string());
    r.out = Slurp(out);
    r.err = Slurp(err);
    r.summary = e2e::SummaryOf(r.out);
    return r;
  }
  // The game headless on `assets` (the shipped ones by default) with an input script.
  GameRun Game(const fs::path& script, int frames, const fs::path& assets = "") {
    return Shell(std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") + TS_GAME_BIN +
                 " --headless --frames " + std::to_string(frames) + " --data-dir " +
                 (dir / "data").string() + " --input " + script.string() +
                 (assets.empty() ? "" : " --assets " + assets.string()));
  }
  GameRun Solve(const std::string& level, const fs::path& out, const fs::path& assets = "") {
    return Shell(std::string("python3 " TS_SOURCE_DIR "/tools/solve_level.py --quiet --game ") +
                 TS_GAME_BIN + " --out " + out.string() +
                 (assets.empty() ? "" : " --assets " + assets.string()) + " " + level);
  }
  // Reaches level n from the start screen with the "=" key, taps, and runs straight ahead.
  fs::path Careless(int n) {
    std::string s = "# straight ahead, no drag\n";
    for (int i = 0; i < n - 1; ++i) s += std::to_string(1 + 3 * i) + " key =\n";
    s += std::to_string(3 * (n - 1) + 10) + " click TapToStart\n";
    std::ofstream(dir / "careless.txt") << s;
    return dir / "careless.txt";
  }
  // The game's assets with the solver's fixture levels instead of the shipped ones.
  fs::path FixtureAssets() {
    const fs::path assets = dir / "assets";
    fs::copy(fs::path(TS_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
    fs::remove_all(assets / "levels");
    fs::copy(fs::path(TS_SOURCE_DIR) / "tests/e2e/fixtures/solver/levels", assets / "levels");
    return assets;
  }
};

class ShippedLevel : public Campaign, public ::testing::WithParamInterface<int> {};

// The scripted winning run plays the level from the tap to the win panel.
TEST_P(ShippedLevel, ItsScriptedRunWins) {
  const int n = GetParam();
  const fs::path script =
      fs::path(TS_SOURCE_DIR) / "tests/e2e/levels" / ("LEVEL" + std::to_string(n) + ".win.txt");
  ASSERT_TRUE(fs::exists(script)) << script;
  const GameRun r = Game(script, e2e::ScriptLength(script) + 420);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(r.summary.is_object()) << r.out;
  EXPECT_EQ(r.summary["level"], n);
  EXPECT_EQ(r.summary["game_state"], "Win") << r.summary.dump();
  EXPECT_TRUE(r.Shows("WinUI")) << r.summary.dump();
}

// Straight ahead without a drag, the runner dies and the fail panel comes.
TEST_P(ShippedLevel, ACarelessRunFails) {
  const int n = GetParam();
  const GameRun r = Game(Careless(n), 2400);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.summary["level"], n);
  EXPECT_EQ(r.summary["game_state"], "Fail") << r.summary.dump();
  EXPECT_EQ(r.summary["runner"]["status"], "Dead");
  EXPECT_TRUE(r.Shows("FailUI")) << r.summary.dump();
}

// The solver finds a way through the level as it stands, whatever its script says, and the
// way it prints wins when played.
TEST_P(ShippedLevel, TheSolverWinsIt) {
#if defined(__SANITIZE_ADDRESS__)
  // The search plays a level up to seventy times; the sanitizers' build plays the scripted runs
  // and the fixtures' solver, and leaves the shipped levels' search to the players' build.
  GTEST_SKIP() << "the shipped levels' search runs in the players' build";
#endif
  const int n = GetParam();
  const GameRun solved = Solve(std::to_string(n), dir / "solved.txt");
  ASSERT_EQ(solved.code, 0) << solved.err;
  const GameRun r = Game(dir / "solved.txt", e2e::ScriptLength(dir / "solved.txt") + 420);
  EXPECT_EQ(r.summary["game_state"], "Win") << r.summary.dump();
  EXPECT_TRUE(r.Shows("WinUI"));
}

INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevel, ::testing::Range(1, kLevels + 1));

TEST_F(Campaign, TheSolverFindsTheOnlyWayThroughAFixtureLevel) {
  const fs::path assets = FixtureAssets();
  const GameRun solved = Solve("LEVEL1", dir / "solved.txt", assets);
  ASSERT_EQ(solved.code, 0) << solved.err;
  const std::string script = Slurp(dir / "solved.txt");
  EXPECT_NE(script.find(" down "), std::string::npos) << script;
  EXPECT_NE(script.find(" move "), std::string::npos) << script;
  const GameRun r = Game(dir / "solved.txt", e2e::ScriptLength(dir / "solved.txt") + 420, assets);
  EXPECT_EQ(r.summary["game_state"], "Win") << r.summary.dump();
  // The finger went to the right-hand column (2 m: 224 pixels on this screen) and stayed there.
  int finger = 0;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);)
    if (line.find(" move ") != std::string::npos)
      finger = std::stoi(line.substr(line.find(" move ") + 6)) - 540;
  EXPECT_GE(finger, 220) << script;
  EXPECT_TRUE(r.Shows("WinUI"));
  // Straight ahead is not the way.
  EXPECT_EQ(Game(Careless(1), 1200, assets).summary["game_state"], "Fail");
}

TEST_F(Campaign, TheSolverReportsALevelItCannotWin) {
  const fs::path assets = FixtureAssets();
  const GameRun r = Solve("2", dir / "solved.txt", assets);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("solve-level: LEVEL2 cannot be won: no path found in "), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "solved.txt"));
}

TEST_F(Campaign, TheSolverNamesWhatItCannotUse) {
  struct Case {
    std::string args, message;
  };
  const Case cases[] = {
      {"LEVEL99", "there is no levels/LEVEL99.json"},
      {"five", "'five' is neither a level number nor LEVEL<n>"},
      {"--game /nonexistent 1", "/nonexistent: no game to play"},
  };
  for (const Case& c : cases) {
    const GameRun r = Shell("python3 " TS_SOURCE_DIR "/tools/solve_level.py " + c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// 1 -> 2 -> ... -> 10 -> 1 through the win panel's button (the W key wins each run), one
// launch a step, reading the save file after it: the record's level follows each placement.
TEST_F(Campaign, TheWinPanelsWalkTheTenLevelsAndWrap) {
  for (int steps = 1; steps <= kLevels; ++steps) {
    SCOPED_TRACE(steps);
    fs::remove_all(dir / "data");
    // Each level: the tap, the run (from 169 frames later), W in it, the win panel's button.
    std::string s;
    for (int i = 0; i < steps; ++i)
      s += std::to_string(10 + 300 * i) + " click TapToStart\n" + std::to_string(190 + 300 * i) +
           " key W\n" + std::to_string(280 + 300 * i) + " click WinCloseBtn\n";
    std::ofstream(dir / "walk.txt") << s;
    const GameRun r = Game(dir / "walk.txt", 300 * steps + 10);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.summary["level"], steps % kLevels + 1);
    EXPECT_EQ(r.summary["game_state"], "BeforeStart");
    const json saved = json::parse(Slurp(dir / "data" / "BaseDataJson.Json"), nullptr, false);
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved["LevelData"]["LevelNumber"], steps % kLevels + 1);
  }
}

}  // namespace
