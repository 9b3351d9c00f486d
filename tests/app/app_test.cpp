// The game's executable driven through its command line, headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "engine/app/app.h"
#include "tests/support/test_support.h"

namespace {

// Runs the built game binary through the shell and judges it by its exit code, its two output
// streams and the JSON on the last line of standard output. Each test has a temporary folder, made
// before it and removed after, which holds the captured streams, the input files and, by default,
// the game's data folder. Runs within one test share that data folder, so a later launch finds
// what an earlier one left there.
struct GameRun {
  int code;
  std::string out;  // stdout
  std::string err;  // stderr
  nlohmann::json summary;
};

// A file that cannot be opened reads as an empty string, with no error raised here.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class App : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    // The process id and the test's name keep the folders apart when several test processes run at
    // once.
    dir = std::filesystem::temp_directory_path() /
          ("ts_app_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The arguments are pasted into the shell command unquoted, so a path with a space in it would
  // split into two arguments.
  GameRun Game(const std::string& args) {
    const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
    // SDL's dummy drivers stand in for a display and a sound device. The default data folder is
    // added only when the arguments name none, so that a case can pass its own.
    const std::string cmd =
        std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") + TS_GAME_BIN + " " + args +
        (args.find("--data-dir") == std::string::npos ? " --data-dir " + (dir / "data").string()
                                                      : std::string()) +
        " >" + out + " 2>" + err;
    // Braced initialisers are evaluated left to right: the command has ended before its two output
    // files are read.
    GameRun r{testing_support::Shell(cmd).code, Slurp(out), Slurp(err), {}};
    // The search starts at the last character but one, to step over the closing newline. For
    // "a\n{}\n" (5 characters) it starts at 3, finds the newline at 1 and leaves "{}\n" as the
    // last line. Output of a single line is taken from its start.
    const size_t nl = r.out.find_last_of('\n', r.out.size() >= 2 ? r.out.size() - 2 : 0);
    const std::string last = r.out.substr(nl == std::string::npos ? 0 : nl + 1);
    // With exceptions turned off, a last line that is not JSON gives a discarded value, which is
    // no object, instead of throwing out of the helper.
    r.summary = nlohmann::json::parse(last, nullptr, false);
    return r;
  }
  // The stream is a temporary, closed at the end of its statement, so the text is on disk before
  // the path is handed out.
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

  // What is not a script file: a folder (it read as an empty script), a device that never ends,
  // a file far larger than any script.
  const std::string huge = (dir / "huge.txt").string();
  // Growing an empty file avoids writing the bytes out: 17 x 1024 x 1024 = 17825792, just over the
  // limit of 16 x 1024 x 1024 = 16777216.
  std::filesystem::resize_file(File("huge.txt", ""), 17 * 1024 * 1024);
  const struct {
    std::string path, says;
  } not_scripts[] = {
      {dir.string(), dir.string() + ": not an input script (not a regular file)"},
      {"/dev/zero", "/dev/zero: not an input script (not a regular file)"},
      {huge, huge + ": 17825792 bytes, too large for an input script (at most 16777216)"},
  };
  for (const auto& c : not_scripts) {
    GameRun r = Game("--headless --frames 1 --input " + c.path);
    EXPECT_EQ(r.code, 2) << c.path;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// On Linux /dev/full opens normally and fails each write for lack of space, so the error arises in
// writing and not in opening. The run itself must still finish with exit code 0.
TEST_F(App, ALogFileThatCannotBeWrittenIsSaidOnceOnStandardError) {
  GameRun r = Game("--headless --frames 30 --log /dev/full");
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string says = "/dev/full: the log file cannot be written: No space left on device";
  const size_t at = r.err.find(says);
  EXPECT_NE(at, std::string::npos) << r.err;
  // Searching again from one past the first hit finds any repeat. If there was no hit, npos + 1
  // wraps to 0 and this search finds nothing either.
  EXPECT_EQ(r.err.find(says, at + 1), std::string::npos) << "said more than once:\n" << r.err;
  EXPECT_EQ(r.summary["frames"], 30);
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

TEST_F(App, ExitCodesNameTheProblem) {
  const std::string not_a_folder = File("plain.txt", "x");
  struct Case {
    const char* name;
    std::string args;
    int code;
    std::string message;  // on standard error, or standard output for --help
  };
  // Frames count from 0, so a run of 10 ends with frame 9 and a screenshot at 10 is the first out
  // of reach. The other screenshot cases fail on the sign or the folder alone.
  const Case cases[] = {
      {"help", "--help", 0, "usage: tintsprint [--headless]"},
      {"missing assets folder", "--headless --frames 1 --assets " + (dir / "nope").string(), 3,
       (dir / "nope").string() + ": no such assets folder"},
      {"data folder is a file", "--headless --frames 1 --data-dir " + not_a_folder, 3,
       not_a_folder + ": cannot create the data folder"},
      {"log file in a missing folder",
       "--headless --frames 1 --log " + (dir / "no/run.log").string(), 2, "no/run.log"},
      {"screenshot frame never reached", "--frames 10 --screenshot 10:" + (dir / "a.png").string(),
       2, "frame 10 is never reached in a run of --frames 10"},
      {"negative screenshot frame", "--frames 10 --screenshot -1:" + (dir / "a.png").string(), 2,
       "the frame must be 0 or more"},
      {"screenshot folder missing", "--frames 10 --screenshot 5:" + (dir / "no/a.png").string(), 2,
       "the folder " + (dir / "no").string() + " does not exist"},
  };
  for (const Case& c : cases) {
    GameRun r = Game(c.args);
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.err;
    EXPECT_NE((c.code == 0 ? r.out : r.err).find(c.message), std::string::npos) << c.name << "\n"
                                                                                << r.out << r.err;
  }
}

TEST_F(App, AScreenTooBigForTheMachineIsRefusedBeforeAnyWindow) {
  // 16384x16384 took 6.5 GB; a window may take a quarter of the free memory.
  const uint64_t free = engine::FreeMemory();
  // The refusal can only be seen where a quarter of the free memory is less than the window needs.
  // With 16 GB free the quarter is 4 GB and the test runs; above 26 GB it is skipped, as it is
  // when the figure is 0.
  if (free == 0 || free / 4 > 6'500'000'000ull) GTEST_SKIP() << "this machine can hold it";
  GameRun r = Game("--frames 1 --screen 16384x16384");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--screen 16384x16384: a window this size needs about"), std::string::npos)
      << r.err;
  // Without a window the screen is only numbers.
  EXPECT_EQ(Game("--headless --frames 1 --screen 16384x16384").code, 0);
}

TEST_F(App, ANormalLaunchKeepsTheConsoleQuiet) {
  // The first launch makes the save; the second reads it back; neither logs an empty line or
  // the same line twice.
  for (int launch = 0; launch < 2; ++launch) {
    GameRun r = Game("--headless --frames 30");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.summary["errors"], 0) << r.err;
    std::istringstream lines(r.err);
    // A new set for each launch: a line may come back in the second launch, but not twice within
    // one.
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
      // Skips the level, up to the first space, and wants something other than spaces after it:
      // "ERROR " alone fails.
      EXPECT_NE(line.find_first_not_of(' ', line.find(' ') + 1), std::string::npos)
          << "launch " << launch << ": an empty log line\n"
          << r.err;
      EXPECT_TRUE(seen.insert(line).second) << "launch " << launch << ": twice: " << line;
    }
  }
  // A save file that is empty: its error once, then the file named on a line of its own.
  std::ofstream(dir / "data" / "BaseDataJson.Json") << "";
  GameRun r = Game("--headless --frames 30");
  ASSERT_EQ(r.code, 0) << r.err;
  // The newline is part of the pattern, so the position just after a match is the start of the
  // next log line.
  const std::string message = "ERROR 请检查Json文件的数据格式! 至少为一个空对象: ----{}\n";
  const size_t at = r.err.find(message);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(message, at + 1), std::string::npos) << r.err;
  // The 6 is the length of "ERROR ": the next line must begin with the level and then the data
  // folder's path.
  EXPECT_EQ(r.err.compare(at + message.size(), 6 + (dir / "data").string().size(),
                          "ERROR " + (dir / "data").string()),
            0)
      << r.err;
  EXPECT_NE(r.err.find("BaseDataJson.Json: the save file is empty"), std::string::npos) << r.err;
  // The two lines above are the only errors, and the run still ends with code 0.
  EXPECT_EQ(r.summary["errors"], 2);
}

TEST_F(App, CheckTemplatesTakesAFolderFromWhereItIsCalled) {
  const std::string tool = std::string(TS_SOURCE_DIR) + "/tools/check-templates";
  // The tool is started from inside the test's folder, so that relative names must resolve there.
  // Standard error joins standard output in the file, as the redirection to the file comes first.
  auto run = [&](const std::string& folder, std::string& out) {
    const std::string file = (dir / "check.txt").string();
    const int code = testing_support::Shell("cd " + dir.string() + " && " + tool + " " + folder +
                                            " >" + file + " 2>&1")
                         .code;
    out = Slurp(file);
    return code;
  };
  std::filesystem::create_directories(dir / "mine" / "prefabs");
  std::ofstream(dir / "mine" / "prefabs" / "Box.json") << R"({"name": "Box"})";
  std::filesystem::create_directories(dir / "empty");
  std::string out;
  EXPECT_EQ(run("mine", out), 0) << out;
  EXPECT_NE(out.find("1 template checked, 0 problems"), std::string::npos) << out;
  // A folder without templates gives 1, like one with faulty templates; a folder that does not
  // exist gives 2.
  EXPECT_EQ(run("empty", out), 1) << out;
  EXPECT_NE(out.find((dir / "empty").string() + ": no templates"), std::string::npos) << out;
  EXPECT_EQ(run("nope", out), 2) << out;
  // A number too large for a double is one more problem, named like any other; nothing aborts.
  std::ofstream(dir / "mine" / "prefabs" / "Big.json")
      << R"({"name": "Big", "scale": [1, 1e999, 1]})";
  // Box.json is still there, so two templates are checked and only the new one is at fault. The
  // largest double is about 1.8e308, and the index in $.scale[1] counts from 0, naming the middle
  // number.
  EXPECT_EQ(run("mine", out), 1) << out;
  EXPECT_NE(out.find("prefabs/Big.json: $.scale[1]: the number 1e999 is too large"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("2 templates checked, 1 problem in 1 file"), std::string::npos) << out;
}
