#include <vector>

#include "engine/core/fields.h"
#include "engine/time/routine.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {
class Host : public Component {
 public:
  std::vector<double> ticks;  // game time at each resume
  int calls = 0;
  void Ping() { ++calls; }

  Routine EveryHalfSecond() {
    WaitSeconds half{0.5f};  // one wait object awaited again and again
    for (;;) {
      co_await half;
      ticks.push_back(GetScene().GetEngine().GetClock().Time());
    }
  }
  Routine CountFrames(int* n) {
    for (;;) {
      co_await NextFrame{};
      ++*n;
    }
  }
  Routine Throws() {
    co_await NextFrame{};
    throw std::runtime_error("routine failed");
  }
};
TS_REGISTER_TEST_COMPONENT(Host) {
  type.Method("Ping", &Host::Ping);
}

using Routines = testing_support::EngineTest;
}  // namespace

TEST_F(Routines, WaitSecondsRunsOnScaledTimeAndReusesItsWaitObject) {
  eng.GetClock().SetTimeScale(0.3f);
  auto& h = Make("h").AddComponent<Host>();
  h.StartRoutine(h.EveryHalfSecond());
  Frames(600, 0.01);  // 6 s real = 1.8 s game: resumes at 0.5, 1.0, 1.5
  ASSERT_EQ(h.ticks.size(), 3u);
  EXPECT_NEAR(h.ticks[0], 0.5, 0.004);
  EXPECT_NEAR(h.ticks[1], 1.0, 0.008);
  EXPECT_NEAR(h.ticks[2], 1.5, 0.012);
}

TEST_F(Routines, StopWhenOwnerDestroyedOrObjectDeactivated) {
  SceneObject& o = Make("o");
  auto& h = o.AddComponent<Host>();
  int n = 0;
  h.StartRoutine(h.CountFrames(&n));
  Frames(3);
  EXPECT_EQ(n, 3);
  h.SetEnabled(false);  // a disabled component keeps its routines
  Frames(1);
  EXPECT_EQ(n, 4);
  o.SetActive(false);  // an inactive object does not
  Frames(2);
  EXPECT_EQ(n, 4);
  o.SetActive(true);
  h.StartRoutine(h.CountFrames(&n));
  Frames(1);
  EXPECT_EQ(n, 5);
  scene().Destroy(o);
  Frames(2);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(eng.GetScheduler().RoutineCount(), 0u);
}

TEST_F(Routines, StopByIdAndErrorsAreLogged) {
  auto& h = Make("h").AddComponent<Host>();
  int n = 0;
  RoutineId id = h.StartRoutine(h.CountFrames(&n));
  Frames(1);
  h.StopRoutine(id);
  Frames(2);
  EXPECT_EQ(n, 1);
  LogCapture log;
  h.StartRoutine(h.Throws());
  Frames(2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "routine failed"));
}

TEST_F(Routines, DelayedCallsByNameInScaledTimeDroppedWithOwner) {
  SceneObject& o = Make("o");
  auto& h = o.AddComponent<Host>();
  eng.GetClock().SetTimeScale(0.5f);
  h.Invoke("Ping", 1.0f);
  EXPECT_TRUE(h.IsInvoking("Ping"));
  Frames(199, 0.01);  // 0.995 s of game time
  EXPECT_EQ(h.calls, 0);
  Frames(2, 0.01);
  EXPECT_EQ(h.calls, 1);
  EXPECT_FALSE(h.IsInvoking("Ping"));

  h.Invoke("Ping", 0.1f);
  h.CancelInvoke("Ping");
  h.Invoke("Ping", 0.1f);
  scene().Destroy(o);
  Frames(50, 0.01);
  EXPECT_EQ(eng.GetScheduler().DelayedCount(), 0u);

  LogCapture log;
  auto& h2 = Make("h2").AddComponent<Host>();
  h2.Invoke("NoSuchMethod", 0.0f);
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(Routines, DelayedCallsRunEarliestFirst) {
  auto& h = Make("h").AddComponent<Host>();
  std::vector<int> order;
  h.After(0.03f, [&] { order.push_back(3); });
  h.After(0.01f, [&] { order.push_back(1); });
  h.After(0.02f, [&] { order.push_back(2); });
  Frames(1, 0.1);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

namespace {
// The documented forms, each awaitable built inside the co_await expression. The condition
// captures more than a std::function keeps in place, so it lives on the heap, where a second
// destruction of the awaitable shows.
Routine WaitForGate(const bool* open, std::vector<std::string>* log) {
  const int* a = nullptr;
  const int* b = nullptr;
  co_await WaitUntil{[open, a, b] { return *open && a == b; }};
  log->push_back("open");
  co_await WaitSeconds{0.1f};
  co_await WaitRealSeconds{0.1f};
  co_await NextFrame{};
  co_await WaitPhysicsStep{};
  // A condition that owns something is built first and awaited by name.
  const std::string name = "a gate with a name too long for any small buffer";
  auto named = [name, open] { return !name.empty() && *open; };
  co_await WaitUntil{named};
  log->push_back("done");
}
}  // namespace

TEST_F(Routines, AwaitablesBuiltInsideTheCoAwaitExpression) {
  auto& h = Make("h").AddComponent<Host>();
  bool open = false;
  std::vector<std::string> log;
  h.StartRoutine(WaitForGate(&open, &log));
  Frames(3);
  EXPECT_TRUE(log.empty());
  open = true;
  Frames(1);
  EXPECT_EQ(log, std::vector<std::string>{"open"});
  Frames(30);
  EXPECT_EQ(log, (std::vector<std::string>{"open", "done"}));
  EXPECT_EQ(eng.GetScheduler().RoutineCount(), 0u);
}
