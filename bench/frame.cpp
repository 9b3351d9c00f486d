// The whole frame of the heaviest shipped level (the one with the most crowd members) at its
// busiest: every crowd awake and running its animation, thirty members knocked and flying as
// ragdolls. Headless, plus the render's CPU preparation (culling, bone palettes, batches, matrices;
// RenderSystem::Prepare), GL excluded. One iteration is one frame of 1/60 s. Counters: ms per frame
// of each phase (input, ui, physics, game code, tweens, animation, render preparation), the whole
// frame, and heap allocations per frame ("allocs/iter", after a warm-up of 120 frames). The console
// prints counters with SI prefixes ("input_ms=108u" is 108e-6 ms, a tenth of a microsecond), so the
// row's label repeats the phases in plain microseconds per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "actors/actor.h"
#include "actors/actor_npc_ragdoll.h"
#include "bench/alloc_counter.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/assets/template.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/log.h"
#include "engine/render/render_system.h"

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
// and, six frames later, collapsed into ragdolls. Returns the thirty.
std::vector<Actor_Npc_Ragdoll*> KnockThirty(Engine& eng, benchmark::State& state) {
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

// The same thirty members in their first two seconds as ragdolls, from the collapse on: the
// flight and the fall, before anything has come to rest. One iteration is one frame; the level
// is placed again every 120 frames (outside the timing). Counters as above, plus the ragdolls
// still simulating (awake), on average over the frames.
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
  double simulating = 0.0;
  for (auto _ : state) {
    if (frame == 120) {
      state.PauseTiming();
      if (eng) {
        take(eng->GetFrameTiming());
      }
      members.clear();
      eng.reset();
      eng = std::make_unique<Engine>();
      members = KnockThirty(*eng, state);
      eng->SetFrameTiming(true);
      eng->GetFrameTiming() = {};
      frame = 0;
      state.ResumeTiming();
    }
    eng->RunFrame(kDt, {});
    ++frame;
    state.PauseTiming();
    for (Actor_Npc_Ragdoll* m : members) simulating += m->_NPC_PM->Asleep() ? 0.0 : 1.0;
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
  state.counters["simulating"] = simulating / frames;
}
BENCHMARK(BM_ThirtyFreshRagdolls)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
