// The frame loop around a pause: while the app is away the clock stands, and the first frame
// after it comes back gets no game time, even when the whole pause fell between two frames (a
// phone stops the process; a hidden tab gets no frames), so the runner does not jump.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/app/app.h"
#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/platform/pause_latch.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// What happens before a frame's pump.
enum class Before { Nothing, Paused, AwayAndBack };

// A window whose pauses follow a plan, one entry a frame, kept as the real windows keep them.
class PlannedWindow final : public engine::AppWindow {
 public:
  explicit PlannedWindow(std::vector<Before> plan) : plan_(std::move(plan)) {}
  void Pump(engine::InputFrame&, bool&) override {
    const Before b = step_ < plan_.size() ? plan_[step_] : Before::Nothing;
    ++step_;
    paused_ = b == Before::Paused;
    if (b == Before::AwayAndBack) {
      pauses_.Began();  // gone and back before this pump: the process slept meanwhile
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    pauses_.Pumped(paused_);
  }
  bool Paused() const override { return paused_; }
  bool TakeResumed() override { return pauses_.TakeResumed(); }
  void Present() override {}
  bool SaveScreenshot(const std::string&) override { return false; }

 private:
  std::vector<Before> plan_;
  size_t step_ = 0;
  bool paused_ = false;
  engine::PauseLatch pauses_;
};

struct TimeRecorder : engine::Component {
  std::vector<float>* seen = nullptr;
  void Frame() override { seen->push_back(GetScene().GetEngine().GetClock().DeltaTime()); }
};

TEST(AppPause, TheFirstFrameBackGetsNoGameTime) {
  struct Case {
    const char* what;
    std::vector<Before> plan;
    std::vector<bool> zero;  // which frames get no game time
  };
  using B = Before;
  const Case cases[] = {
      {"no pause", {B::Nothing, B::Nothing, B::Nothing}, {false, false, false}},
      {"paused two frames",
       {B::Nothing, B::Paused, B::Paused, B::Nothing, B::Nothing},
       {false, true, true, true, false}},
      {"away between two frames", {B::Nothing, B::AwayAndBack, B::Nothing}, {false, true, false}},
  };
  const fs::path dir = testing_support::TempPath("app_pause");
  fs::create_directories(dir / "assets");
  const engine::AppHooks saved = engine::Hooks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> seen;
    engine::Hooks().make_window = [&c](engine::Engine&, const engine::AppOptions&) {
      return std::unique_ptr<engine::AppWindow>(new PlannedWindow(c.plan));
    };
    engine::Hooks().setup = {[&seen](engine::Engine& e, const engine::AppOptions&) {
      e.GetScene().CreateObject("Clock").AddComponent<TimeRecorder>().seen = &seen;
    }};
    engine::Hooks().summary.clear();
    engine::Hooks().run_loop = nullptr;
    const std::string frames = std::to_string(c.plan.size());
    const std::string assets = (dir / "assets").string(), data = (dir / "data").string();
    const char* argv[] = {"game",         "--frames",   frames.c_str(), "--assets",
                          assets.c_str(), "--data-dir", data.c_str()};
    engine::AppRun run;
    ASSERT_TRUE(run.Start(7, argv));
    while (run.Step()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    testing::internal::CaptureStdout();  // the summary line
    run.Finish();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(seen.size(), c.zero.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      if (c.zero[i]) {
        EXPECT_EQ(seen[i], 0.0f) << "frame " << i;
      } else if (i > 0) {
        EXPECT_GT(seen[i], 0.0f) << "frame " << i;
      }
    }
  }
  engine::Hooks() = saved;
  fs::remove_all(dir);
}

}  // namespace
