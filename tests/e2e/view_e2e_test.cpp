// Whole runs for the view and the progress bar: the field of view each screen shape gets, the B
// key, the progress bar across level loads, and the turning controller steering a jogger on a
// fixture level (tests/e2e/fixtures/view over a copy of the game's assets).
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

class View : public ::testing::Test {
 protected:
  fs::path dir, assets;
  void SetUp() override {
    dir = e2e::TestDir("view");
    assets = dir / "assets";
    fs::copy(fs::path(TS_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The jogger levels of the fixture: two levels, each bringing its own camera rig.
  void JoggerLevels() {
    const fs::path fx = fs::path(TS_SOURCE_DIR) / "tests/e2e/fixtures/view";
    for (const char* sub : {"levels", "anim"})
      fs::copy(fx / sub, assets / sub,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const auto& e : fs::directory_iterator(assets / "levels"))
      if (e.path().filename() != "LEVEL1.json" && e.path().filename() != "LEVEL2.json")
        fs::remove(e.path());
  }
  GameRun Game(const std::string& args) {
    return e2e::PlayGame(dir, "--assets " + assets.string() + " " + args);
  }
};

TEST_F(View, EachScreenShapeGetsItsFieldOfView) {
  struct Case {
    const char* screen;
    const char* line;  // "" when nothing is logged
    double fov;
  };
  const Case cases[] = {{"1536x2048", "INFO iPad", 63},
                        {"1080x2160", "INFO AndroidNarrow", 70},
                        {"1125x2436", "INFO iPhoneX", 70},
                        {"1080x2400", "INFO SuperNarrow", 68},
                        {"1080x1920", "", 60}};  // Normal: the scene's own
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    GameRun r = Game(std::string("--frames 5 --screen ") + c.screen);
    ASSERT_EQ(r.code, 0);
    ASSERT_TRUE(r.summary.is_object());
    EXPECT_DOUBLE_EQ(r.summary["camera"]["fov"].get<double>(), c.fov);
    EXPECT_EQ(r.summary["errors"], 0) << r.log;
    for (const char* name : {"iPad", "AndroidNarrow", "iPhoneX", "SuperNarrow"}) {
      const std::string line = std::string("INFO ") + name;
      EXPECT_EQ(r.Logged(line), line == c.line) << r.log;
    }
  }
}

TEST_F(View, TheBKeyGivesSixtyEight) {
  GameRun r = Game("--frames 10 --screen 1536x2048" + e2e::InputArgs(dir, "5 key B\n"));
  ASSERT_EQ(r.code, 0);
  EXPECT_TRUE(r.Logged("INFO iPad"));
  EXPECT_DOUBLE_EQ(r.summary["camera"]["fov"].get<double>(), 68.0);
}

TEST_F(View, TheProgressBarIsShownOnEveryLevelLoad) {
  // The shipped levels: the bar is up from the first level refresh, and after each "=".
  for (const char* keys :
       {"", "20 key =\n", "20 key =\n40 key =\n", "20 key =\n40 key =\n60 key =\n"}) {
    SCOPED_TRACE(keys);
    GameRun r = Game("--frames 80" + e2e::InputArgs(dir, keys));
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.Shows("ProgressBar")) << r.summary.dump();
    EXPECT_EQ(r.summary["errors"], 0) << r.log;
  }
  GameRun first = Game("--frames 2");
  EXPECT_TRUE(first.Shows("ProgressBar"));
}

// The tap on the start button (a level without a camera rig runs at once), then a drag up and a
// little to the right; the jogger then keeps its speed (no run state settles it).
const char* kDrag =
    "1 click TapToStart\n10 down 540 600\n11 move 550 640\n12 move 560 680\n13 move 570 720\n14 "
    "move 580 760\n"
    "15 move 590 800\n16 move 600 840\n17 up\n";

TEST_F(View, TheFillGrowsAsTheJoggerRunsAndStartsAgainOnTheNextLevel) {
  JoggerLevels();
  GameRun still = Game("--frames 100");
  ASSERT_EQ(still.code, 0);
  EXPECT_TRUE(still.Shows("ProgressBar"));
  EXPECT_EQ(still.summary["progress"]["fill"], 0.0);
  EXPECT_EQ(still.summary["errors"], 0) << still.log;

  GameRun shorter = Game("--frames 150" + e2e::InputArgs(dir, kDrag));
  GameRun longer = Game("--frames 450" + e2e::InputArgs(dir, kDrag));
  const double a = shorter.summary["progress"]["fill"].get<double>();
  const double b = longer.summary["progress"]["fill"].get<double>();
  EXPECT_GT(a, 0.05);
  EXPECT_GT(b, a + 0.2);
  // The fill trails its target by less than a slide step of a frame or so.
  EXPECT_NEAR(b, longer.summary["progress"]["value"].get<double>(), 0.03);

  // The next level: the bar is shown again and slides back toward the new start.
  GameRun next = Game("--frames 470" + e2e::InputArgs(dir, std::string(kDrag) + "440 key =\n"));
  EXPECT_EQ(next.summary["level"], 2);
  EXPECT_TRUE(next.Shows("ProgressBar"));
  EXPECT_EQ(next.summary["progress"]["value"], 0.0);
  EXPECT_LT(next.summary["progress"]["fill"].get<double>(),
            longer.summary["progress"]["fill"].get<double>() - 0.2);
}

TEST_F(View, TheTurningControllerSteersTheJogger) {
  JoggerLevels();
  GameRun idle = Game("--frames 60");
  ASSERT_EQ(idle.code, 0);
  EXPECT_DOUBLE_EQ(idle.summary["move"]["speed"].get<double>(), 0.0);  // nothing until a drag
  EXPECT_DOUBLE_EQ(idle.summary["move"]["yaw"].get<double>(), 0.0);

  // A drag to the right turns it toward +X while the finger is down; the drag's speed sets how
  // fast it runs. Released in the run, it turns back toward the track's direction.
  const std::string drag =
      "1 click TapToStart\n10 down 300 900\n11 move 340 900\n"
      "12 move 380 900\n13 move 420 900\n";
  GameRun right = Game("--frames 14" + e2e::InputArgs(dir, drag));
  EXPECT_NEAR(right.summary["move"]["yaw"].get<double>(), 90.0, 0.01);
  const double speed = right.summary["move"]["speed"].get<double>();
  EXPECT_GT(speed, 0.1);
  EXPECT_LE(speed, 3.0);
  GameRun released = Game("--frames 120" + e2e::InputArgs(dir, drag + "14 up\n"));
  EXPECT_LT(released.summary["move"]["yaw"].get<double>(), 1.0);
  EXPECT_GT(released.summary["camera"]["position"][0].get<double>(), 0.1);  // it went right

  // A hard, long drag is capped at MaxSpeed; a level change unbinds it with its error line.
  std::string hard = "1 click TapToStart\n10 down 100 100\n";
  for (int f = 11; f < 30; ++f)
    hard += std::to_string(f) + " move " + std::to_string(100 + (f - 10) * 50) + " " +
            std::to_string(100 + (f - 10) * 90) + "\n";
  GameRun capped = Game("--frames 60" + e2e::InputArgs(dir, hard + "40 key =\n"));
  EXPECT_DOUBLE_EQ(capped.summary["move"]["speed"].get<double>(), 0.0);  // the new level's
  EXPECT_TRUE(capped.Logged("ERROR Cancel Event bind;")) << capped.log;
  // Held at the cap, the run's settling takes one step of 3% back toward the base speed.
  GameRun held = Game("--frames 30" + e2e::InputArgs(dir, hard));
  EXPECT_LE(held.summary["move"]["speed"].get<double>(), 3.0);
  EXPECT_GT(held.summary["move"]["speed"].get<double>(), 2.9);
}

}  // namespace
