// A look at the interface without the game: a result panel over a stretch of track, its title
// bent on an arc, its button bouncing, a progress bar and a corner button.
//   ui_showcase [app options: --frames, --screenshot FRAME:FILE.png, --screen WxH ...]
#include <algorithm>
#include <cmath>

#include "engine/app/app.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/procedural.h"
#include "engine/render/window.h"
#include "engine/ui/ui.h"
#include "ui/qo_ui_animation.h"
#include "ui/qo_ui_btn_tween.h"
#include "ui/ui_radius.h"

using namespace engine;
using namespace engine::ui;

namespace {

Text& Label(SceneObject& parent, const char* name, const char* text, glm::vec2 size, float font,
            glm::vec4 colour) {
  RectTransform& rt = CreateElement(parent, name, size);
  Text& t = rt.Owner().AddComponent<Text>();
  t.SetText(text);
  t.SetFontSize(font);
  t.SetColor(colour);
  return t;
}

Image& Panel(RectTransform& rt, glm::vec4 colour, float corner) {
  static const auto rounded = RoundedRectTexture(128, 32);
  Image& im = rt.Owner().AddComponent<Image>();
  im.SetTexture(rounded);
  im.SetSliced(32, corner);
  im.SetColor(colour);
  return im;
}

void Setup(Engine& e, const AppOptions&) {
  Scene& s = e.GetScene();
  SceneObject& cam_obj = s.CreateObject("Main Camera");
  cam_obj.SetTag("MainCamera");
  cam_obj.AddComponent<render::Camera>().SetFieldOfView(60.0f);
  cam_obj.SetPosition({0, 5.2f, -6.5f});
  cam_obj.FaceTowards({0, 0.6f, 7.0f});
  s.CreateObject("Sun").AddComponent<render::DirectionalLight>();
  s.Find("Sun")->SetEulerAngles({50.0f, -30.0f, 0.0f});
  SceneObject& track = s.CreateObject("Track");
  track.SetPosition({0, 0, -10});
  auto& mr = track.AddComponent<render::MeshRenderer>();
  mr.SetMesh(render::GetMesh("Track"));
  mr.SetMaterials({render::LoadMaterial("Props"), render::LoadMaterial("Props")});

  Canvas& canvas = CreateCanvas(s);
  SceneObject& root = canvas.Owner();

  // Top: the run's progress and the retry button in the corner.
  RectTransform& bar_bg = CreateElement(root, "ProgressBG", {460, 34});
  bar_bg.SetAnchors({0.5f, 1}, {0.5f, 1});
  bar_bg.SetAnchoredPosition({-30, -90});
  Panel(bar_bg, {0, 0, 0, 0.35f}, 17);
  RectTransform& bar = CreateElement(bar_bg.Owner(), "ProgressFill", {448, 24});
  Image& fill = bar.Owner().AddComponent<Image>();
  fill.SetType(Image::Type::Filled);
  fill.SetFillAmount(0.62f);
  fill.SetColor({1.0f, 0.78f, 0.16f, 1});
  RectTransform& retry = CreateElement(root, "ReGameBTN", {96, 96});
  retry.SetAnchors({1, 1}, {1, 1});
  retry.SetAnchoredPosition({-70, -90});
  Panel(retry, {1, 1, 1, 0.9f}, 48);
  retry.Owner().AddComponent<Button>();
  Label(retry.Owner(), "Icon", "\xE2\x86\xBB", {96, 96}, 64, {0.2f, 0.25f, 0.35f, 1});

  // The result panel, over a dimmed screen.
  RectTransform& dim = CreateElement(root, "Dim", {0, 0});
  dim.SetAnchors({0, 0}, {1, 1});
  dim.Owner().AddComponent<Image>().SetColor({0.05f, 0.08f, 0.16f, 0.45f});
  RectTransform& panel = CreateElement(root, "WinUI", {600, 560});
  Panel(panel, {1, 1, 1, 1}, 48);
  RectTransform& ribbon = CreateElement(panel.Owner(), "Ribbon", {640, 150});
  ribbon.SetAnchoredPosition({0, 250});
  Panel(ribbon, {0.96f, 0.36f, 0.42f, 1}, 40);
  Text& title = Label(ribbon.Owner(), "Title", "LEVEL 3 CLEAR", {620, 120}, 70, {1, 1, 1, 1});
  auto& arc = title.Owner().AddComponent<UIRadius>();
  arc.radius = 520;
  arc.SetVerticesDirty();
  // The arc keeps its top on the line and bends its ends down by the sagitta: half of that up
  // centres the bent line in the ribbon.
  const float half = std::min(title.PreferredWidth() * 0.5f, static_cast<float>(arc.radius));
  const float r = static_cast<float>(arc.radius);
  title.Rect()->SetAnchoredPosition({0, (r - std::sqrt(r * r - half * half)) * 0.5f});
  Label(panel.Owner(), "Stars", "\xE2\x98\x85 \xE2\x98\x85 \xE2\x98\x85", {500, 120}, 90,
        {1.0f, 0.78f, 0.16f, 1})
      .Rect()
      ->SetAnchoredPosition({0, 70});
  Label(panel.Owner(), "Sub", "Rescued!", {500, 60}, 44, {0.3f, 0.32f, 0.4f, 1})
      .Rect()
      ->SetAnchoredPosition({0, -40});
  RectTransform& next = CreateElement(panel.Owner(), "CloseBtn", {320, 110});
  next.SetAnchoredPosition({0, -170});
  Panel(next, {0.22f, 0.78f, 0.42f, 1}, 55);
  next.Owner().AddComponent<Button>();
  Label(next.Owner(), "Label", "NEXT", {320, 110}, 56, {1, 1, 1, 1});
  next.Owner().AddComponent<Qo_UI_Animation>();  // bounces from the first frame

  Label(root, "TapHint", "Tap to continue", {700, 60}, 38, {1, 1, 1, 0.9f})
      .Rect()
      ->SetAnchoredPosition({0, -420});
}

}  // namespace

int main(int argc, char** argv) {
  Hooks().program = "ui_showcase";
  Hooks().make_window = engine::render::MakeWindow;
  Hooks().setup.push_back(Setup);
  return RunApp(argc, argv);
}
