// The whole frame of the heaviest shipped level (the one with the most crowd members) at its
// busiest: every crowd awake and running its animation, thirty members knocked and flying as
// ragdolls. Headless, plus the render's CPU preparation (culling, bone palettes, batches, matrices;
// RenderSystem::Prepare), GL excluded. One iteration is one frame of 1/60 s. Counters: ms per frame
// of each phase (input, ui, physics, game code, tweens, animation, render preparation), the whole
// frame, and heap allocations per frame ("allocs/iter", after a warm-up of 120 frames). The console
// prints counters with SI prefixes ("input_ms=108u" is 108e-6 ms, a tenth of a microsecond), so the
// row's label repeats the phases in plain microseconds per frame.
//
// BM_LevelWin/<n>: the scripted winning run of LEVEL<n> (tests/e2e/levels), played as the game
// plays it headless (its set-up, its command line, the script), each frame followed by the
// render's CPU preparation. Counters, in ms of a frame (the game's step and the preparation):
// the median, 99th percentile and worst frame of play (the frames after the level's placement
// up to the win panel), the worst frame's number, the placement frame, the first-knock frame (the
// first in which a crowd member is knocked) and the first collapse (the first member going limp
// into its ragdoll), and the heap allocations per frame of play (every malloc of the program,
// Bullet's included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "actors/actor.h"
#include "actors/actor_npc_ragdoll.h"
#include "bench/alloc_counter.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/app/app.h"
#include "engine/assets/template.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/input.h"
#include "engine/platform/log.h"
#include "engine/render/render_system.h"
#include "game/game.h"
#include "levelflow/level_controller.h"
#include "tests/support/malloc_counter.h"

using namespace engine;

