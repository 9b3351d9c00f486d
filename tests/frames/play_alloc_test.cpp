// Whole runs of every shipped level, played in this process as the game plays them (its own
// set-up, its command line, the scripted input), with every heap allocation counted frame by
// frame. Once a level is placed, nothing takes from the heap up to and including the frame its
// panel shows: the tap, the start of the run, steering, the crowds woken and recoloured, knocks
// and ragdolls, the finish line or the fatal hit with its slow motion, the panel coming in. Only
// placing a level may allocate: that is where its pools are sized.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/core/engine.h"
#include "engine/platform/input.h"
#include "engine/platform/log.h"
#include "game/game.h"
#include "tests/support/malloc_counter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLevels = 10;

bool Shows(const nlohmann::json& summary, const std::string& name) {
  const auto it = summary.find("visible");
  if (it == summary.end() || !it->is_array()) return false;
  return std::find(it->begin(), it->end(), name) != it->end();
}

// A run played to its panel: the allocations of each frame, the last frame that placed a
// level and the frame after which the panel showed (-1 when it never did).
struct Played {
  std::vector<long> allocs;
  long placed = -1;
  long panel = -1;
  int level = 0;
  std::string state;
  long Total() const {
    long n = 0;
    for (long f = placed + 1; f <= panel && f < static_cast<long>(allocs.size()); ++f)
      n += allocs[static_cast<size_t>(f)];
    return n;
  }
  // Frames of the counted stretch that allocated at all.
  int FramesAllocating() const {
    int n = 0;
    for (long f = placed + 1; f <= panel && f < static_cast<long>(allocs.size()); ++f)
      n += allocs[static_cast<size_t>(f)] ? 1 : 0;
    return n;
  }
  // The frames that allocated in the counted stretch, as "frame: count" (the first twenty).
  std::string Where() const {
    std::string s;
    int listed = 0;
    for (long f = placed + 1; f <= panel && f < static_cast<long>(allocs.size()); ++f)
      if (allocs[static_cast<size_t>(f)] && listed++ < 20)
        s += " " + std::to_string(f) + ":" + std::to_string(allocs[static_cast<size_t>(f)]);
    return s;
  }
};

class PlayAllocations : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    game::Setup(engine::Hooks());  // once: hooks already set up get nothing twice
  }
  void SetUp() override {
    if (!malloc_counter::kAvailable) GTEST_SKIP() << "the sanitizers' runtime owns malloc here";
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');
    dir = fs::temp_directory_path() / ("ts_allocs_" + std::to_string(::getpid()) + "_" + test);
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::Log::SetConsole(false);
  }
  void TearDown() override {
    engine::Log::SetConsole(true);
    if (!dir.empty()) fs::remove_all(dir);
  }

  // Plays `script` for `frames` frames, or until `panel` shows.
  Played Play(const fs::path& script, int frames, const std::string& panel) {
    const std::string frames_text = std::to_string(frames), data = (dir / "data").string(),
                      log = (dir / "log.txt").string(), input = script.string();
    const char* argv[] = {"tintsprint", "--headless",  "--frames",   frames_text.c_str(),
                          "--input",    input.c_str(), "--data-dir", data.c_str(),
                          "--log",      log.c_str()};
    Played p;
    p.allocs.assign(static_cast<size_t>(frames) + 1, 0);
    engine::AppRun run;
    if (!run.Start(static_cast<int>(std::size(argv)), argv)) {
      ADD_FAILURE() << "the run did not start: exit " << run.ExitCode();
      return p;
    }
    // With TS_ALLOC_TRACE set, the stacks printed are those from frame TS_ALLOC_TRACE_FROM on.
    const char* from = std::getenv("TS_ALLOC_TRACE_FROM");
    const long trace_from = from ? std::atol(from) : 0;
    malloc_counter::Trace(trace_from == 0);
    malloc_counter::Start();
    for (long frame = 0;; ++frame) {
      const long before = malloc_counter::Count();
      if (!run.Step()) break;
      const long made = malloc_counter::Count() - before;
      malloc_counter::Paused pause;
      p.allocs[static_cast<size_t>(frame)] = made;
      p.placed = engine::Engine::Current().GetFrameStats().PlacementFrame();
      malloc_counter::Trace(frame + 1 >= trace_from);  // the next frame's stacks
      const nlohmann::json summary = run.Summary();
      p.level = summary.value("level", 0);
      p.state = summary.value("game_state", "");
      if (Shows(summary, panel)) {
        p.panel = frame;
        break;
      }
    }
    malloc_counter::Stop();
    return p;
  }

  // Nothing from the frame after the placement up to and including the panel's frame. The
  // message names the frames that allocated, for TS_ALLOC_TRACE_FROM.
  static void Expect(const Played& p, int n) {
    const std::string where = "LEVEL" + std::to_string(n) + ": frames " +
                              std::to_string(p.placed + 1) + ".." + std::to_string(p.panel) +
                              " allocated (frame:count):" + p.Where();
    EXPECT_EQ(p.Total(), 0) << where;
    std::printf(
        "LEVEL%d: %ld allocations in %ld frames after the placement, %d frames allocating\n", n,
        p.Total(), p.panel - p.placed, p.FramesAllocating());
  }

  fs::path dir;
};

// The scripted winning run, from the frame after the level is placed to the win panel.
TEST_P(PlayAllocations, AScriptedWinAllocatesNothingAfterThePlacement) {
  const int n = GetParam();
  const fs::path script =
      fs::path(TS_SOURCE_DIR) / "tests/e2e/levels" / ("LEVEL" + std::to_string(n) + ".win.txt");
  ASSERT_TRUE(fs::exists(script)) << script;
  const Played p = Play(script, engine::InputScript::Load(script.string()).Length() + 420, "WinUI");
  ASSERT_EQ(p.level, n);
  ASSERT_EQ(p.state, "Win");
  ASSERT_GE(p.panel, 0) << "no win panel";
  ASSERT_GE(p.placed, 0) << "no placement frame was marked";
  Expect(p, n);
}

// Straight ahead without a drag: the knocks, the fatal hit, the ragdoll, the slow motion and
// the fail panel.
TEST_P(PlayAllocations, ACarelessDeathAllocatesNothingAfterThePlacement) {
  const int n = GetParam();
  std::string s = "# straight ahead, no drag\n";
  for (int i = 0; i < n - 1; ++i) s += std::to_string(1 + 3 * i) + " key =\n";
  s += std::to_string(3 * (n - 1) + 10) + " click TapToStart\n";
  std::ofstream(dir / "careless.txt") << s;
  const Played p = Play(dir / "careless.txt", 2400, "FailUI");
  ASSERT_EQ(p.level, n);
  ASSERT_EQ(p.state, "Fail");
  ASSERT_GE(p.panel, 0) << "no fail panel";
  ASSERT_GE(p.placed, 0) << "no placement frame was marked";
  Expect(p, n);
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, PlayAllocations, ::testing::Range(1, kLevels + 1),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return "LEVEL" + std::to_string(i.param);
                         });

}  // namespace
