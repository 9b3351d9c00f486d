// The way tests start the game: a run that hangs is killed with everything it started, and the
// test that started it fails, naming the command.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace {
// Whether a process still runs (a killed one may linger as a zombie until it is reaped).
bool Running(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}
}  // namespace

TEST(TestRunner, AHangingCommandIsKilledWithWhatItStartedAndFailsTheTest) {
  // (Statics: the failure check cannot see the test's locals.)
  static const std::string pid_file = testing_support::TempPath("hang.pid");
  static testing_support::ShellResult r;
  const auto t0 = std::chrono::steady_clock::now();
  // The shell starts a child of its own and waits for it: both must go.
  EXPECT_NONFATAL_FAILURE(
      r = testing_support::Shell("sleep 60 & echo $! >" + pid_file + "; wait", 1),
      "killed after 1 s");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.code, -1);
  int child = 0;
  std::ifstream(pid_file) >> child;
  ASSERT_GT(child, 0);
  // A killed process takes a moment to go.
  for (int i = 0; i < 200 && Running(child); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(Running(child)) << "the command's own child outlived the kill";
  std::filesystem::remove(pid_file);

  // A command that ends in time gives its exit code.
  EXPECT_EQ(testing_support::Shell("exit 3").code, 3);
  EXPECT_FALSE(testing_support::Shell("true").timed_out);
}

TEST(TestRunner, TheTestsHomeIsAScratchFolderOfTheirOwn) {
  const std::string home = testing_support::ScratchHomeDir();
  ASSERT_FALSE(home.empty());
  EXPECT_EQ(std::getenv("HOME"), home);
  EXPECT_EQ(std::getenv("XDG_DATA_HOME"), home + "/data");
  EXPECT_TRUE(std::filesystem::is_directory(home + "/data"));
}
