// Kills the game (SIGKILL) at random moments across many launches that write the player's record
// and settings (and every other file the game keeps in its data folder), and checks after each
// kill that every file holds either its old or a whole new content: never torn, empty or gone.
//
//   kill_test --game build/bin/tintsprint [--launches 1000] [--seed 1] [--data-dir DIR]
//
// Half the launches are killed at a uniformly random moment of a launch; the other half at a
// random moment of up to a millisecond after a temporary file shows up in the data folder, which
// is the middle of a save. Before each launch the record gets a coin count of its own and an old
// date, so the launch's save is always new content; each launch also opens the settings and
// flips one of them (an input script), so the settings file is saved anew too. Prints one line of
// counts; exit 0 when every file was whole after every kill, 1 otherwise (each fault is named on
// stderr).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/files.h"
#include "engine/platform/log.h"
#include "kit/persistence.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kRecord = "BaseDataJson.Json";
constexpr const char* kSettings = "Settings.json";  // saved only when a setting changes

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool IsTemp(const fs::path& p) {
  return p.extension() == ".tmp";
}

// The data files (not the temporary ones) and their contents.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && !IsTemp(e.path()))
      files[e.path().filename().string()] = Slurp(e.path());
  return files;
}

// A whole record: it loads, and is exactly the line the game writes for what it holds.
bool WholeRecord(const std::string& text, int coins) {
  try {
    auto r = Qo_DataCenter::DataModel::FromJson(text, kRecord);
    return r->ToJson() == text && r->CoinCenter()->CoinNumber == coins;
  } catch (const std::exception&) {
    return false;
  }
}

// Any other data file the game keeps (its settings) is JSON: whole when it parses.
bool WholeJson(const std::string& text) {
  return !text.empty() && !nlohmann::json::parse(text, nullptr, false).is_discarded();
}

struct Counts {
  int launches = 0, killed = 0, ended = 0, old_kept = 0, new_whole = 0, temp_left = 0, faults = 0;
};

// The taps of a launch: open the settings, then flip one (the panel takes a moment to come in).
constexpr const char* kToggles[] = {"SoundToggle", "VibrationToggle", "ColourMarksToggle"};

