/*
 * Checks how input gets from text to game state. A script is parsed into events, a player hands
 * them out as one InputFrame per frame number, and Input turns successive frames into down, held
 * and up answers; here Input is fed hand-built frames, so a fault in parsing cannot hide one in
 * its state. The remaining tests cover the command line and the random number bounds. Error
 * messages are compared word for word, so rewording one in the engine means changing the tables
 * here too.
 */
#include <limits>
#include <stdexcept>

#include "engine/app/app.h"
#include "engine/platform/input.h"
#include "engine/platform/random.h"
#include "tests/support/test_support.h"

using namespace engine;

TEST(InputScript, ParsesEveryEventKind) {
  const char* text =
      "# a drag, a tap and keys\n"
      "3 down 100 200\n"
      "4 move 150.5 200   # trailing comment\n"
      "5 up\n"
      "10 tap 540 960\n"
      "12 key =\n"
      "13 click Start Button\n";
  InputScript s = InputScript::Parse(text, "drag.txt");
  ASSERT_EQ(s.events.size(), 7u);  // the tap is a down and an up
  // The tap fills slots 3 and 4, which puts the key at 5 and the click at 6. Slot 1 also shows
  // that fractions survive and that a trailing comment is dropped.
  EXPECT_EQ(s.events[1].position, glm::vec2(150.5f, 200));
  EXPECT_EQ(s.events[3].kind, ScriptEvent::Kind::Down);
  EXPECT_EQ(s.events[4].kind, ScriptEvent::Kind::Up);
  // The tap is written for frame 10, so its release falls on 11.
  EXPECT_EQ(s.events[4].frame, 11);
  EXPECT_EQ(s.events[5].text, "=");
  // A click's text keeps its space, so a label of several words needs no quotes.
  EXPECT_EQ(s.events[6].text, "Start Button");
}

