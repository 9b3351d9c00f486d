// The game's executable driven through its command line, headless.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

struct GameRun {
  int code;
  std::string out;  // stdout
  std::string err;  // stderr
  nlohmann::json summary;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class App : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("ts_app_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  GameRun Game(const std::string& args) {
    const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
    const std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") +
                            TS_GAME_BIN + " " + args + " --data-dir " + (dir / "data").string() +
                            " >" + out + " 2>" + err;
    const int status = std::system(cmd.c_str());
    GameRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err), {}};
    const size_t nl = r.out.find_last_of('\n', r.out.size() >= 2 ? r.out.size() - 2 : 0);
    const std::string last = r.out.substr(nl == std::string::npos ? 0 : nl + 1);
    r.summary = nlohmann::json::parse(last, nullptr, false);
    return r;
  }
  std::string File(const std::string& name, const std::string& text) {
    const auto p = dir / name;
    std::ofstream(p) << text;
    return p.string();
  }
};

}  // namespace

TEST_F(App, HeadlessRunPrintsItsSummaryLast) {
  GameRun r = Game("--headless --frames 600");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(r.summary.is_object()) << r.out;
  EXPECT_EQ(r.summary["frames"], 600);
  EXPECT_EQ(r.summary["errors"], 0);
  EXPECT_DOUBLE_EQ(r.summary["time_scale"].get<double>(), 1.0);
  for (const char* key : {"game_state", "level", "runner", "visible", "warnings"})
    EXPECT_TRUE(r.summary.contains(key)) << key;

  // An empty scene runs just as well.
  GameRun empty =
      Game("--headless --frames 600 --scene " + File("empty.json", R"({"name": "Empty"})"));
  ASSERT_EQ(empty.code, 0) << empty.err;
  EXPECT_EQ(empty.summary["frames"], 600);
  EXPECT_EQ(empty.summary["errors"], 0);
  EXPECT_TRUE(empty.summary["level"].is_null());
}

TEST_F(App, UsageAndScriptErrorsExitWithTwoAndNameTheProblem) {
  GameRun bad_flag = Game("--headless --frames 1 --fast");
  EXPECT_EQ(bad_flag.code, 2);
  EXPECT_NE(bad_flag.err.find("unknown option '--fast'"), std::string::npos) << bad_flag.err;

  const std::string script = File("in.txt", "0 down 1 2\n5 jump\n");
  GameRun bad_script = Game("--headless --frames 10 --input " + script);
  EXPECT_EQ(bad_script.code, 2);
  EXPECT_NE(bad_script.err.find(script + ":2: unknown event 'jump'"), std::string::npos)
      << bad_script.err;

  GameRun missing = Game("--headless --frames 1 --input " + (dir / "nope.txt").string());
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("nope.txt: cannot open the input script"), std::string::npos);
}

TEST_F(App, LogFileHoldsLevelAndText) {
  const std::string log = (dir / "run.log").string();
  GameRun r = Game("--frames 2 --log " + log);  // no window can be made here: falls back, warns
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Slurp(log).find("WARNING no window could be made: running the headless loop"),
            std::string::npos)
      << Slurp(log);
  EXPECT_GE(r.summary["warnings"].get<int>(), 1);
}
