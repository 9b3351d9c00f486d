// Replays: a script gives the same run headless and in a window of any size of its shape; a live
// session (real, uneven frame times) recorded in a window plays back headless to the same end;
// a session that logs an error leaves its replay in the data folder, and that replay brings the
// error back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Start, a drag to the left and back a little to the right, then the run goes on.
constexpr const char* kDrag =
    "10 click TapToStart\n"
    "180 down 540 900\n"
    "190 move 520 900\n"
    "200 move 500 905\n"
    "210 move 510 910\n"
    "230 up\n";
constexpr int kFrames = 320;

class Replay : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override { dir = e2e::TestDir("replay"); }
  void TearDown() override { fs::remove_all(dir); }

  // The game in a window on SDL's offscreen driver (Mesa draws it, no display needed).
  e2e::GameRun Window(const std::string& args) {
    const fs::path out = dir / "out.txt", log = dir / "log.txt";
    e2e::GameRun r;
    r.code = e2e::Shell(std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ") +
                        TS_GAME_BIN + " --data-dir " + (dir / "data").string() + " --log " +
                        log.string() + " " + args + " >" + out.string() + " 2>/dev/null");
    r.out = e2e::Slurp(out);
    r.log = e2e::Slurp(log);
    r.summary = e2e::SummaryOf(r.out);
    return r;
  }
  std::string Script(const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  }
};

// What a run came to: the same run ends the same way, to the last bit of the runner's position.
json Outcome(const json& s) {
  return {s.value("frames", -1), s.value("game_state", json()), s.value("level", json()),
          s.value("runner", json()), s.value("errors", -1)};
}

TEST_F(Replay, AScriptGivesTheSameRunHeadlessAndInWindowsOfTwoSizes) {
  const std::string script = Script("drag.txt", kDrag);
  const std::string run = " --frames " + std::to_string(kFrames) + " --input " + script;
  const e2e::GameRun headless = e2e::PlayGame(dir, run);
  ASSERT_EQ(headless.code, 0) << headless.out;
  ASSERT_EQ(headless.summary["game_state"], "Normal") << headless.out;
  EXPECT_EQ(headless.summary["replay"]["played"], script);
  EXPECT_EQ(headless.summary["replay"]["ran_to_end"], true);
  for (const char* screen : {"360x640", "540x960"}) {
    SCOPED_TRACE(screen);
    // No --dt: a window playing a script keeps to the fixed step by itself.
    const e2e::GameRun window = Window(std::string("--screen ") + screen + run);
    ASSERT_EQ(window.code, 0) << window.out;
    EXPECT_EQ(Outcome(window.summary), Outcome(headless.summary)) << window.out;
  }
  // A script cut short says so.
  const e2e::GameRun shorter = e2e::PlayGame(dir, " --frames 200 --input " + script);
  EXPECT_EQ(shorter.summary["replay"]["ran_to_end"], false);
}

TEST_F(Replay, ALiveWindowSessionRecordedPlaysBackHeadlessToTheSameEnd) {
  const std::string script = Script("drag.txt", kDrag);
  const std::string rec = (dir / "session.txt").string();
  // --dt real: the window keeps real time (uneven frames) while the script stands in for a hand.
  const e2e::GameRun live =
      Window("--screen 360x640 --dt real --frames " + std::to_string(kFrames) + " --input " +
             script + " --record " + rec);
  ASSERT_EQ(live.code, 0) << live.out;
  EXPECT_EQ(live.summary["replay"]["recorded"], rec);
  const std::string text = e2e::Slurp(rec);
  EXPECT_EQ(text.find("screen 360x640\n"), text.find('\n') + 1) << text.substr(0, 200);
  EXPECT_NE(text.find(std::to_string(kFrames) + " end\n"), std::string::npos);

  const e2e::GameRun again = e2e::PlayGame(
      dir, "--screen 540x960 --frames " + std::to_string(kFrames) + " --input " + rec);
  ASSERT_EQ(again.code, 0) << again.out;
  EXPECT_EQ(Outcome(again.summary), Outcome(live.summary)) << again.out;
  EXPECT_EQ(again.summary["replay"]["ran_to_end"], true);
}

TEST_F(Replay, ASessionThatLogsAnErrorLeavesItsReplayAndTheReplayBringsItBack) {
  // A level without its intro (no start girl): the tap on start logs the missing girl.
  const fs::path assets = dir / "assets";
  fs::copy(fs::path(TS_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
  json level = json::parse(e2e::Slurp(assets / "levels/LEVEL1.json"));
  auto& children = level["children"];
  for (auto it = children.begin(); it != children.end(); ++it)
    if (it->value("name", "") == "Intro") {
      children.erase(it);
      break;
    }
  std::ofstream(assets / "levels/LEVEL1.json") << level.dump(1);
  const std::string args = " --assets " + assets.string() + " --frames 240";

  const e2e::GameRun first = e2e::PlayGame(dir, args + " --input " + Script("tap.txt", kDrag));
  ASSERT_EQ(first.code, 0) << first.out;
  ASSERT_GE(first.summary["errors"].get<int>(), 1) << first.log;
  // The data folder keeps the session, and the log says where.
  const std::string kept = first.summary["replay"]["recorded"];
  EXPECT_EQ(fs::path(kept).parent_path(), dir / "data" / "replays");
  EXPECT_NE(first.log.find("INFO this session's replay (play it again with --input): " + kept),
            std::string::npos);
  const fs::path handed = dir / "handed-over.txt";
  fs::copy_file(kept, handed);

  const e2e::GameRun again = e2e::PlayGame(dir, args + " --input " + handed.string());
  EXPECT_EQ(Outcome(again.summary), Outcome(first.summary)) << again.log;
}

TEST_F(Replay, TheDataFolderKeepsTheNewestSessionsOnly) {
  for (int i = 0; i < 7; ++i) ASSERT_EQ(e2e::PlayGame(dir, "--frames 2").code, 0);
  int sessions = 0;
  for (const auto& e : fs::directory_iterator(dir / "data" / "replays")) {
    ++sessions;
    EXPECT_LE(fs::file_size(e.path()), 8u << 20);
  }
  EXPECT_EQ(sessions, 5);
}

}  // namespace