TEST(InputScript, MalformedLinesNameTheLine) {
  // Line numbers start at 1 and count blank lines, hence 3 for the 'hover' row. The two huge frame
  // numbers fail differently: 9223372036854775807 still reads as a number and then misses the
  // range, while 99999999999999999999 does not read as one. Two 'dt' lines for the same frame are
  // refused as well, since the order must rise strictly.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"x down 1 2", "s.txt:1: expected a frame number, got 'x'"},
      {"\n\n3 hover 1 2",
       "s.txt:3: unknown event 'hover' (down, move, up, tap, key, click, dt, end)"},
      {"3 down 1", "s.txt:1: 'down' takes 2 argument(s)"},
      {"3 down 1 y", "s.txt:1: expected two numbers for the position"},
      {"-1 up", "s.txt:1: expected a frame number, got '-1'"},
      {"4", "s.txt:1: missing event after the frame number"},
      {"4 key", "s.txt:1: 'key' takes 1 argument(s)"},
      // Frames are bounded, so a tap's release frame (one later) cannot overflow.
      {"9223372036854775807 tap 1 2",
       "s.txt:1: frame 9223372036854775807 is out of range (0..1000000000)"},
      {"1000000001 up", "s.txt:1: frame 1000000001 is out of range (0..1000000000)"},
      {"99999999999999999999 up", "s.txt:1: expected a frame number, got '99999999999999999999'"},
      // A recorded session's lines.
      {"1 up\nscreen 540x960", "s.txt:2: the 'screen' line must come before the first event"},
      {"screen 540", "s.txt:1: expected 'screen WxH' with sizes 1..16384"},
      {"screen 0x960", "s.txt:1: expected 'screen WxH' with sizes 1..16384"},
      {"3 dt 4000", "s.txt:1: 'dt' takes a frame time in seconds, 0..3600"},
      {"3 dt nan", "s.txt:1: 'dt' takes a frame time in seconds, 0..3600"},
      {"3 dt -0.1", "s.txt:1: 'dt' takes a frame time in seconds, 0..3600"},
      {"5 dt 0.1\n5 dt 0.2", "s.txt:2: 'dt' lines must name frames in rising order"},
      {"5 end 1", "s.txt:1: 'end' takes 0 argument(s)"},
  };
  for (auto& c : cases) {
    try {
      InputScript::Parse(c.text, "s.txt");
      // Reached only when Parse returns without throwing. The failure is recorded and the loop
      // goes on, so one run reports every bad row.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// The limit applies to frames as written, not to the release a tap adds: 1000000001 is refused in
// a script line, yet it is the valid release frame here.
TEST(InputScript, TapAtTheLastFrameReleasesOneLater) {
  InputScript s = InputScript::Parse("1000000000 tap 1 2", "s.txt");
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[1].frame, InputScript::kMaxFrame + 1);
}

TEST(InputScript, ARecordedSessionBringsItsScreenFrameTimesAndLength) {
  InputScript s = InputScript::Parse(
      "# recorded\nscreen 540x960\n0 dt 0.02\n3 down 10 20\n7 dt 0.5\n9 click Go\n40 end\n",
      "r.txt");
  EXPECT_EQ(s.screen_width, 540);
  EXPECT_EQ(s.screen_height, 960);
  ASSERT_EQ(s.frame_times.size(), 2u);
  // The end line decides the length, although the click at 9 would be over long before 40.
  EXPECT_EQ(s.Length(), 40);
  // Without an end line the script lasts until its last release.
  EXPECT_EQ(InputScript::Parse("9 click Go", "r.txt").Length(), 11);
  // Length counts frames, so it is one past the last release: down on 4, up on 5, length 6.
  EXPECT_EQ(InputScript::Parse("4 tap 1 1", "r.txt").Length(), 6);
  EXPECT_EQ(InputScript::Parse("", "r.txt").Length(), 0);

  ScriptPlayer p(s);
  // Frames before the first dt line keep the run's own step; each line holds until the next.
  const double want[] = {0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.5, 0.5};
  // The 1/60 passed in never shows, because a dt line already covers frame 0.
  for (long f = 0; f < 9; ++f) EXPECT_DOUBLE_EQ(p.FrameTime(f, 1.0 / 60), want[f]) << f;
  // Frame 2 comes before the only dt line, at 5, so the caller's 0.25 is returned.
  EXPECT_DOUBLE_EQ(ScriptPlayer(InputScript::Parse("5 dt 0.1", "r.txt")).FrameTime(2, 0.25), 0.25);

  // Its points land on the screen it plays on, scaled from the one it was written for.
  ScriptPlayer big(s);
  // Twice the recorded 540x960 in both directions, so the point 10,20 must arrive as 20,40.
  big.SetScreen(1080, 1920);
  InputFrame f;
  big.Fill(3, f);
  ASSERT_EQ(f.pointer.size(), 1u);
  EXPECT_EQ(f.pointer[0].position, glm::vec2(20, 40));
}

TEST(InputState, DownUpHeldAndPositionPerFrame) {
  Input in;
  InputFrame f;
  // Press and move share one frame: the press must still be reported, and the position is that of
  // the last event.
  f.pointer = {{PointerEvent::Kind::Down, {10, 20}}, {PointerEvent::Kind::Move, {30, 40}}};
  f.keys_down = {"W"};
  in.BeginFrame(f);
  EXPECT_TRUE(in.PointerDown());
  EXPECT_TRUE(in.PointerHeld());
  EXPECT_FALSE(in.PointerUp());
  EXPECT_EQ(in.PointerPosition(), glm::vec2(30, 40));
  EXPECT_TRUE(in.KeyDown("W"));
  // An empty frame ends the one-frame answers for pointer and key, but the pointer stays held
  // until an Up arrives.
  in.BeginFrame({});
  EXPECT_FALSE(in.PointerDown());
  EXPECT_TRUE(in.PointerHeld());
  EXPECT_FALSE(in.KeyDown("W"));
  InputFrame up;
  // The release is given no point of its own, so the position checked below can only come from the
  // move two frames earlier.
  up.pointer = {{PointerEvent::Kind::Up, {}}};
  in.BeginFrame(up);
  EXPECT_TRUE(in.PointerUp());
  EXPECT_FALSE(in.PointerHeld());
  EXPECT_EQ(in.PointerPosition(), glm::vec2(30, 40));  // a release keeps the last position
}

TEST(CommandLine, AcceptsTheDocumentedFlags) {
  const char* argv[] = {"tintsprint", "--headless", "--frames", "600",  "--dt",         "0.02",
                        "--screen",   "720x1280",   "--seed",   "7",    "--screenshot", "30:a.png",
                        "--data-dir", "/tmp/x",     "--log",    "l.txt"};
  // The count is written by hand and must match the array, program name included; a flag added
  // without raising it would go unread.
  AppOptions o = ParseCommandLine(16, argv);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 600);
  EXPECT_DOUBLE_EQ(o.dt, 0.02);
  EXPECT_TRUE(o.dt_given);
  // With a count of 1 only the program name is seen, which shows that dt_given reports the flag
  // itself and not the default step.
  EXPECT_FALSE(ParseCommandLine(1, argv).dt_given);
  EXPECT_EQ(o.screen_width, 720);
  EXPECT_EQ(o.screen_height, 1280);
  EXPECT_EQ(o.seed, 7u);
  ASSERT_EQ(o.screenshots.size(), 1u);
  EXPECT_EQ(o.screenshots[0].frame, 30);
  EXPECT_EQ(o.screenshots[0].path, "a.png");
}

TEST(CommandLine, RejectsBadArgumentsByName) {
  const struct {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "ten"}, "--frames: 'ten' is not a valid number"},
      {{"--dt", "0"}, "--dt must be in (0, 1] seconds"},
      {{"--screen", "1080"}, "--screen: expected WxH, got '1080'"},
      {{"--screen", "0x5"}, "--screen: sizes must be 1..16384"},
      {{"--screenshot", "shot.png"}, "--screenshot: expected FRAME:FILE.png, got 'shot.png'"},
  };
  for (auto& c : cases) {
    // The first entry stands for the program name, so each row's arguments start at index 1 as in
    // a real run.
    std::vector<const char*> argv{"tintsprint"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    try {
      ParseCommandLine(static_cast<int>(argv.size()), argv.data());
      ADD_FAILURE() << "accepted " << c.args[0];
    } catch (const UsageError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(RandomNumbers, RangesStayInsideTheirBoundsEvenAtTheIntLimits) {
  // A fixed seed makes a failing draw repeat on the next run.
  engine::Random r(42);
  for (int i = 0; i < 1000; ++i) {
    const float v = r.Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    // The distance between these limits does not fit in an int, so a width worked out in int would
    // overflow.
    const int n = r.Range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // The upper bound is exclusive, except that equal bounds, as in the next check, return that
    // bound.
    ASSERT_LT(n, std::numeric_limits<int>::max());
    ASSERT_EQ(r.Range(5, 5), 5);
  }
}
