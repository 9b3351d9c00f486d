// Placing a level: a template of 300 crowd members (each a prefab instance with an override)
// instantiated under a level root, then destroyed. Also the parse of the level file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/assets/template.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/platform/log.h"

namespace {

namespace fs = std::filesystem;

// A stand-in crowd member: a tagged body with a core, and a component with two fields.
const char* kMember = R"({
  "name": "CrowdMember", "tag": "NPC_PM", "layer": 15,
  "components": { "LevelMessage": { "CurrentLevel": 1, "AnotherColor": 2 } },
  "children": [ { "name": "Body", "children": [
    { "name": "Core", "tag": "NPC_PM_CORE", "position": [0, 1, 0] },
    { "name": "Head", "position": [0, 1.7, 0] } ] } ]
})";

// A temporary assets directory holding the member prefab and one generated level. It must outlive
// the engine pointed at it, so both benchmarks declare it first and it is destroyed last.
struct Fixture {
  std::string dir;
  Fixture(int members) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/ts_bench_templates_XXXXXX";
    dir = mkdtemp(tmpl);
    fs::create_directories(dir + "/prefabs");
    fs::create_directories(dir + "/levels");
    std::ofstream(dir + "/prefabs/CrowdMember.json") << kMember;
    std::string level = R"({ "name": "LEVEL1", "children": [ )";
    for (int i = 0; i < members; ++i) {
      // Five members to a row, with every seventh head switched off. Member 7 becomes NPC_7 at [0,
      // 0, 21] (7 % 5 - 2 = 0, 20 + 7 / 5 = 21) with its head inactive. The comma goes before each
      // entry except the first, which keeps the JSON valid.
      level += (i ? ",\n" : "") + std::string(R"({ "template": "CrowdMember", "name": "NPC_)") +
               std::to_string(i) + R"(", "position": [)" + std::to_string(i % 5 - 2) + ", 0, " +
               std::to_string(20 + i / 5) + R"(], "overrides": { "Body/Head": { "active": )" +
               (i % 7 ? "true" : "false") + " } } }";
    }
    level += " ] }";
    // The temporary stream closes at the end of the statement, so the level is written out before
    // an engine reads it.
    std::ofstream(dir + "/levels/LEVEL1.json") << level;
  }
  ~Fixture() { fs::remove_all(dir); }
};

void BM_InstantiateLevel300(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  Fixture fx(members);
  engine::Log::SetConsole(false);
  engine::EngineConfig cfg;
  cfg.assets_dir = fx.dir;
  engine::Engine eng(cfg);
  auto& lib = engine::TemplateLibrary::Of(eng);
  // Looked up once, outside the loop, so that only instantiation is timed.
  const engine::Template* t = lib.Find("LEVEL1");
  engine::SceneObject& root = eng.GetScene().CreateObject("LevelRoot");
  for (auto _ : state) {
    engine::SceneObject* level = lib.Instantiate(*t, &root);
    benchmark::DoNotOptimize(level);
    state.PauseTiming();
    // Destroyed and collected with the clock stopped, so levels don't pile up in the scene from
    // pass to pass.
    eng.GetScene().Destroy(*level);
    eng.GetScene().CollectGarbage();
    state.ResumeTiming();
  }
  // Four objects per member (its root, Body, Core and Head) plus the level's own root: 1201 for
  // 300 members.
  state.counters["objects"] = static_cast<double>(members * 4 + 1);
}
BENCHMARK(BM_InstantiateLevel300)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_ParseLevel300(benchmark::State& state) {
  Fixture fx(300);
  engine::Log::SetConsole(false);
  engine::EngineConfig cfg;
  cfg.assets_dir = fx.dir;
  engine::Engine eng(cfg);
  auto& lib = engine::TemplateLibrary::Of(eng);
  for (auto _ : state) {
    // Without clearing, later passes could be served from what the first one loaded.
    lib.Clear();
    benchmark::DoNotOptimize(lib.Find("LEVEL1"));
  }
}
BENCHMARK(BM_ParseLevel300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