namespace {

constexpr double kDt = 1.0 / 60.0;

// The shipped level with the most crowd members, found by placing each in an engine of its own.
const std::string& HeaviestLevel() {
  static const std::string name = [] {
    Engine probe;
    auto& lib = TemplateLibrary::Of(probe);
    std::string best;
    size_t most = 0;
    for (int n = 1;; ++n) {
      const std::string level = "LEVEL" + std::to_string(n);
      const Template* t = lib.Find(level);
      if (!t) break;
      std::vector<Actor_Npc_Ragdoll*> members;
      SceneObject* placed = lib.Instantiate(*t);
      placed->GetComponentsInChildren(members);
      if (members.size() > most) most = members.size(), best = level;
      probe.GetScene().Destroy(*placed);
      probe.RunFrame(kDt, {});
    }
    return best;
  }();
  return name;
}

// The heaviest level placed, every crowd awake, the thirty members nearest the runner knocked
// and, six frames later, collapsed into ragdolls (unless `collapse` is false: the caller
// collapses them). Returns the thirty.
std::vector<Actor_Npc_Ragdoll*> KnockThirty(Engine& eng, benchmark::State& state,
                                            bool collapse = true) {
  auto& lib = TemplateLibrary::Of(eng);
  state.SetLabel(HeaviestLevel());
  SceneObject* level = lib.Instantiate(*lib.Find(HeaviestLevel()));
  SceneObject* runner = level->Find("Runner");
  runner->AddComponent<Actor>().InitType = NpcType::Red;
  for (int i = 0; i < 3; ++i) eng.RunFrame(kDt, {});
  // Every crowd awake (as its group trigger wakes it when the runner arrives).
  std::vector<Actor_Npc_Ragdoll*> members;
  level->GetComponentsInChildren(members);
  for (Actor_Npc_Ragdoll* m : members) m->Status = NPCStatus::Normal;
  state.counters["members"] = static_cast<double>(members.size());
  // Thirty members knocked (the nearest the runner first), then gone limp in flight.
  const glm::vec3 at = runner->Position();
  std::sort(members.begin(), members.end(), [&](Actor_Npc_Ragdoll* a, Actor_Npc_Ragdoll* b) {
    return glm::distance(a->Owner().Position(), at) < glm::distance(b->Owner().Position(), at);
  });
  members.resize(std::min<size_t>(members.size(), 30));
  for (Actor_Npc_Ragdoll* m : members) m->FallDown(*runner, 20.0f);
  for (int i = 0; i < 6; ++i) eng.RunFrame(kDt, {});
  if (collapse)
    for (Actor_Npc_Ragdoll* m : members) m->AE_Died();
  return members;
}

void BM_BusiestFrame(benchmark::State& state) {
  Log::SetConsole(false);
  HeaviestLevel();  // before this engine: the survey's engine is the current one while it lives
  Engine eng;
  const std::vector<Actor_Npc_Ragdoll*> members = KnockThirty(eng, state);
  auto& render = render::RenderSystem::Of(eng);
  for (int i = 0; i < 120; ++i) {  // warm-up: scratch vectors grow, materials load
    eng.RunFrame(kDt, {});
    render.Prepare();
  }
  eng.SetFrameTiming(true);
  eng.GetFrameTiming() = {};
  double prepare_s = 0.0;
  int drawn = 0;
  {
    bench::AllocCounter allocs(state);
    for (auto _ : state) {
      eng.RunFrame(kDt, {});
      const auto t0 = std::chrono::steady_clock::now();
      drawn = render.Prepare();
      prepare_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
  }
  const Engine::FrameTiming& t = eng.GetFrameTiming();
  const double per = 1000.0 / static_cast<double>(std::max<uint64_t>(t.frames, 1));
  state.counters["input_ms"] = t.input * per;
  state.counters["ui_ms"] = t.ui * per;
  state.counters["physics_ms"] = t.physics * per;
  state.counters["game_ms"] = t.game * per;
  state.counters["tweens_ms"] = t.tweens * per;
  state.counters["anim_ms"] = t.animation * per;
  state.counters["render_prep_ms"] = prepare_s * per;
  state.counters["frame_ms"] =
      (t.input + t.ui + t.physics + t.game + t.tweens + t.animation + t.render + prepare_s) * per;
  state.counters["drawn"] = drawn;
  const double us = per * 1000.0;
  char label[200];
  std::snprintf(
      label, sizeof label,
      "%s, us/frame: input %.2f ui %.2f physics %.1f game %.2f tweens %.2f anim %.1f "
      "prep %.1f frame %.1f",
      HeaviestLevel().c_str(), t.input * us, t.ui * us, t.physics * us, t.game * us, t.tweens * us,
      t.animation * us, prepare_s * us,
      (t.input + t.ui + t.physics + t.game + t.tweens + t.animation + t.render + prepare_s) * us);
  state.SetLabel(label);
  int awake = 0;
  for (Actor_Npc_Ragdoll* m : members) awake += m->Status == NPCStatus::Died ? 1 : 0;
  state.counters["ragdolls"] = awake;
  // Standing members whose own body is still simulating (not asleep) at the end.
  std::vector<Actor_Npc_Ragdoll*> all;
  eng.GetScene().FindAllActive(all);
  int standing_awake = 0;
  for (Actor_Npc_Ragdoll* m : all)
    if (m->Status != NPCStatus::Died && m->Body() && !m->Body()->IsSleeping()) ++standing_awake;
  state.counters["standing_awake"] = standing_awake;
  int simulating = 0;
  for (Actor_Npc_Ragdoll* m : members) simulating += m->_NPC_PM->Asleep() ? 0 : 1;
  state.counters["simulating"] = simulating;  // ragdolls with a body still awake at the end
}
BENCHMARK(BM_BusiestFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

// How well the ragdolls hold together over every frame looked at: the widest gap at any joint
// (m) and the mean one, the furthest any knee or elbow bent past its limit (degrees) and how
// often one was more than 5 degrees past it.
struct Held {
  float gap = 0.0f;
  float bend_over = 0.0f;
  double gap_sum = 0.0;
  long gaps = 0, bends = 0, bent_over = 0;
};
void Hold(ActiveRagdoll& r, Held& held) {
  namespace rig = engine::rig;
  for (int b = 1; b < rig::kBoneCount; ++b) {
    const int parent = rig::kBones[static_cast<size_t>(b)].parent;
    const RigidBody* child = r.Body(static_cast<rig::Bone>(b));
    const RigidBody* up = r.Body(static_cast<rig::Bone>(parent));
    if (!child || !up) continue;
    const glm::vec3 expected =
        up->Owner().TransformPoint(rig::kBones[static_cast<size_t>(b)].local);
    const float gap = glm::distance(child->Owner().Position(), expected);
    held.gap = std::max(held.gap, gap);
    held.gap_sum += gap;
    ++held.gaps;
  }
  // The bend of the lower limb in the upper one's frame: knees 0..140, elbows -140..0.
  for (auto [upper, lower, lo, hi] : {std::tuple{rig::UpperLegL, rig::LowerLegL, 0.0f, 140.0f},
                                      std::tuple{rig::UpperLegR, rig::LowerLegR, 0.0f, 140.0f},
                                      std::tuple{rig::UpperArmL, rig::LowerArmL, -140.0f, 0.0f},
                                      std::tuple{rig::UpperArmR, rig::LowerArmR, -140.0f, 0.0f}}) {
    const RigidBody* u = r.Body(upper);
    const RigidBody* l = r.Body(lower);
    if (!u || !l) continue;
    const glm::quat rel = glm::inverse(u->Owner().Rotation()) * l->Owner().Rotation();
    const float a =
        glm::degrees(2.0f * std::asin(glm::clamp(rel.x * (rel.w < 0 ? -1.0f : 1.0f), -1.0f, 1.0f)));
    const float over = std::max(lo - a, a - hi);
    held.bend_over = std::max(held.bend_over, over);
    ++held.bends;
    held.bent_over += over > 5.0f ? 1 : 0;
  }
}

// The same thirty members in their first two seconds as ragdolls, from the collapse on: the
// flight and the fall, before anything has come to rest. One iteration is one frame; the level
// is placed again every 120 frames (outside the timing). The collapse itself (the thirty members
// going limp, their ragdolls built then) is timed with the first frame after it, in its game
// time. Counters as above, plus the collapse alone and the first frame with it (ms, on average
// over the placements), and the ragdolls still simulating (awake), on average over the frames.
void BM_ThirtyFreshRagdolls(benchmark::State& state) {
  Log::SetConsole(false);
  HeaviestLevel();
  std::unique_ptr<Engine> eng;
  std::vector<Actor_Npc_Ragdoll*> members;
  Engine::FrameTiming sum{};
  auto take = [&](const Engine::FrameTiming& t) {
    sum.frames += t.frames;
    sum.input += t.input;
    sum.ui += t.ui;
    sum.physics += t.physics;
    sum.game += t.game;
    sum.tweens += t.tweens;
    sum.animation += t.animation;
  };
  int frame = 120;
  double simulating = 0.0, collapse_s = 0.0, first_s = 0.0;
  int collapses = 0;
  Held held;
  for (auto _ : state) {
    if (frame == 120) {
      state.PauseTiming();
      if (eng) {
        take(eng->GetFrameTiming());
      }
      members.clear();
      eng.reset();
      eng = std::make_unique<Engine>();
      members = KnockThirty(*eng, state, false);
      eng->SetFrameTiming(true);
      eng->GetFrameTiming() = {};
      frame = 0;
      state.ResumeTiming();
    }
    if (frame == 0) {
      const auto t0 = std::chrono::steady_clock::now();
      for (Actor_Npc_Ragdoll* m : members) m->AE_Died();
      const auto t1 = std::chrono::steady_clock::now();
      eng->RunFrame(kDt, {});
      const auto t2 = std::chrono::steady_clock::now();
      const double collapse = std::chrono::duration<double>(t1 - t0).count();
      eng->GetFrameTiming().game += collapse;
      collapse_s += collapse;
      first_s += std::chrono::duration<double>(t2 - t0).count();
      ++collapses;
    } else {
      eng->RunFrame(kDt, {});
    }
    ++frame;
    state.PauseTiming();
    for (Actor_Npc_Ragdoll* m : members) {
      simulating += m->_NPC_PM->Asleep() ? 0.0 : 1.0;
      Hold(*m->_NPC_PM, held);
    }
    state.ResumeTiming();
  }
  take(eng->GetFrameTiming());
  const double frames = static_cast<double>(std::max<uint64_t>(sum.frames, 1));
  const double per = 1000.0 / frames;
  state.counters["physics_ms"] = sum.physics * per;
  state.counters["game_ms"] = sum.game * per;
  state.counters["anim_ms"] = sum.animation * per;
  state.counters["frame_ms"] =
      (sum.input + sum.ui + sum.physics + sum.game + sum.tweens + sum.animation) * per;
  state.counters["collapse_ms"] = collapse_s * 1000.0 / std::max(collapses, 1);
  state.counters["first_frame_ms"] = first_s * 1000.0 / std::max(collapses, 1);
  state.counters["simulating"] = simulating / frames;
  state.counters["gap_cm"] = held.gap * 100.0f;
  state.counters["gap_mean_mm"] = held.gap_sum / static_cast<double>(std::max(held.gaps, 1L)) * 1e3;
  state.counters["bend_over_deg"] = held.bend_over;
  state.counters["bent_over_pct"] =
      100.0 * static_cast<double>(held.bent_over) / static_cast<double>(std::max(held.bends, 1L));
}
BENCHMARK(BM_ThirtyFreshRagdolls)->Unit(benchmark::kMillisecond)->Iterations(600);

// Whether a panel of that name is shown (the summary's list of shown widgets).
bool Shows(AppRun& run, const std::string& panel) {
  const nlohmann::json s = run.Summary();
  const auto it = s.find("visible");
  return it != s.end() && it->is_array() && std::find(it->begin(), it->end(), panel) != it->end();
}

void BM_LevelWin(benchmark::State& state) {
  namespace fs = std::filesystem;
  Log::SetConsole(false);
  game::Setup(Hooks());  // once: hooks already set up get nothing twice
  const std::string level = "LEVEL" + std::to_string(state.range(0));
  const fs::path script = fs::path(TS_SOURCE_DIR) / "tests/e2e/levels" / (level + ".win.txt");
  if (!fs::exists(script)) {
    state.SkipWithError((script.string() + ": no such script").c_str());
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("ts_bench_frame_" + std::to_string(::getpid()));
  const std::string frames =
                        std::to_string(engine::InputScript::Load(script.string()).Length() + 420),
                    data = (dir / "data").string(), input = script.string();
  struct Frame {
    double ms;
    long allocs;
  };
  std::vector<Frame> played;
  long placed = -1, knocked = -1, collapsed = -1, panel = -1;
  for (auto _ : state) {
    fs::remove_all(dir);
    const char* argv[] = {"tintsprint", "--headless",  "--frames",   frames.c_str(),
                          "--input",    input.c_str(), "--data-dir", data.c_str()};
    AppRun run;
    if (!run.Start(static_cast<int>(std::size(argv)), argv)) {
      state.SkipWithError("the run did not start");
      return;
    }
    played.clear();
    played.reserve(static_cast<size_t>(engine::InputScript::Load(script.string()).Length() + 421));
    placed = knocked = collapsed = panel = -1;
    malloc_counter::Start();
    for (long f = 0;; ++f) {
      const long a0 = malloc_counter::Count();
      const auto t0 = std::chrono::steady_clock::now();
      if (!run.Step()) break;
      render::RenderSystem::Of(Engine::Current()).Prepare();
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      const long made = malloc_counter::Count() - a0;
      malloc_counter::Paused pause;
      played.push_back({ms, made});
      Scene& scene = Engine::Current().GetScene();
      // The engine marks the frame that placed the last level (a level's object may take the
      // memory of the one before it, so its address says nothing).
      const long placement = static_cast<long>(Engine::Current().GetFrameStats().PlacementFrame());
      if (placement >= 0 && placement != placed) {
        placed = placement;
        knocked = collapsed = -1;
      }
      if (placed >= 0 && collapsed < 0) {
        std::vector<Actor_Npc_Ragdoll*> members;
        scene.FindAllActive(members);
        for (const Actor_Npc_Ragdoll* m : members) {
          if (knocked < 0 && (m->Status == NPCStatus::Failing || m->Status == NPCStatus::Died))
            knocked = f;
          if (m->Status == NPCStatus::Died) collapsed = f;
        }
      }
      if (Shows(run, "WinUI")) {
        panel = f;
        break;
      }
    }
    malloc_counter::Stop();
  }
  fs::remove_all(dir);
  if (placed < 0 || panel < 0) {
    state.SkipWithError(
        (level + ": the scripted run placed no level or showed no win panel").c_str());
    return;
  }
  std::vector<double> play;
  long allocs = 0, worst_frame = placed + 1;
  for (long f = placed + 1; f <= panel; ++f) {
    const Frame& fr = played[static_cast<size_t>(f)];
    play.push_back(fr.ms);
    allocs += fr.allocs;
    if (fr.ms > played[static_cast<size_t>(worst_frame)].ms) worst_frame = f;
  }
  std::sort(play.begin(), play.end());
  auto rank = [&](double q) {
    const size_t r = static_cast<size_t>(std::ceil(q * static_cast<double>(play.size())));
    return play[std::clamp<size_t>(r, 1, play.size()) - 1];
  };
  state.counters["median_ms"] = rank(0.5);
  state.counters["p99_ms"] = rank(0.99);
  state.counters["worst_ms"] = play.back();
  state.counters["worst_frame"] = static_cast<double>(worst_frame);
  state.counters["placement_ms"] = played[static_cast<size_t>(placed)].ms;
  state.counters["knock_ms"] = knocked >= 0 ? played[static_cast<size_t>(knocked)].ms : 0.0;
  state.counters["knock_frame"] = static_cast<double>(knocked);
  state.counters["collapse_ms"] = collapsed >= 0 ? played[static_cast<size_t>(collapsed)].ms : 0.0;
  state.counters["collapse_frame"] = static_cast<double>(collapsed);
  state.counters["play_frames"] = static_cast<double>(play.size());
  state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(play.size());
  char label[200];
  std::snprintf(label, sizeof label,
                "%s ms: median %.3f p99 %.3f worst %.3f (frame %ld) placement %.2f knock %.3f "
                "(frame %ld) collapse %.3f (frame %ld) allocs %ld in %zu frames",
                level.c_str(), rank(0.5), rank(0.99), play.back(), worst_frame,
                played[static_cast<size_t>(placed)].ms,
                knocked >= 0 ? played[static_cast<size_t>(knocked)].ms : 0.0, knocked,
                collapsed >= 0 ? played[static_cast<size_t>(collapsed)].ms : 0.0, collapsed, allocs,
                play.size());
  state.SetLabel(label);
}
BENCHMARK(BM_LevelWin)->DenseRange(1, 10)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
