// Whole runs of the shipped game through the result panels: the W test key brings the win panel
// in before the start tap without touching the game state, and its close button places the next
// level. A `click` on a panel's button is a script error unless that button is shown, so each
// case proves what stands on screen; add a case per panel scenario.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct PanelRun {
  int code;
  std::string out, log;
  nlohmann::json summary;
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
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("ts_panels_e2e_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  PanelRun Game(int frames, const std::string& script) {
    std::ofstream(dir / "input.txt") << script;
    const fs::path out = dir / "out.txt", log = dir / "log.txt";
    fs::remove(log);
    const std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") +
                            TS_GAME_BIN + " --headless --frames " + std::to_string(frames) +
                            " --data-dir " + (dir / "data").string() + " --log " + log.string() +
                            " --input " + (dir / "input.txt").string() + " >" + out.string() +
                            " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    PanelRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(log), {}};
    const size_t nl = r.out.find_last_of('\n', r.out.size() >= 2 ? r.out.size() - 2 : 0);
    r.summary =
        nlohmann::json::parse(r.out.substr(nl == std::string::npos ? 0 : nl + 1), nullptr, false);
    return r;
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
