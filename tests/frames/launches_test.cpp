// The game launched more than once in one process (as the frame benchmark and these tests do):
// each launch reads the record and the settings of its own data folder, never the last one's.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/app/app.h"
#include "engine/platform/log.h"
#include "game/game.h"

namespace {

namespace fs = std::filesystem;

class Launches : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    game::Setup(engine::Hooks());  // once: hooks already set up get nothing twice
  }
  void SetUp() override {
    dir = fs::temp_directory_path() / ("ts_launches_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::Log::SetConsole(false);
  }
  void TearDown() override {
    engine::Log::SetConsole(true);
    fs::remove_all(dir);
  }

  // The level the game stands at after `frames` frames of `script` in data folder `data`.
  int LevelAfter(const std::string& data, const std::string& script, int frames) {
    const fs::path input = dir / "input.txt";
    std::ofstream(input) << script;
    const std::string frames_text = std::to_string(frames), data_dir = (dir / data).string(),
                      input_text = input.string();
    const char* argv[] = {"tintsprint", "--headless",       "--frames",   frames_text.c_str(),
                          "--input",    input_text.c_str(), "--data-dir", data_dir.c_str()};
    engine::AppRun run;
    if (!run.Start(static_cast<int>(std::size(argv)), argv)) {
      ADD_FAILURE() << "the run did not start: exit " << run.ExitCode();
      return 0;
    }
    while (run.Step()) {
    }
    return run.Summary().value("level", 0);
  }

  fs::path dir;
};

TEST_F(Launches, EachReadsTheRecordOfItsOwnDataFolder) {
  // Two levels skipped: the record in folder a says LEVEL3.
  EXPECT_EQ(LevelAfter("a", "3 key =\n6 key =\n", 20), 3);
  // A first launch elsewhere starts at the first level, and leaves folder a's record alone.
  EXPECT_EQ(LevelAfter("b", "", 10), 1);
  // Folder a again: its launch opens where the record says.
  EXPECT_EQ(LevelAfter("a", "", 10), 3);
  EXPECT_EQ(LevelAfter("b", "", 10), 1);
}

}  // namespace
