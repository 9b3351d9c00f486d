// Animation costs: 300 humanoids animated per frame (state machine, clip sampling, bone poses and
// the world matrices a skinned renderer reads back); crowds of skinned humanoids animated and
// their bone palettes built, all in step (the level's crowds stand idle together) or each at its
// own time and speed (nothing to share); and 30 dead ragdolls tumbling on a floor.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/alloc_counter.h"
#include "engine/anim/animator.h"
#include "engine/anim/skeleton.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/render/humanoid.h"
#include "engine/render/mesh_renderer.h"
#if __has_include("engine/physics/physics_world.h")
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/physics/physics_world.h"
#define TS_BENCH_RAGDOLLS 1
#endif

using bench::AllocCounter;

namespace {

constexpr double kDt = 1.0 / 60.0;

// n characters in a grid, each with the rig's bones and an animator; a third of them run.
std::vector<engine::SceneObject*> Crowd(engine::Engine& eng, int n, const char* controller) {
  std::vector<engine::SceneObject*> roots;
  for (int i = 0; i < n; ++i) {
    auto& root = eng.GetScene().CreateObject("NPC_" + std::to_string(i));
    root.SetPosition({static_cast<float>(i % 20), 0.0f, static_cast<float>(i / 20)});
    engine::anim::BuildRigBones(root);
    auto& a = root.AddComponent<engine::Animator>();
    a.ControllerName = controller;
    a.SetBool("IsRun", i % 3 == 0);
    a.SetSpeed(0.8f + 0.001f * static_cast<float>(i));
    roots.push_back(&root);
  }
  return roots;
}

void BM_Animate300Humanoids(benchmark::State& state) {
  engine::Engine eng;
  auto roots = Crowd(eng, 300, "crowd");
  std::vector<engine::SceneObject*> bones;
  for (auto* r : roots)
    for (auto* b : engine::anim::FindBones(engine::anim::Skeleton::Humanoid(), *r))
      bones.push_back(b);
  const engine::InputFrame none;
  for (int i = 0; i < 3; ++i) eng.RunFrame(kDt, none);
  AllocCounter count(state);
  for (auto _ : state) {
    eng.RunFrame(kDt, none);
    // What the skinned renderer does each frame: read every bone's world matrix.
    float sum = 0.0f;
    for (auto* b : bones) sum += b->LocalToWorld()[3][1];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_Animate300Humanoids)->Unit(benchmark::kMicrosecond);

// Args: members, in step (1) or desynchronised (0), walking (1) or idle (0). Counters: ms per
// frame of the animation phase ("anim_ms") and of building every member's bone palette
// ("palette_ms"), as the renderer does for each member in view.
void BM_CrowdAnimation(benchmark::State& state) {
  engine::Log::SetConsole(false);
  engine::Engine eng;
  const int n = static_cast<int>(state.range(0));
  const bool in_step = state.range(1) != 0, walk = state.range(2) != 0;
  std::vector<engine::render::SkinnedMeshRenderer*> renderers;
  for (int i = 0; i < n; ++i) {
    auto& root = eng.GetScene().CreateObject("NPC_" + std::to_string(i));
    root.SetPosition({static_cast<float>(i % 20), 0.0f, static_cast<float>(i / 20)});
    renderers.push_back(engine::render::BuildHumanoid(root, nullptr).renderer);
    auto& a = root.AddComponent<engine::Animator>();
    a.ControllerName = "crowd";
    a.SetBool("IsRun", walk);
    if (!in_step) {
      a.SetSpeed(0.8f + 0.4f * static_cast<float>(i) / static_cast<float>(n));
      a.Play(walk ? "Walk" : "Idle", static_cast<float>(i) * 0.137f);
    }
  }
  const engine::InputFrame none;
  for (int i = 0; i < 60; ++i) eng.RunFrame(kDt, none);  // past the first cross-fades
  std::vector<glm::mat4> palette;
  for (auto* r : renderers) r->BuildPalette(palette);  // as the renderer's first frame does
  eng.SetFrameTiming(true);
  eng.GetFrameTiming() = {};
  double palette_s = 0.0;
  {
    AllocCounter count(state);
    for (auto _ : state) {
      eng.RunFrame(kDt, none);
      const auto t0 = std::chrono::steady_clock::now();
      for (auto* r : renderers) {
        r->BuildPalette(palette);
        benchmark::DoNotOptimize(palette.data());
      }
      palette_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
  }
  const double frames = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["anim_ms"] = eng.GetFrameTiming().animation * 1000.0 / frames;
  state.counters["palette_ms"] = palette_s * 1000.0 / frames;
  state.SetItemsProcessed(state.iterations() * n);
  engine::Log::SetConsole(true);
}
BENCHMARK(BM_CrowdAnimation)
    ->ArgNames({"members", "in_step", "walk"})
    ->Args({120, 1, 0})
    ->Args({300, 1, 0})
    ->Args({300, 1, 1})
    ->Args({120, 0, 0})
    ->Args({300, 0, 0})
    ->Args({300, 0, 1})
    ->Unit(benchmark::kMicrosecond);

#ifdef TS_BENCH_RAGDOLLS
// n crowd members, each Root / Body (animator, bones) + Root / PM (ragdoll), dead on a floor.
std::vector<engine::ActiveRagdoll*> DeadRagdolls(engine::Engine& eng, int n) {
  auto& floor = eng.GetScene().CreateObject("Floor");
  floor.SetPosition({0, -0.5f, 0});
  floor.AddComponent<engine::BoxCollider>().SetSize({200, 1, 200});
  std::vector<engine::ActiveRagdoll*> out;
  for (int i = 0; i < n; ++i) {
    auto& root = eng.GetScene().CreateObject("NPC_" + std::to_string(i));
    root.SetPosition({static_cast<float>(i % 6) * 2.0f, 0.0f, static_cast<float>(i / 6) * 2.0f});
    auto& body = eng.GetScene().CreateObject("Body", &root);
    engine::anim::BuildRigBones(body);
    body.AddComponent<engine::Animator>().ControllerName = "crowd";
    auto& pm = eng.GetScene().CreateObject("PM", &root);
    out.push_back(&pm.AddComponent<engine::ActiveRagdoll>());
  }
  for (int i = 0; i < 5; ++i) eng.RunFrame(kDt, engine::InputFrame{});
  for (auto* r : out) r->SetState(engine::RagdollState::Dead);
  return out;
}

// Kicks every ragdoll up and forward once a second, so they are always tumbling, never asleep.
void Kick(std::vector<engine::ActiveRagdoll*>& ragdolls, int frame) {
  if (frame % 60 != 0) return;
  for (auto* r : ragdolls) r->Chest()->AddForce({0, 9000, 3000});
}

void BM_Simulate30DeadRagdolls(benchmark::State& state) {
  engine::Engine eng;
  auto ragdolls = DeadRagdolls(eng, 30);
  const engine::InputFrame none;
  int frame = 0;
  AllocCounter count(state);
  for (auto _ : state) {
    Kick(ragdolls, frame++);
    eng.RunFrame(kDt, none);
  }
  state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_Simulate30DeadRagdolls)->Unit(benchmark::kMicrosecond);

// A busy level frame: 300 animated members and 30 dead ragdolls.
void BM_Animate300AndSimulate30Ragdolls(benchmark::State& state) {
  engine::Engine eng;
  auto ragdolls = DeadRagdolls(eng, 30);
  Crowd(eng, 300, "crowd");
  const engine::InputFrame none;
  for (int i = 0; i < 3; ++i) eng.RunFrame(kDt, none);
  int frame = 0;
  AllocCounter count(state);
  for (auto _ : state) {
    Kick(ragdolls, frame++);
    eng.RunFrame(kDt, none);
  }
}
BENCHMARK(BM_Animate300AndSimulate30Ragdolls)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
