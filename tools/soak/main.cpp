// The soak: the whole game, headless, through thousands of attempts over every level with seeded
// random drags, taps, test keys and button clicks. Reports the resident memory every thousand
// attempts and every error-level line that is not one of the game's own diagnostics.
//
//   soak [--attempts 10000] [--seed 1] [--every 1000] [--assets DIR] [--allow TEXT]...
//
// An attempt is one placement of a level (the start, a retry, the next level). Each attempt
// picks a plan: leave at once with a test key, or start the run and play it with random input
// until it ends by itself (the win or fail panel and its button) or by the retry button, a test
// key or a time limit. Prints one JSON line per report and a last one with the totals; exit 0
// when no unexpected error was logged.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "engine/app/app.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/platform/files.h"
#include "engine/platform/input.h"
#include "engine/platform/log.h"
#include "engine/tween/tween.h"
#include "game/game.h"
#include "game/register.h"
#include "kit/persistence.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "levelflow/level_controller.h"

namespace fs = std::filesystem;

namespace {

// Error-level texts that are the game's own diagnostics, not faults (--allow adds more): a crowd
// member's collapse, a ragdoll core's push, the turning controller's unbinding when its level goes,
// a level request (a button, a test key) in the one physics step before the next level is
// placed, which is ignored and reported, and the win test key in that same step, when the
// confetti's manager (on the level's camera rig) is not there and its lookup says so.
std::set<std::string> g_expected_errors = {
    "1", "21", "Cancel Event bind;", "LevelController: no level is placed (none yet, or the next",
    "UIEFManager is null"};

// The texts "1" and "21" are whole lines; a longer allowed text may be part of a line.
bool Expected(const std::string& text) {
  for (const std::string& e : g_expected_errors)
    if (text == e || (e.size() > 2 && text.find(e) != std::string::npos)) return true;
  return false;
}

long ResidentKiB() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class Soak {
 public:
  Soak(uint64_t seed, const std::string& assets) : rng_(seed) {
    engine::EngineConfig cfg;
    cfg.assets_dir = assets;
    cfg.seed = seed;
    eng_ = std::make_unique<engine::Engine>(cfg);
    engine::AppOptions opt;
    opt.headless = true;
    for (auto& setup : engine::Hooks().setup) setup(*eng_, opt);
  }
  ~Soak() { eng_.reset(); }

  int attempts = 0;
  long frames = 0;
  size_t LiveTweens() { return eng_->GetSystem<engine::TweenSystem>().LiveCount(); }
  size_t TweenPool() { return eng_->GetSystem<engine::TweenSystem>().PoolSize(); }
  engine::TweenSystem::Census Tweens() {
    return eng_->GetSystem<engine::TweenSystem>().TakeCensus();
  }
  int unexpected = 0;
  std::map<int, int> per_level;
  std::map<std::string, int> endings;
  std::map<std::string, int> error_texts;  // unexpected ones, by text

  // Plays until `target` attempts have begun.
  void PlayTo(int target) {
    while (attempts < target) Attempt();
  }

 private:
  std::mt19937_64 rng_;
  std::unique_ptr<engine::Engine> eng_;
  engine::LogCapture log_;
  engine::Ref<engine::SceneObject> level_;
  int printed_ = 0;

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  float UniformF(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  LevelController* Levels() { return eng_->GetScene().FindFirstActive<LevelController>(); }
  bool Playing() const { return GameManager::GameState == GameState::Normal; }

  void Frame(engine::InputFrame in = {}) {
    eng_->RunFrame(1.0 / 60.0, in);
    ++frames;
    for (const engine::LogLine& l : log_.Lines())
      if (l.level == engine::LogLevel::Error && !Expected(l.text)) {
        ++unexpected;
        ++error_texts[l.text];
        if (printed_++ < 20)
          std::fprintf(stderr, "soak: attempt %d, frame %ld: ERROR %s\n", attempts, frames,
                       l.text.c_str());
      }
    log_.Clear();
    // A new placement of a level starts an attempt.
    if (LevelController* lc = Levels()) {
      engine::SceneObject* now = lc->CurrentLevel();
      if (now && (!level_ || level_.Get() != now)) {
        level_ = engine::Ref<engine::SceneObject>(now);
        ++attempts;
        ++per_level[lc->CurrentLevelNum];
      }
    }
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void Key(const char* name) {
    engine::InputFrame in;
    in.keys_down.push_back(name);
    Frame(in);
  }
  // A click on a UI element by name, when it is shown (as the --input script's click).
  bool Click(const std::string& name) {
    engine::ScriptPlayer player(engine::InputScript::Parse("0 click " + name + "\n", "soak"));
    engine::InputFrame in;
    try {
      player.Fill(0, in);
    } catch (const std::exception&) {
      return false;  // not shown
    }
    Frame(in);
    in.Clear();
    player.Fill(1, in);
    Frame(in);
    return true;
  }
  glm::vec2 Point() {
    const engine::Input& in = eng_->GetInput();
    return {UniformF(0.0f, static_cast<float>(in.ScreenWidth())),
            UniformF(0.0f, static_cast<float>(in.ScreenHeight()))};
  }
  // Random input for n frames: drags with moves, taps, now and then a stray key.
  void Scramble(int n) {
    bool held = false;
    for (int i = 0; i < n; ++i) {
      engine::InputFrame in;
      const int r = Uniform(0, 99);
      if (!held && r < 6) {
        in.pointer.push_back({engine::PointerEvent::Kind::Down, Point()});
        held = true;
      } else if (held && r < 70) {
        in.pointer.push_back({engine::PointerEvent::Kind::Move, Point()});
      } else if (held && r < 78) {
        in.pointer.push_back({engine::PointerEvent::Kind::Up, {}});
        held = false;
      } else if (r == 99) {
        static const char* keys[] = {"A", "Space", "Escape", "B", "1"};
        in.keys_down.push_back(keys[Uniform(0, 4)]);
      }
      Frame(in);
    }
    if (held) {
      engine::InputFrame up;
      up.pointer.push_back({engine::PointerEvent::Kind::Up, {}});
      Frame(up);
    }
  }
  void End(const char* how) {
    ++endings[how];
    last_ending_ = how;
  }
  std::string last_ending_;

  void Attempt() {
    const int begun = attempts;
    Frames(Uniform(1, 10));
    const int plan = Uniform(0, 99);
    if (plan < 15) {  // straight on to the next level
      Key("=");
      End("next key before the start");
    } else if (plan < 25) {  // the win panel by its test key, then its button
      Key("W");
      Frames(Uniform(60, 120));
      if (Click("WinCloseBtn")) {
        End("W key, win button");
      } else {  // the key came as the level was being placed: on with the next one
        Key("=");
        End("W key, no panel; next key");
      }
    } else {  // the run
      if (!Click("TapToStart")) Frames(5);
      Scramble(Uniform(0, 40));  // in the opening shot
      Frames(170);
      const int length = Uniform(30, 240);
      for (int f = 0; f < length && attempts == begun; f += 30) {
        Scramble(30);
        if (GameManager::GameState == GameState::Win) {
          Frames(Uniform(60, 240));
          if (Click("WinCloseBtn")) return End("won, win button");
        } else if (GameManager::GameState == GameState::Fail) {
          Frames(Uniform(60, 240));
          if (Click("FailCloseBtn")) return End("failed, fail button");
        }
      }
      if (attempts != begun) return End("ended by the game");
      const int how = Uniform(0, 2);
      if (how == 0 && Click("ReGameBTN")) return End("retry button");
      if (how == 1) {
        Key("W");
        Frames(Uniform(60, 120));
        if (Click("WinCloseBtn")) return End("W key in the run, win button");
      }
      Key("=");
      End("next key in the run");
    }
    // A level placement comes a physics step after the request.
    for (int i = 0; i < 10 && attempts == begun; ++i) Frame();
    if (attempts == begun) {
      ++unexpected;
      std::fprintf(stderr, "soak: attempt %d: no new level was placed (%s, state %s)\n", attempts,
                   last_ending_.c_str(), GameStateName(GameManager::GameState));
      Key("=");
      Frames(5);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  int target = 10000, every = 1000;
  bool exit_early = false;  // for heap profilers: what the game holds at the end shows as kept
  uint64_t seed = 1;
  std::string assets = std::string(TS_SOURCE_DIR) + "/assets";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "soak: %s needs a value\n", a.c_str());
      return 2;
    }
    const std::string v = argv[++i];
    if (a == "--attempts")
      target = std::stoi(v);
    else if (a == "--seed")
      seed = std::stoull(v);
    else if (a == "--every")
      every = std::stoi(v);
    else if (a == "--assets")
      assets = v;
    else if (a == "--allow")
      g_expected_errors.insert(v);
    else if (a == "--exit-without-teardown")
      exit_early = v == "1";
    else {
      std::fprintf(stderr, "soak: unknown option '%s'\n", a.c_str());
      return 2;
    }
  }
  game::RegisterAll();
  game::Setup(engine::Hooks());
  engine::Log::SetConsole(false);
  const fs::path data = fs::temp_directory_path() / ("ts_soak_" + std::to_string(::getpid()));
  engine::Files::SetDataDir(data.string());

  int unexpected = 0;
  {
    Soak soak(seed, assets);
    for (int next = std::min(every, target);; next = std::min(next + every, target)) {
      soak.PlayTo(next);
      // Resident memory as the system sees it; the heap the game holds (malloc's count of bytes
      // in use); and resident memory once malloc has handed its free pages back, which tells
      // growth of what the game keeps from pages the allocator keeps.
      const long rss = ResidentKiB();
      const engine::TweenSystem::Census census = soak.Tweens();
      const struct mallinfo2 mi = mallinfo2();
      malloc_trim(0);
      std::printf(
          "{\"attempts\":%d,\"frames\":%ld,\"rss_kib\":%ld,\"heap_in_use_kib\":%zu,"
          "\"heap_arena_kib\":%zu,\"rss_after_trim_kib\":%ld,\"live_tweens\":%zu,\"tween_pool\":%"
          "zu,\"tween_slots\":{\"free\":%zu,\"played\":%zu,\"steps\":%zu,\"lost\":%zu},"
          "\"unexpected_errors\":%d}\n",
          soak.attempts, soak.frames, rss, (mi.uordblks + mi.hblkhd) / 1024, mi.arena / 1024,
          ResidentKiB(), soak.LiveTweens(), soak.TweenPool(), census.free, census.top, census.steps,
          census.lost, soak.unexpected);
      std::fflush(stdout);
      if (next >= target) break;
    }
    std::string levels, endings;
    for (auto& [l, n] : soak.per_level)
      levels +=
          (levels.empty() ? "" : ",") + ("\"" + std::to_string(l) + "\":" + std::to_string(n));
    for (auto& [e, n] : soak.endings)
      endings += (endings.empty() ? "" : ",") + ("\"" + e + "\":" + std::to_string(n));
    std::printf(
        "{\"done\":true,\"attempts\":%d,\"frames\":%ld,\"unexpected_errors\":%d,"
        "\"levels\":{%s},\"endings\":{%s}}\n",
        soak.attempts, soak.frames, soak.unexpected, levels.c_str(), endings.c_str());
    unexpected = soak.unexpected;
    if (exit_early) {
      std::fflush(nullptr);
      _exit(unexpected == 0 ? 0 : 1);
    }
    for (auto& [text, n] : soak.error_texts)
      std::fprintf(stderr, "soak: %d x ERROR %s\n", n, text.c_str());
  }
  Qo_DataCenter::DataProcessor::Reset();
  fs::remove_all(data);
  return unexpected == 0 ? 0 : 1;
}
