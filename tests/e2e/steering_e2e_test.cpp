// Steering the shipped game through its command line: the same share of the screen's width
// moves the runner as far on every screen shape, and a finger put down during the intro and
// held steers from the first frame of the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

class Steering : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override { dir = e2e::TestDir("steering_e2e"); }
  void TearDown() override { fs::remove_all(dir); }

  static constexpr int kRunStart = 179;  // the first frame of the run after a tap in frame 10

  // The tap, the finger down in frame `down` at the screen's middle, then moved right by
  // `share` of the screen's width in 20 even steps from the run's second frame; the runner's x
  // a few frames later, before the first crowd.
  double RunnerXAfterDrag(int w, int h, double share, int down) {
    std::string s = "10 click TapToStart\n";
    s += std::to_string(down) + " down " + std::to_string(w / 2) + " " + std::to_string(h / 2) +
         "\n";
    for (int i = 1; i <= 20; ++i)
      s += std::to_string(kRunStart + 1 + i) + " move " +
           std::to_string(w / 2 + static_cast<int>(share * w * i / 20.0)) + " " +
           std::to_string(h / 2) + "\n";
    const e2e::GameRun r = e2e::PlayGame(dir, "--frames " + std::to_string(kRunStart + 26) +
                                                  " --screen " + std::to_string(w) + "x" +
                                                  std::to_string(h) + e2e::InputArgs(dir, s));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.summary["game_state"], "Normal") << r.summary.dump();
    return r.summary["runner"]["position"][0].get<double>();
  }
};

// A fifth of the screen's width is a fifth of 9.6 m on a phone, a tall phone and a tablet.
TEST_F(Steering, AShareOfTheScreensWidthMovesTheRunnerAlikeOnEveryShape) {
  struct Case {
    int w, h;
  } const cases[] = {{1080, 1920}, {1125, 2436}, {1536, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_NEAR(RunnerXAfterDrag(c.w, c.h, 0.2, kRunStart + 1), 0.2 * 9.625, 0.05);
  }
}

// The finger went down during the intro (input was off) and stayed down: the run takes it up
// as a press at its first frame, and the drag moves the runner exactly as one begun then.
TEST_F(Steering, AFingerHeldThroughTheIntroSteersFromTheRunsFirstFrame) {
  const double fresh = RunnerXAfterDrag(1080, 1920, 0.2, kRunStart + 1);
  const double held = RunnerXAfterDrag(1080, 1920, 0.2, 100);
  EXPECT_GT(held, 1.8);
  EXPECT_NEAR(held, fresh, 1e-3);
}

}  // namespace
