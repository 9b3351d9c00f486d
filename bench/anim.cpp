// Animation costs: 300 humanoids animated per frame (state machine, clip sampling, bone poses and
// the world matrices a skinned renderer reads back).
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"
#include "engine/anim/animator.h"
#include "engine/anim/skeleton.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"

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

}  // namespace

BENCHMARK_MAIN();
