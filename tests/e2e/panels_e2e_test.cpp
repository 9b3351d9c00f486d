// Whole runs of the shipped game through the result panels: the W test key brings the win panel
// in before the start tap without touching the game state, and its close button places the next
// level. A `click` on a panel's button is a script error unless that button is shown, so each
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
  // Error lines (with their continuation lines).
  std::vector<std::string> UnexpectedErrors() const {
    std::vector<std::string> errors;
    std::istringstream in(log);
    bool in_error = false;  // the line before belongs to an error text
    for (std::string line; std::getline(in, line);) {
      const bool starts = line.rfind("ERROR ", 0) == 0 || line.rfind("WARNING ", 0) == 0 ||
                          line.rfind("INFO ", 0) == 0;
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

TEST_F(Panels, TheWKeyBeforeTheTapShowsTheWinPanelAndItsButtonPlacesTheNextLevel) {
  struct Case {
    const char* what;
    const char* script;
    int frames;
    int code;           // 2: the script clicked a button that is not shown
    const char* state;  // at the end of the run
    int level;
  };
  const Case cases[] = {
      // No panel without the key: clicking its button is a script error.
      {"no key", "100 click WinCloseBtn\n", 110, 2, nullptr, 0},
      // 1.5 s after W the panel and its button stand; the state is untouched.
      {"W, then wait", "30 key W\n", 125, 0, "BeforeStart", 1},
      // Its button places level 2, and the game waits for the start tap again.
      {"W, then NEXT", "30 key W\n120 click WinCloseBtn\n", 200, 0, "BeforeStart", 2},
      // A second tap on the button during the pop-out does nothing more.
      {"W, NEXT twice", "30 key W\n120 click WinCloseBtn\n124 click WinCloseBtn\n", 200, 0,
       "BeforeStart", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PanelRun r = Game(c.frames, c.script);
    ASSERT_EQ(r.code, c.code) << r.out;
    if (c.code != 0) continue;
    ASSERT_TRUE(r.summary.is_object()) << r.out;
    EXPECT_EQ(r.summary["game_state"], c.state);
    EXPECT_EQ(r.summary["level"], c.level);
    EXPECT_EQ(r.UnexpectedErrors(), std::vector<std::string>{}) << r.log;
  }
}

}  // namespace
