// The player model (--autopilot) on the shipped levels: with a third of a second's reaction it
// wins every level at its first attempt; three seconds late, it loses most of them. Its options
// are checked like the engine's, and the start screen's demo gives the game back at a touch.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kLevels = 10;

// The frames a level's run takes at most: the opening shot, the track at 12 m/s, the rescue and
// the panel, and the model's reaction on top.
int FramesFor(int level, double reaction) {
  const json l = json::parse(e2e::Slurp(fs::path(TS_SOURCE_DIR) / "assets/levels" /
                                        ("LEVEL" + std::to_string(level) + ".json")));
  double finish = 0;
  for (const json& c : l["children"])
    if (c.value("name", "") == "Obstacles")
      for (const json& o : c["children"])
        if (o.value("template", "") == "FinishLine") finish = o["position"][2].get<double>();
  return static_cast<int>((finish / 12.0 + 11.0 + 2 * reaction) * 60.0);
}

// Level n from the start screen: the "=" key, then the model on its own.
std::string Reach(int n) {
  std::string s = "# to the level, then the model plays\n";
  for (int i = 1; i < n; ++i) s += std::to_string(3 * i) + " key =\n";
  return s;
}

e2e::GameRun Autopilot(const fs::path& dir, int n, double reaction) {
  return e2e::PlayGame(dir, "--autopilot --reaction " + std::to_string(reaction) + " --frames " +
                                std::to_string(FramesFor(n, reaction)) +
                                e2e::InputArgs(dir, Reach(n)));
}

// How the model's first attempt at level n ended: "won", "lost" or "" (neither in time).
std::string FirstEnd(const e2e::GameRun& r, int n) {
  const std::string level = " level " + std::to_string(n) + ",";
  const size_t won = r.log.find("autopilot: won" + level);
  const size_t lost = r.log.find("autopilot: lost" + level);
  if (won == std::string::npos && lost == std::string::npos) return "";
  return won < lost ? "won" : "lost";
}

class PlayerModel : public ::testing::TestWithParam<int> {
 protected:
  fs::path dir;
  void SetUp() override { dir = e2e::TestDir("autopilot"); }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_P(PlayerModel, WinsTheLevelAtItsFirstAttemptReactingInAThirdOfASecond) {
  const int n = GetParam();
  const e2e::GameRun r = Autopilot(dir, n, 0.3);
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_TRUE(r.summary.is_object()) << r.out;
  EXPECT_EQ(FirstEnd(r, n), "won") << r.summary.dump();
  EXPECT_EQ(r.summary["autopilot"]["deaths"], 0) << r.summary.dump();
  EXPECT_GE(r.summary["autopilot"]["wins"], 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, PlayerModel, ::testing::Range(1, kLevels + 1));

// Three seconds late it sees a crowd's colours when it is already among them: it loses most
// levels (the ten runs go side by side).
TEST(PlayerModelSlow, LosesMostLevelsReactingInThreeSeconds) {
  const fs::path root = e2e::TestDir("autopilot_slow");
  std::vector<std::string> ends(kLevels + 1);
  std::vector<std::thread> runs;
  for (int n = 1; n <= kLevels; ++n)
    runs.emplace_back([&, n] {
      const fs::path d = root / std::to_string(n);
      fs::create_directories(d);
      ends[n] = FirstEnd(Autopilot(d, n, 3.0), n);
    });
  for (std::thread& t : runs) t.join();
  int lost = 0;
  std::string seen;
  for (int n = 1; n <= kLevels; ++n) {
    lost += ends[n] == "lost";
    seen += " " + std::to_string(n) + ":" + (ends[n].empty() ? "-" : ends[n]);
  }
  EXPECT_GE(lost, 6) << seen;
  fs::remove_all(root);
}

// The model's options are refused like the engine's: the value named, exit 2, nothing played.
TEST(PlayerModelOptions, BadValuesAreUsageErrors) {
  const fs::path dir = e2e::TestDir("autopilot_options");
  struct Case {
    std::string args, says;
  } cases[] = {
      {"--reaction abc", "--reaction: 'abc' is not a number of seconds"},
      {"--reaction -1", "--reaction: '-1' is not in 0..10"},
      {"--reaction 11", "--reaction: '11' is not in 0..10"},
      {"--autopilot --reaction", "--reaction needs a value"},
      {"--demo-after x", "--demo-after: 'x' is not a number of seconds"},
  };
  for (const Case& c : cases) {
    const fs::path err = dir / "err.txt";
    const int code = e2e::Shell(std::string("SDL_VIDEODRIVER=dummy ") + TS_GAME_BIN +
                                " --headless --frames 1 --data-dir " + (dir / "data").string() +
                                " " + c.args + " >/dev/null 2>" + err.string());
    EXPECT_EQ(code, 2) << c.args;
    EXPECT_NE(e2e::Slurp(err).find(c.says), std::string::npos) << e2e::Slurp(err);
  }
  fs::remove_all(dir);
}

// Left idle on the start screen the demo plays the level; a touch gives the game back at the
// start screen of the same level, and the record still holds level 1.
TEST(PlayerModelDemo, PlaysAfterTheIdleTimeAndATouchGivesTheGameBack) {
  const fs::path dir = e2e::TestDir("autopilot_demo");
  const e2e::GameRun playing = e2e::PlayGame(dir, "--demo-after 1 --frames 400");
  EXPECT_EQ(playing.summary["game_state"], "Normal") << playing.summary.dump();
  EXPECT_EQ(playing.summary["autopilot"]["demo"], true);
  EXPECT_EQ(playing.summary["autopilot"]["runs"], 1);

  const e2e::GameRun back =
      e2e::PlayGame(dir, "--demo-after 1 --frames 460" + e2e::InputArgs(dir, "400 tap 540 700\n"));
  EXPECT_EQ(back.summary["game_state"], "BeforeStart") << back.summary.dump();
  EXPECT_EQ(back.summary["autopilot"]["demo"], false);
  EXPECT_EQ(back.summary["level"], 1);
  EXPECT_TRUE(back.Shows("TapToStart")) << back.summary.dump();
  fs::remove_all(dir);
}

}  // namespace
