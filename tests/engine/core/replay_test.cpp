// Session replays: what the recorder writes plays back as the same input, frame for frame.
#include "engine/platform/replay.h"

#include <filesystem>
#include <fstream>

#include "engine/platform/files.h"
#include "tests/support/test_support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Empties the folder first, so leftovers of an earlier run cannot change file counts or contents.
// Each test needs a name of its own, or it would wipe another's files.
fs::path Fresh(const std::string& name) {
  const fs::path dir = testing_support::TempPath(name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}
}  // namespace

TEST(SessionRecorder, WhatItWritesPlaysBackTheSameEventsAndFrameTimes) {
  const fs::path dir = Fresh("replay_roundtrip");
  const std::string path = (dir / "s.txt").string();
  // A live session: uneven frame times, a pause (0), a drag with fractional points, keys.
  std::vector<InputFrame> frames(6);
  frames[1].pointer = {{PointerEvent::Kind::Down, {100.25f, 1800.5f}}};
  frames[2].pointer = {{PointerEvent::Kind::Move, {133.33333f, 1799.0f}},
                       {PointerEvent::Kind::Move, {140.1f, 1790.9f}}};
  frames[3].keys_down = {"W", "Left Shift"};
  frames[4].pointer = {{PointerEvent::Kind::Up, {}}};
  // One value repeats and one has more digits than a short decimal print keeps, so both an
  // unchanged step and full precision are put to the test.
  const double dts[] = {0.0166, 0.0171234567891234, 0.0171234567891234, 0.0, 0.33, 0.0166};
  {
    SessionRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.Open(path, 1080, 1920, error)) << error;
    for (long i = 0; i < 6; ++i) rec.Frame(i, frames[static_cast<size_t>(i)], dts[i]);
    // Closing with 6 is what gives the script its length of 6; the last event, on frame 4, would
    // not reach that far.
    rec.Close(6);
  }
  const InputScript script = InputScript::Load(path);
  EXPECT_EQ(script.screen_width, 1080);
  EXPECT_EQ(script.Length(), 6);
  ScriptPlayer player(script);
  // Playing at the recorded size leaves points unscaled, so they can be compared exactly below.
  player.SetScreen(1080, 1920);
  for (long i = 0; i < 6; ++i) {
    InputFrame got;
    player.Fill(i, got);
    // The fallback of -1 is no recorded time, so a frame the script does not cover would show up
    // at once.
    EXPECT_EQ(player.FrameTime(i, -1.0), dts[i]) << i;  // exactly, not nearly
    const InputFrame& want = frames[static_cast<size_t>(i)];
    ASSERT_EQ(got.pointer.size(), want.pointer.size()) << i;
    for (size_t k = 0; k < got.pointer.size(); ++k) {
      EXPECT_EQ(got.pointer[k].kind, want.pointer[k].kind);
      // An 'up' carries no point in a script, so only presses and moves have a position to
      // compare.
      if (want.pointer[k].kind != PointerEvent::Kind::Up) {
        EXPECT_EQ(got.pointer[k].position, want.pointer[k].position) << i;
      }
    }
    // A key name with a space cannot be a script's key: it stays a note.
    EXPECT_EQ(got.keys_down, i == 3 ? std::vector<std::string>{"W"} : want.keys_down);
  }
}

TEST(SessionRecorder, StopsAtItsCapWithANote) {
  const fs::path dir = Fresh("replay_cap");
  const std::string path = (dir / "s.txt").string();
  SessionRecorder rec;
  std::string error;
  const long cap = 4096;
  ASSERT_TRUE(rec.Open(path, 1080, 1920, error, cap));
  InputFrame f;
  f.pointer = {{PointerEvent::Kind::Move, {123.456f, 789.012f}}};
  // Ten thousand moves of twenty-odd characters each come to far more than 4096 bytes, so the cap
  // is hit early and most calls arrive after it.
  for (long i = 0; i < 10000; ++i) rec.Frame(i, f, 1.0 / 60);
  EXPECT_TRUE(rec.Capped());
  rec.Close(10000);
  // The extra 100 bytes leave room for what is written once the cap is reached, such as the
  // closing note.
  EXPECT_LE(static_cast<long>(fs::file_size(path)), cap + 100);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("# the recording stops here: it reached its size cap\n"), std::string::npos);
  // What it holds still plays.
  EXPECT_GT(InputScript::Load(path).events.size(), 10u);
}

TEST(SessionRecorder, AFolderItCannotWriteIsReported) {
  SessionRecorder rec;
  std::string error;
  // The parent folder does not exist, and Open reports that through its result and the error text
  // instead of throwing.
  EXPECT_FALSE(rec.Open("/nonexistent-folder/s.txt", 1080, 1920, error));
  EXPECT_NE(error.find("/nonexistent-folder/s.txt: cannot write the replay"), std::string::npos)
      << error;
  rec.Frame(0, {}, 0.1);  // a closed recorder takes frames and writes nothing
}

TEST(SessionReplays, TheDataFolderKeepsTheNewestFew) {
  const fs::path dir = Fresh("replay_keep");
  fs::create_directories(dir / "replays");
  // Older sessions, and a file of the player's own that is not a session.
  for (const char* name :
       {"session-20250101-000000-1.txt", "session-20250102-000000-1.txt",
        "session-20250103-000000-1.txt", "session-20250104-000000-1.txt",
        "session-20250105-000000-1.txt", "session-20250106-000000-1.txt", "notes.txt"})
    std::ofstream(dir / "replays" / name) << "x";
  // Old sessions are cleared to make room for the new one: of six, the four newest stay, and the
  // new file makes five.
  const std::string next = NewSessionReplay(dir.string(), kKeptSessions);
  // Written here so that the new session is among the files counted below.
  std::ofstream(next) << "x";
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir / "replays"))
    left.push_back(e.path().filename().string());
  // Directory order is unspecified. Sorted, notes.txt comes before the session names, and those
  // fall in date order, so index 1 is the oldest session kept.
  std::sort(left.begin(), left.end());
  // The one added to the limit is notes.txt, which neither counts as a session nor gets removed.
  ASSERT_EQ(left.size(), static_cast<size_t>(kKeptSessions) + 1) << ::testing::PrintToString(left);
  EXPECT_EQ(left.front(), "notes.txt");
  EXPECT_EQ(left[1], "session-20250103-000000-1.txt");  // the two oldest went
  EXPECT_EQ(fs::path(next).parent_path(), dir / "replays");
  // A data folder that cannot be made is an exception here, unlike the false that Open returns.
  EXPECT_THROW(NewSessionReplay("/proc/no-such/data", 5), std::runtime_error);
}
