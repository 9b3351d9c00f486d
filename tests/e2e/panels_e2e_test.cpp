// Whole runs of the shipped game through the result panels: the W test key wins the run in
// progress and does nothing in any other state, and the win panel's close button places the
// next level. A `click` on a panel's button is a script error unless that button is shown, so each
// case proves what stands on screen; add a case per panel scenario.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

struct PanelRun : e2e::GameRun {
  // Error lines (with their continuation lines), but for the crowd's diagnostics.
  std::vector<std::string> UnexpectedErrors() const {
    std::vector<std::string> errors;
    std::istringstream in(log);
    bool in_error = false;  // the line before belongs to an error text
    for (std::string line; std::getline(in, line);) {
      const bool starts = line.rfind("ERROR ", 0) == 0 || line.rfind("WARNING ", 0) == 0 ||
                          line.rfind("INFO ", 0) == 0;
      // The crowd's diagnostics ("1" on a member's collapse, "21" on a core contact) are not.
      if (line == "ERROR 1" || line == "ERROR 21") {
        in_error = false;
        continue;
      }
      if (line.rfind("ERROR ", 0) == 0)
        errors.push_back(line);
      else if (!starts && in_error)
        errors.back() += "\n" + line;  // a text of several lines
      in_error = starts ? line.rfind("ERROR ", 0) == 0 : in_error;
    }
    return errors;
  }
};

class Panels : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override { dir = e2e::TestDir("panels_e2e"); }
  void TearDown() override { fs::remove_all(dir); }

  PanelRun Game(int frames, const std::string& script) {
    return PanelRun{
        e2e::PlayGame(dir, "--frames " + std::to_string(frames) + e2e::InputArgs(dir, script))};
  }
};

// W wins the run in progress, and nothing else: over the start screen, the intro or a death it
// shows no panel; in the run it ends the run with the win panel, whose button places the next
// level.
TEST_F(Panels, TheWKeyWinsOnlyTheRunInProgress) {
  struct Case {
    const char* what;
    const char* script;
    int frames;
    int code;           // 2: the script clicked a button that is not shown
    const char* state;  // at the end of the run
    int level;
    bool win_panel, fail_panel;
  };
  const Case cases[] = {
      // No panel without the key: clicking its button is a script error.
      {"no key", "100 click WinCloseBtn\n", 110, 2, nullptr, 0, false, false},
      {"W on the start screen", "30 key W\n", 125, 0, "BeforeStart", 1, false, false},
      {"W on the start screen, then its button", "30 key W\n120 click WinCloseBtn\n", 130, 2,
       nullptr, 0, false, false},
      // The tap in frame 10; the run begins in frame 179.
      {"W in the intro", "10 click TapToStart\n100 key W\n", 200, 0, "Normal", 1, false, false},
      {"W in the run", "10 click TapToStart\n200 key W\n", 290, 0, "Win", 1, true, false},
      {"W in the run, then NEXT", "10 click TapToStart\n200 key W\n290 click WinCloseBtn\n", 370, 0,
       "BeforeStart", 2, false, false},
      // Straight ahead the runner dies at the saw (about frame 390).
      {"W after the death", "10 click TapToStart\n450 key W\n", 800, 0, "Fail", 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "data");  // a first launch: level 1
    const PanelRun r = Game(c.frames, c.script);
    ASSERT_EQ(r.code, c.code) << r.out;
    if (c.code != 0) continue;
    ASSERT_TRUE(r.summary.is_object()) << r.out;
    EXPECT_EQ(r.summary["game_state"], c.state);
    EXPECT_EQ(r.summary["level"], c.level);
    EXPECT_EQ(r.Shows("WinUI"), c.win_panel) << r.summary["visible"].dump();
    EXPECT_EQ(r.Shows("FailUI"), c.fail_panel) << r.summary["visible"].dump();
    if (c.win_panel) {
      EXPECT_FALSE(r.Shows("ReGameBTN")) << "the run is over";
    }
    EXPECT_EQ(r.UnexpectedErrors(), std::vector<std::string>{}) << r.log;
  }
}

}  // namespace
