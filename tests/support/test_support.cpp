#include "tests/support/test_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Every test program runs without a display or a sound device unless a test picks another
// driver itself (the GL tests choose the offscreen one).
//
// And in a home of its own: a per-process temporary folder stands in for HOME and
// XDG_DATA_HOME, so a component that saves the player's record or settings into the default
// data folder (and every game a test starts, which inherits the environment) writes there,
// never into the real player's data. The folder goes when the program ends.
struct ScratchHome {
  std::string dir;
  ScratchHome() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ts_home_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;  // tests then fail where they write
    dir = pattern;
    const std::string data = dir + "/data";
    std::filesystem::create_directories(data);
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // Caches and configuration of the libraries a test opens (Mesa, fontconfig) stay in it too.
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  }
  ~ScratchHome() {
    // Only the process that made it removes it (a forked child exits through here too).
    if (dir.empty() || ::getpid() != owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  pid_t owner = ::getpid();
};
ScratchHome g_home;

}  // namespace

namespace testing_support {

std::string ScratchHomeDir() {
  return g_home.dir;
}

ShellResult Shell(const std::string& command, int timeout_seconds) {
  ShellResult r;
  const pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    ::setpgid(0, 0);  // its own process group: a kill takes the shell and the game together
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return r;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const double waited =
        static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) * 1e-9;
    if (waited >= timeout_seconds) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      r.timed_out = true;
      ADD_FAILURE() << "killed after " << timeout_seconds << " s (hanging): " << command;
      return r;
    }
    const timespec nap{0, 5'000'000};
    ::nanosleep(&nap, nullptr);
  }
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  return r;
}

}  // namespace testing_support
