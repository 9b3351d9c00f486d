// Rendering cost of crowds: frame CPU time and draw calls for N walking humanoids on screen,
// drawn through a real GL context (SDL's offscreen driver: Mesa's software rasteriser here, so
// the wall time includes rasterising; the CPU figure "render_cpu_ms" is the renderer's own
// submission work), the skinning palettes alone, and building a level's track mesh (done as the
// level is placed).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "engine/app/app.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"
#include "engine/render/humanoid.h"
#include "engine/render/procedural.h"
#include "engine/render/render_system.h"
#include "engine/render/window.h"

using namespace engine;
using namespace engine::render;

namespace {

// Lays the crowd out in rows of 15, 0.9 apart and centred on x = 0, filling one row before
// starting the next at a higher z. Member 0 stands at x = (0 - 7) * 0.9 = -6.3, z = 0; member 16
// at x = -5.4, z = 0.9. The four materials repeat by index, so neighbours in a row differ.
std::vector<Humanoid> Crowd(Engine& e, int n) {
  const char* colours[] = {"Yellow", "White", "Red", "Blue"};
  std::vector<Humanoid> out;
  const int cols = 15;
  for (int i = 0; i < n; ++i) {
    SceneObject& npc = e.GetScene().CreateObject("NPC");
    npc.SetPosition({(static_cast<float>(i % cols) - (cols - 1) * 0.5f) * 0.9f, 0,
                     static_cast<float>(i / cols) * 0.9f});
    out.push_back(BuildHumanoid(npc, LoadMaterial(colours[i % 4])));
  }
  return out;
}

// Swings each limb up to 35 degrees either way, left arm against left leg. The index added to the
// phase keeps members out of step, so their poses differ within a frame.
void Pose(std::vector<Humanoid>& crowd, float t) {
  for (size_t i = 0; i < crowd.size(); ++i) {
    const float s = std::sin(t * 9.0f + static_cast<float>(i)) * 35.0f;
    crowd[i].bones[rig::UpperLegL]->SetLocalEulerAngles({s, 0, 0});
    crowd[i].bones[rig::UpperLegR]->SetLocalEulerAngles({-s, 0, 0});
    crowd[i].bones[rig::UpperArmL]->SetLocalEulerAngles({-s, 0, 0});
    crowd[i].bones[rig::UpperArmR]->SetLocalEulerAngles({s, 0, 0});
  }
}

void BM_CrowdFrame(benchmark::State& state) {
  // Has to be set before MakeWindow; the final 1 replaces any driver already chosen in the
  // environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  Log::SetConsole(false);
  EngineConfig cfg;
  cfg.headless = false;
  Engine e(cfg);
  AppOptions opt;
  opt.screen_width = 540;
  opt.screen_height = 960;
  opt.screen_given = true;
  auto window = MakeWindow(e, opt);
  if (!window) {
    state.SkipWithError("no GL context");
    return;
  }
  RenderSystem& rs = RenderSystem::Of(e);
  // The second benchmark argument is the sample count, 0 or 4 in the cases registered below.
  rs.SetSamples(static_cast<int>(state.range(1)));
  SceneObject& cam = e.GetScene().CreateObject("Main Camera");
  cam.AddComponent<Camera>();
  cam.SetPosition({0, 9.0f, -9.0f});
  cam.FaceTowards({0, 0, 9.0f});
  e.GetScene().CreateObject("Sun").AddComponent<DirectionalLight>();
  auto& floor = e.GetScene().CreateObject("Floor").AddComponent<MeshRenderer>();
  floor.SetMesh(GetMesh("Track(40,16)"));
  floor.SetMaterials({LoadMaterial("Props"), LoadMaterial("Props")});
  auto crowd = Crowd(e, static_cast<int>(state.range(0)));
  float t = 0.0f;
  double cpu = 0.0, prepare = 0.0;
  for (auto _ : state) {
    // The pose clock advances by the same 1/60 s that RunFrame is given.
    Pose(crowd, t += 1.0f / 60.0f);
    e.RunFrame(1.0 / 60.0, {});
    window->Present();
    // The CPU figures are summed after each Present and averaged below, while draw calls,
    // triangles and renderers are read once, from the last frame.
    cpu += rs.Stats().cpu_ms;
    prepare += rs.Stats().prepare_ms;
  }
  state.counters["render_cpu_ms"] = cpu / static_cast<double>(state.iterations());
  state.counters["prepare_ms"] = prepare / static_cast<double>(state.iterations());
  state.counters["draw_calls"] = rs.Stats().draw_calls;
  state.counters["triangles"] = static_cast<double>(rs.Stats().triangles);
  state.counters["renderers"] = rs.Stats().instances;
  window.reset();
  Log::SetConsole(true);
}
// Arguments are crowd size, then samples: the first two cases differ only in sampling, the last
// two only in crowd size.
BENCHMARK(BM_CrowdFrame)
    ->Args({300, 0})
    ->Args({300, 4})
    ->Args({100, 4})
    ->Unit(benchmark::kMillisecond);

// The CPU side of skinning: palettes of N posed humanoids (bone world matrices x inverse bind).
void BM_CrowdPalettes(benchmark::State& state) {
  Log::SetConsole(false);
  Engine e;
  auto crowd = Crowd(e, static_cast<int>(state.range(0)));
  std::vector<glm::mat4> palette;
  float t = 0.0f;
  for (auto _ : state) {
    Pose(crowd, t += 1.0f / 60.0f);
    // Posing is inside the timed loop too, so the result covers the bone updates as well as the
    // palettes.
    for (auto& h : crowd) {
      h.renderer->BuildPalette(palette);
      benchmark::DoNotOptimize(palette.data());
    }
  }
  // Items are humanoids, 300 per pass, so the reported rate is palettes per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  Log::SetConsole(true);
}
BENCHMARK(BM_CrowdPalettes)->Arg(300);

// A level's track mesh, built afresh (the shipped levels' tracks are 146 to 296 m long).
void BM_TrackMesh(benchmark::State& state) {
  const auto length = static_cast<float>(state.range(0));
  size_t vertices = 0;
  for (auto _ : state) {
    MeshPtr m = procedural::Track(length, 6.0f);
    vertices = m->vertices.size();
    benchmark::DoNotOptimize(m->vertices.data());
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_TrackMesh)->Arg(146)->Arg(296)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
