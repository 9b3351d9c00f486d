#pragma once
// Shared test fixture: a fresh headless engine per test, and a frame helper.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/platform/log.h"
#include "tests/support/test_support.h"

namespace testing_support {

// The temporary folder that stands in for this test process's HOME (and XDG_DATA_HOME under it,
// as <home>/data): whatever a test or a game it starts saves by default lands there.
std::string ScratchHomeDir();

// A shell command run to its end, or killed with its whole process group after timeout_seconds
// (a hanging game fails the test that started it instead of holding the suite).
struct ShellResult {
  int code = -1;  // the exit code; -1 when it did not exit normally
  bool timed_out = false;
};
// The default allows for the sanitizer build, where a whole level takes several times longer.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kShellTimeout = 900;
#else
inline constexpr int kShellTimeout = 240;
#endif
ShellResult Shell(const std::string& command, int timeout_seconds = kShellTimeout);

// A scratch file's path of this process's own: the test runner starts many processes of one test
// program at once, and a shared name would let one truncate a file another is reading.
inline std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "/ts" + std::to_string(::getpid()) + "_" + name;
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() { engine::Log::SetConsole(false); }
  ~EngineTest() override { engine::Log::SetConsole(true); }
  engine::Engine eng;
  engine::Scene& scene() { return eng.GetScene(); }
  engine::SceneObject& Make(const std::string& name, engine::SceneObject* parent = nullptr) {
    return eng.GetScene().CreateObject(name, parent);
  }
  // Runs n frames of dt seconds with no input (or the given input on the first).
  void Frames(int n, double dt = 1.0 / 60.0, const engine::InputFrame& first = {}) {
    for (int i = 0; i < n; ++i) eng.RunFrame(dt, i == 0 ? first : engine::InputFrame{});
  }
};

}  // namespace testing_support

// A component type of a test, registered when the test program starts (the game's own types are
// registered by their modules' Register...Components(), see ts_registration).
#define TS_REGISTER_TEST_COMPONENT(T)                              \
  TS_DECLARE_COMPONENT_REGISTRATION(T);                            \
  [[maybe_unused]] static const bool ts_test_registered_##T = [] { \
    TsRegisterComponent_##T();                                     \
    return true;                                                   \
  }();                                                             \
  TS_REGISTER_COMPONENT(T)
