// The game's start-up, launch by launch: the executable spawned as a player or a test would
// start it, timed from the spawn to its exit (wall time), with the child's own CPU time as a
// counter. The cases split the start: --help (the loader and the static registrations),
// --frames 0 (plus the engine and the main scene), --frames 1 (plus the level and its first
// frame); the window case draws one frame through SDL's offscreen driver (Mesa's software GL).
//   bench_startup --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// One launch with `args` (and `env` added to the environment); returns the child's CPU seconds,
// or a negative number when it did not exit with 0.
double Launch(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv{const_cast<char*>(TS_GAME_BIN)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, TS_GAME_BIN, &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return -1.0;
  int status = 0;
  rusage use{};
  if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1.0;
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

void Run(benchmark::State& state, std::vector<std::string> args, std::vector<std::string> env) {
  const std::string data =
      (std::filesystem::temp_directory_path() / ("ts_bench_startup_" + std::to_string(::getpid())))
          .string();
  args.insert(args.end(), {"--data-dir", data});
  double cpu = 0.0;
  for (auto _ : state) {
    const double c = Launch(args, env);
    if (c < 0.0) {
      state.SkipWithError("the game did not run to the end");
      break;
    }
    cpu += c;
  }
  state.counters["child_cpu_ms"] =
      benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
}

void BM_Help(benchmark::State& state) {
  Run(state, {"--help"}, {});
}
void BM_HeadlessNoFrame(benchmark::State& state) {
  Run(state, {"--headless", "--frames", "0"}, {});
}
void BM_HeadlessFirstFrame(benchmark::State& state) {
  Run(state, {"--headless", "--frames", "1"}, {});
}
void BM_WindowFirstFrame(benchmark::State& state) {
  Run(state, {"--frames", "1"}, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
}

BENCHMARK(BM_Help)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessNoFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessFirstFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFirstFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
