// Placing a level: the shipped level file already parsed, one iteration is its instantiation and
// the frames up to its first physics step (where its bodies, colliders and joints join the
// physics world; every component has its first frame), headless. BM_Placement/level/crowd: LEVEL1,
// or LEVEL10 with every crowd member placed 1, 2, 4 or 8 times (the copies of a member stand one
// above the other, 2 units apart, in a copied assets folder), so the cost of a bigger crowd shows
// whether placement grows with the crowd or with its square. Counters: members placed, the physics
// world's objects, and allocations per placement.
//
// For instructions, which repeat where times do not, run one placement a case under callgrind,
// counting only PlaceOnce (one line):
//   PLACEMENT_ONCE=1 valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*PlaceOnce*'
//       build/bin/bench_placement --benchmark_filter='BM_Placement/level:10/crowd:8/'
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "actors/actor_npc_ragdoll.h"
#include "bench/alloc_counter.h"
#include "engine/assets/template.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/log.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

constexpr double kDt = 1.0 / 60.0;

// Every crowd member node of the level repeated `copies` times, the copies stacked upwards.
void Repeat(ojson& node, int copies) {
  if (!node.is_object()) return;
  auto children = node.find("children");
  if (children == node.end() || !children->is_array()) return;
  ojson out = ojson::array();
  for (ojson& child : *children) {
    Repeat(child, copies);
    out.push_back(child);
    if (!child.is_object() || child.value("template", "") != "CrowdMember") continue;
    for (int c = 1; c < copies; ++c) {
      ojson copy = child;
      copy["name"] = child.value("name", "NPC") + "_copy" + std::to_string(c);
      ojson pos = child.value("position", ojson::array({0, 0, 0}));
      pos[1] = pos[1].get<double>() + 2.0 * c;
      copy["position"] = pos;
      out.push_back(std::move(copy));
    }
  }
  *children = std::move(out);
}

// The shipped assets copied once per crowd size, LEVEL10's members repeated; removed at exit.
struct Folders {
  std::map<int, std::string> dirs;
  ~Folders() {
    std::error_code ec;
    for (auto& [copies, dir] : dirs) fs::remove_all(dir, ec);
  }
  const std::string& For(int copies) {
    auto it = dirs.find(copies);
    if (it != dirs.end()) return it->second;
    char tmpl[] = "/tmp/ts_bench_placement_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    fs::copy(std::string(TS_SOURCE_DIR) + "/assets", dir, fs::copy_options::recursive);
    const std::string level = dir + "/levels/LEVEL10.json";
    std::ifstream in(level);
    ojson j = ojson::parse(in);
    in.close();
    Repeat(j, copies);
    std::ofstream(level) << j.dump(1);
    return dirs.emplace(copies, dir).first->second;
  }
};

Folders& TheFolders() {
  static Folders folders;
  return folders;
}

// One placement: the level instantiated and its frames up to the first physics step (the step
// where its bodies join; a frame of 1/60 s does not always hold a step of 1/50). Not inlined, so
// that callgrind can count it alone.
[[gnu::noinline]] SceneObject* PlaceOnce(Engine& eng, TemplateLibrary& lib, const Template& t) {
  SceneObject* level = lib.Instantiate(t);
  const uint64_t steps = PhysicsWorld::Of(eng).Steps();
  for (int i = 0; i < 3 && PhysicsWorld::Of(eng).Steps() == steps; ++i) eng.RunFrame(kDt, {});
  return level;
}

void BM_Placement(benchmark::State& state) {
  Log::SetConsole(false);
  const int level_number = static_cast<int>(state.range(0));
  const int copies = static_cast<int>(state.range(1));
  EngineConfig cfg;
  cfg.assets_dir = TheFolders().For(copies);
  Engine eng(cfg);
  auto& lib = TemplateLibrary::Of(eng);
  const Template* t = lib.Find("LEVEL" + std::to_string(level_number));
  if (!t) {
    state.SkipWithError("no such level");
    return;
  }
  size_t members = 0, objects = 0;
  long allocs = 0;
  for (auto _ : state) {
    const long before = bench::g_allocs.load();
    SceneObject* level = PlaceOnce(eng, lib, *t);
    allocs += bench::g_allocs.load() - before;
    state.PauseTiming();
    std::vector<Actor_Npc_Ragdoll*> found;
    level->GetComponentsInChildren(found);
    members = found.size();
    objects = PhysicsWorld::Of(eng).ObjectCount();
    eng.GetScene().Destroy(*level);
    eng.RunFrame(kDt, {});
    state.ResumeTiming();
  }
  state.counters["members"] = static_cast<double>(members);
  state.counters["physics_objects"] = static_cast<double>(objects);
  state.counters["allocs"] =
      static_cast<double>(allocs) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
// PLACEMENT_ONCE=1: one placement a case (the first, into a fresh engine), for callgrind.
benchmark::internal::Benchmark* const kPlacement = [] {
  auto* b = benchmark::RegisterBenchmark("BM_Placement", BM_Placement)
                ->ArgNames({"level", "crowd"})
                ->Args({1, 1})
                ->Args({10, 1})
                ->Args({10, 2})
                ->Args({10, 4})
                ->Args({10, 8})
                ->Unit(benchmark::kMillisecond);
  if (std::getenv("PLACEMENT_ONCE")) b->Iterations(1);
  return b;
}();

}  // namespace

BENCHMARK_MAIN();
