/*
 * Checks the life of per-frame jobs in a static list. On each pass a job first tests its end
 * condition: while it is false the update runs, and once it is true the completion runs instead. A
 * finished job stays listed until the next pass removes it. Jobs run in the order they were added,
 * and the list may grow or shrink during a pass without a job being skipped.
 */
#include <string>
#include <vector>

#include "kit/update_driver.h"
#include "tests/support/test_support.h"

namespace {
class Drivers : public testing_support::EngineTest {
 protected:
  // The list is static and its jobs hold references to a test's locals, so it is emptied before
  // and after each test.
  Drivers() { UpdateDriver::drivers.clear(); }
  ~Drivers() override { UpdateDriver::drivers.clear(); }
  std::vector<std::string> log;
  // One frame, as the host's component would run it.
  void Pass() { Frames(1); }
};
}  // namespace

TEST_F(Drivers, CountdownUpdatesFourTimesCompletesOnFifthRemovedOnSixth) {
  double t = 1.5;
  int updates = 0, completes = 0;
  // t goes 1.5, 1.0, 0.5, 0.0, -0.5. The condition is tested before each update, and 0 < 0 is
  // false, so a fourth update still runs; the fifth pass finds -0.5 and completes.
  UpdateDriver::Driver([&] { t -= 0.5, ++updates; }, [&] { return t < 0; }, [&] { ++completes; });
  for (int frame = 1; frame <= 4; ++frame) Pass();
  EXPECT_EQ(updates, 4);
  EXPECT_DOUBLE_EQ(t, -0.5);
  EXPECT_EQ(completes, 0);
  Pass();
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(UpdateDriver::drivers.size(), 1u);  // finished, still listed
  Pass();
  EXPECT_TRUE(UpdateDriver::drivers.empty());
  EXPECT_EQ(updates, 4);
}

TEST_F(Drivers, AlreadyTrueConditionOnlyCompletes) {
  int updates = 0, completes = 0;
  UpdateDriver::Driver([&] { ++updates; }, [] { return true; }, [&] { ++completes; });
  Pass();
  EXPECT_EQ(updates, 0);
  EXPECT_EQ(completes, 1);
  Pass();
  EXPECT_TRUE(UpdateDriver::drivers.empty());
}

TEST_F(Drivers, DriverAddedDuringThePassRunsInThatPass) {
  bool added = false;
  UpdateDriver::Driver(
      [&] {
        // Without this flag the job would add another one on each pass.
        if (!added) {
          added = true;
          UpdateDriver::Driver([&] { log.push_back("new"); }, [] { return false; }, {});
        }
        log.push_back("first");
      },
      [] { return false; }, {});
  Pass();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "new"}));
}

TEST_F(Drivers, RemovalOfAFinishedDriverStillVisitsTheRest) {
  bool a_done = false;
  // The condition assigns true and returns it, so A finishes on its first pass and is removed at
  // the start of the list on the second, where a careless removal would skip B.
  UpdateDriver::Driver(
      {}, [&] { return a_done = true; }, [&] { log.push_back("A done"); });
  UpdateDriver::Driver([&] { log.push_back("B"); }, [] { return false; }, {});
  UpdateDriver::Driver([&] { log.push_back("C"); }, [] { return false; }, {});
  Pass();
  EXPECT_EQ(log, (std::vector<std::string>{"A done", "B", "C"}));
  log.clear();
  Pass();  // A removed, B and C each visited once
  EXPECT_EQ(log, (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(UpdateDriver::drivers.size(), 2u);
}

TEST_F(Drivers, SameFrameCompletionsRunInRegistrationOrderAndNoCompletionIsFine) {
  UpdateDriver::Driver(
      {}, [] { return true; }, [&] { log.push_back("1"); });
  // With neither update nor completion, this job must still be removed and must not disturb its
  // neighbours.
  UpdateDriver::Driver({}, [] { return true; }, {});  // just marked and removed
  UpdateDriver::Driver(
      {}, [] { return true; }, [&] { log.push_back("3"); });
  Pass();
  EXPECT_EQ(log, (std::vector<std::string>{"1", "3"}));
  Pass();
  EXPECT_TRUE(UpdateDriver::drivers.empty());
}