pid_t Launch(const std::string& game, const fs::path& data, int frames, const fs::path& script) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::dup2(null, 2);
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string f = std::to_string(frames), d = data.string(), in = script.string();
  ::execl(game.c_str(), game.c_str(), "--headless", "--frames", f.c_str(), "--data-dir", d.c_str(),
          "--input", in.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// Waits until a temporary file appears in the folder (true) or the child ends or time runs out.
bool WaitForTemp(int inotify_fd, pid_t child, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  alignas(inotify_event) char buf[4096];
  while (Clock::now() < until) {
    pollfd p{inotify_fd, POLLIN, 0};
    if (::poll(&p, 1, 5) > 0) {
      const ssize_t n = ::read(inotify_fd, buf, sizeof buf);
      for (ssize_t off = 0; off < n;) {
        auto* e = reinterpret_cast<inotify_event*>(buf + off);
        if (e->len > 0 && IsTemp(e->name)) return true;
        off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    int status;
    if (::waitpid(child, &status, WNOHANG) == child) {
      // Put it back for the caller's wait: it has ended on its own.
      return false;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string game;
  int launches = 1000;
  unsigned seed = 1;
  fs::path data;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kill_test: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--game")
      game = value();
    else if (a == "--launches")
      launches = std::stoi(value());
    else if (a == "--seed")
      seed = static_cast<unsigned>(std::stoul(value()));
    else if (a == "--data-dir")
      data = value();
    else {
      std::fprintf(stderr, "kill_test: unknown option '%s'\n", a.c_str());
      return 2;
    }
  }
  if (game.empty()) {
    std::fprintf(stderr, "usage: kill_test --game BIN [--launches N] [--seed S] [--data-dir D]\n");
    return 2;
  }
  const bool own_dir = data.empty();
  if (own_dir) data = fs::temp_directory_path() / ("ts_kill_" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(data);
  engine::Log::SetConsole(false);
  // Beside the data folder, not in it: every file in it is checked as the game's.
  const fs::path script = data.string() + ".input";
  auto write_script = [&](const char* toggle, int at) {
    std::ofstream(script) << "1 click SettingsBtn\n" << at << " click " << toggle << "\n";
  };
  write_script(kToggles[0], 22);

  // How long a launch takes, to spread the random kills over it.
  const auto t0 = Clock::now();
  {
    const pid_t pid = Launch(game, data, 60, script);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "kill_test: the game does not run: %s\n", game.c_str());
      return 1;
    }
    // The script's clicks must reach the settings, or no launch would save them under a kill.
    if (!fs::exists(data / kSettings)) {
      std::fprintf(stderr, "kill_test: the input script changed no setting (no %s in %s)\n",
                   kSettings, data.c_str());
      return 1;
    }
  }
  const auto launch_us =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();

  std::mt19937 rng(seed);
  Counts c;
  std::map<std::string, std::pair<int, int>> per_file;  // old kept, new whole
  const int inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ::inotify_add_watch(inotify_fd, data.c_str(), IN_CREATE | IN_MOVED_TO);
  for (int i = 0; i < launches; ++i) {
    // This launch's starting record: its own coin count and an old date, written whole.
    const fs::path record = data / kRecord;
    {
      auto r = std::make_shared<Qo_DataCenter::DataModel>();
      if (fs::exists(record)) r = Qo_DataCenter::DataModel::FromJson(Slurp(record), kRecord);
      r->CoinCenter()->CoinNumber = i;
      r->LastTime = "2020-01-01 00:00:00";
      engine::Files::WriteTextAtomic(record.string(), r->ToJson());
    }
    const auto before = Snapshot(data);
    int temps_before = 0;
    for (const auto& e : fs::directory_iterator(data))
      if (IsTemp(e.path())) ++temps_before;
    char drain[4096];
    while (::read(inotify_fd, drain, sizeof drain) > 0) {
    }

    const int frames = std::uniform_int_distribution<int>(1, 90)(rng);
    write_script(kToggles[std::uniform_int_distribution<int>(0, 2)(rng)],
                 std::uniform_int_distribution<int>(22, std::max(22, frames))(rng));
    const pid_t pid = Launch(game, data, frames, script);
    ++c.launches;
    if (i % 2 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<long>(0, launch_us * 6 / 5)(rng)));
    } else if (WaitForTemp(inotify_fd, pid, std::chrono::milliseconds(2000))) {
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<int>(0, 1000)(rng)));
    }
    const bool sent = ::kill(pid, SIGKILL) == 0;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (sent && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      ++c.killed;
    else
      ++c.ended;

    // Every file: the old content or a whole new one.
    const auto after = Snapshot(data);
    for (const auto& [name, old] : before) {
      auto it = after.find(name);
      if (it == after.end()) {
        std::fprintf(stderr, "launch %d: %s is gone\n", i, name.c_str());
        ++c.faults;
        continue;
      }
      const std::string& now = it->second;
      const bool whole = name == kRecord ? WholeRecord(now, i) : WholeJson(now);
      if (now == old) {
        ++c.old_kept;
        ++per_file[name].first;
      } else if (whole) {
        ++c.new_whole;
        ++per_file[name].second;
      } else {
        std::fprintf(stderr, "launch %d: %s is torn (%zu bytes): %.200s\n", i, name.c_str(),
                     now.size(), now.c_str());
        ++c.faults;
      }
    }
    for (const auto& [name, now] : after)
      if (!before.count(name) && !WholeJson(now)) {
        std::fprintf(stderr, "launch %d: new file %s is not whole\n", i, name.c_str());
        ++c.faults;
      }
    // A temporary file that this launch left: the kill landed inside a save. More than one per
    // data file would be a leak of temporary files across crashes.
    int temps = 0;
    for (const auto& e : fs::directory_iterator(data))
      if (IsTemp(e.path())) ++temps;
    if (temps > temps_before) ++c.temp_left;
    if (temps > static_cast<int>(after.size())) {
      std::fprintf(stderr, "launch %d: %d temporary files pile up\n", i, temps);
      ++c.faults;
    }
  }
  ::close(inotify_fd);
  std::string files;
  for (const auto& [name, n] : per_file)
    files += (files.empty() ? "\"" : ",\"") + name + "\":{\"old\":" + std::to_string(n.first) +
             ",\"new\":" + std::to_string(n.second) + "}";
  std::printf(
      "{\"launches\":%d,\"killed\":%d,\"ended_before_kill\":%d,\"files_old\":%d,"
      "\"files_new_whole\":%d,\"killed_mid_save\":%d,\"torn_or_lost\":%d,\"launch_ms\":%.1f,"
      "\"files\":{%s}}\n",
      c.launches, c.killed, c.ended, c.old_kept, c.new_whole, c.temp_left, c.faults,
      launch_us / 1000.0, files.c_str());
  fs::remove(script);
  if (own_dir) fs::remove_all(data);
  return c.faults == 0 ? 0 : 1;
}
