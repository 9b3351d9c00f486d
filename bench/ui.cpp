// UI costs per frame: laying out and transforming a typical screen of widgets into the screen
// pass, rebuilding a bent caption, hit-testing a press over many buttons, and the UI's share of
// the main scene's frame (the after-input step with and without a press, the screen pass).
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "engine/platform/log.h"
#include "engine/ui/ui.h"
#include "game/main_scene.h"
#include "ui/ui_radius.h"

using namespace engine;
using namespace engine::ui;

namespace {

struct Hud {
  Engine eng;
  Canvas* canvas = nullptr;
  Text* caption = nullptr;
  Hud() {
    eng.RunFrame(1.0 / 60, {});
    canvas = &CreateCanvas(eng.GetScene());
    for (int i = 0; i < 16; ++i) {
      RectTransform& rt = CreateElement(canvas->Owner(), "Btn" + std::to_string(i), {160, 80});
      rt.SetAnchoredPosition({-300.0f + 40.0f * i, -500.0f + 60.0f * i});
      rt.Owner().AddComponent<Image>().SetColor({0.2f, 0.6f, 1.0f, 1.0f});
      rt.Owner().AddComponent<Button>();
    }
    RectTransform& bar = CreateElement(canvas->Owner(), "Bar", {500, 30});
    auto& fill = bar.Owner().AddComponent<Image>();
    fill.SetType(Image::Type::Filled);
    fill.SetFillAmount(0.4f);
    RectTransform& cap = CreateElement(canvas->Owner(), "Caption", {600, 120});
    caption = &cap.Owner().AddComponent<Text>();
    caption->SetText("Level 12 Clear!");
    caption->SetFontSize(64);
    cap.Owner().AddComponent<UIRadius>().radius = 400;
  }
};

void BM_DrawListSteadyState(benchmark::State& state) {
  Hud hud;
  auto& ui = hud.eng.GetSystem<UiSystem>();
  ui.BuildDrawList();
  SceneObject& moving = *hud.canvas->Owner().Child(0);
  float y = 0.0f;
  bench::AllocCounter count(state);
  for (auto _ : state) {
    moving.SetLocalPosition({0.0f, y += 0.01f, 0.0f});  // what a tween does: no rebuild
    benchmark::DoNotOptimize(ui.BuildDrawList().vertices.data());
  }
}
BENCHMARK(BM_DrawListSteadyState);

void BM_BentCaptionRebuild(benchmark::State& state) {
  Hud hud;
  for (auto _ : state) {
    hud.caption->SetVerticesDirty();
    benchmark::DoNotOptimize(hud.caption->Geometry().Vertices().data());
  }
}
BENCHMARK(BM_BentCaptionRebuild);

void BM_PressHitTest(benchmark::State& state) {
  Hud hud;
  auto& ui = hud.eng.GetSystem<UiSystem>();
  const glm::vec2 px = hud.canvas->CanvasToScreen({0.0f, 0.0f});
  bench::AllocCounter count(state);
  for (auto _ : state) benchmark::DoNotOptimize(ui.ButtonAt(px));
}
BENCHMARK(BM_PressHitTest);

// The main scene (its canvas: start button, level caption, progress bar, corner buttons,
// settings and the hidden result panels) on the start screen, a few frames in.
struct MainScene {
  Engine eng;
  UiSystem* ui = nullptr;
  MainScene() {
    Log::SetConsole(false);
    game::LoadMainScene(eng);
    for (int i = 0; i < 60; ++i) eng.RunFrame(1.0 / 60, {});
    ui = &eng.GetSystem<UiSystem>();
  }
};

// The after-input step of a frame without pointer events: what every frame of a run pays.
void BM_MainAfterInputIdle(benchmark::State& state) {
  MainScene s;
  s.eng.GetInput().BeginFrame({});
  bench::AllocCounter count(state);
  for (auto _ : state) s.ui->AfterInput();
}
BENCHMARK(BM_MainAfterInputIdle);

// A press and, the next frame, its release beside every button (the drag's first touch).
void BM_MainAfterInputPress(benchmark::State& state) {
  MainScene s;
  InputFrame down, up;
  down.pointer.push_back({PointerEvent::Kind::Down, {540.0f, 900.0f}});
  up.pointer.push_back({PointerEvent::Kind::Up, {}});
  Input& in = s.eng.GetInput();
  bench::AllocCounter count(state);
  for (auto _ : state) {
    in.BeginFrame(down);
    s.ui->AfterInput();
    in.BeginFrame(up);
    s.ui->AfterInput();
  }
}
BENCHMARK(BM_MainAfterInputPress);

// The screen pass of the main scene's canvas, nothing changed since the last one.
void BM_MainDrawList(benchmark::State& state) {
  MainScene s;
  s.ui->BuildDrawList();
  bench::AllocCounter count(state);
  for (auto _ : state) benchmark::DoNotOptimize(s.ui->BuildDrawList().vertices.data());
}
BENCHMARK(BM_MainDrawList);

}  // namespace

BENCHMARK_MAIN();
