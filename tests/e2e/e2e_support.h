#pragma once
// What every playthrough test needs: a scratch folder of its own, the game run headless through
// its command line, and the run read back (exit code, output, log, the summary line).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/platform/input.h"
#include "tests/support/test_support.h"

namespace e2e {

// A file's whole text ("" when it cannot be read).
inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The running test's own scratch folder, <temp>/ts_<prefix>_<pid>_<test>, made empty.
// (A parameterised test's name has a '/': it becomes '_'.)
inline std::filesystem::path TestDir(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : test)
    if (c == '/') c = '_';
  const fs::path dir =
      fs::temp_directory_path() / ("ts_" + prefix + "_" + std::to_string(::getpid()) + "_" + test);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The summary line a headless run prints last (a discarded json when there is none).
inline nlohmann::json SummaryOf(const std::string& out) {
  const size_t nl = out.find_last_of('\n', out.size() >= 2 ? out.size() - 2 : 0);
  return nlohmann::json::parse(out.substr(nl == std::string::npos ? 0 : nl + 1), nullptr, false);
}

struct GameRun {
  int code = -1;
  std::string out, log;  // standard output; the game's log file
  nlohmann::json summary;
  // Whether the summary lists the object as drawn; a summary without the list fails the test.
  bool Shows(const std::string& name) const {
    const auto it = summary.is_object() ? summary.find("visible") : summary.end();
    if (it == summary.end() || !it->is_array()) {
      ADD_FAILURE() << "no \"visible\" list in the summary: " << summary.dump();
      return false;
    }
    for (const auto& v : *it)
      if (v == name) return true;
    return false;
  }
  bool Logged(const std::string& line) const { return log.find(line + "\n") != std::string::npos; }
};

// The exit code of a shell command (-1 when it did not exit, or hung and was killed: the test
// then fails, naming the command).
inline int Shell(const std::string& cmd) {
  return testing_support::Shell(cmd).code;
}

// The frames an input script needs to play whole (its last event, a release included).
inline long ScriptLength(const std::filesystem::path& script) {
  return engine::InputScript::Load(script.string()).Length();
}

// Writes an input script to dir/input.txt; the arguments that play it.
inline std::string InputArgs(const std::filesystem::path& dir, const std::string& script) {
  std::ofstream(dir / "input.txt") << script;
  return " --input " + (dir / "input.txt").string();
}

// The game headless, on the dummy video and sound drivers, with its data in dir/data, its log in
// dir/log.txt and `args` added; its standard output read back from dir/out.txt, its standard
// error dropped.
inline GameRun PlayGame(const std::filesystem::path& dir, const std::string& args) {
  const std::filesystem::path out = dir / "out.txt", log = dir / "log.txt";
  std::filesystem::remove(log);
  GameRun r;
  r.code = Shell(std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") + TS_GAME_BIN +
                 " --headless --data-dir " + (dir / "data").string() + " --log " + log.string() +
                 " " + args + " >" + out.string() + " 2>/dev/null");
  r.out = Slurp(out);
  r.log = Slurp(log);
  r.summary = SummaryOf(r.out);
  return r;
}

}  // namespace e2e
