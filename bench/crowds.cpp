// The recolouring wave over the largest group of level 3 (Crowd_4: 30 members, three centres):
// what one pass of the wave costs (a sphere query per centre and the repaint of every member it
// reaches), at the radius it starts with and the one it ends with. The "allocs/iter" counter
// must stay 0: the wave runs every frame while the runner crosses a group.
#include <benchmark/benchmark.h>

#include <vector>

#include "actors/actor.h"
#include "actors/actor_npc_ragdoll.h"
#include "actors/npc_group_trigger.h"
#include "bench/alloc_counter.h"
#include "engine/assets/template.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/log.h"
#include "levelflow/layers.h"

using namespace engine;

namespace {

void BM_WavePass(benchmark::State& state) {
  Log::SetConsole(false);
  Engine eng;
  auto& lib = TemplateLibrary::Of(eng);
  SceneObject* level = lib.Instantiate(*lib.Find("LEVEL3"));
  level->Find("Runner")->AddComponent<Actor>().InitType = NpcType::Red;
  for (int i = 0; i < 3; ++i) eng.RunFrame(1.0 / 60, {});
  auto* group = level->Find("Crowd_4")->GetComponent<NPCGroupTrigger>();
  PhysicsWorld& physics = PhysicsWorld::Of(eng);
  const float r = static_cast<float>(state.range(0)) / 100.0f;
  std::vector<Collider*> found;
  found.reserve(64);
  size_t reached = 0;
  for (const auto& p : group->VariationsPos) {  // warm up: the materials load
    physics.OverlapSphere(p->Position(), r, LayerBit(game::kCrowdLayer), found);
    for (Collider* c : found)
      if (auto* m = c->Owner().GetComponent<Actor_Npc_Ragdoll>()) m->Variation();
  }
  {
    bench::AllocCounter allocs(state);
    for (auto _ : state) {
      reached = 0;
      for (const auto& p : group->VariationsPos) {
        physics.OverlapSphere(p->Position(), r, LayerBit(game::kCrowdLayer), found);
        for (Collider* c : found)
          if (auto* m = c->Owner().GetComponent<Actor_Npc_Ragdoll>()) {
            m->Variation();
            ++reached;
          }
      }
    }
  }
  state.counters["members"] = static_cast<double>(reached);
}
BENCHMARK(BM_WavePass)->Arg(30)->Arg(77);

}  // namespace

BENCHMARK_MAIN();
