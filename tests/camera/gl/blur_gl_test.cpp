// The blur burst in pictures: the 3D image smears at its edges while the UI drawn over it
// stays sharp.
#include <gtest/gtest.h>

#include <cstdlib>

#include "camera/radia_blur.h"
#include "engine/app/app.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"
#include "engine/render/humanoid.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/procedural.h"
#include "engine/render/render_system.h"
#include "engine/render/window.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"

namespace {

using namespace engine;
using namespace engine::render;

// Draws a small scene off screen at 270 x 480 and compares pictures read back from the renderer.
// Frame steps the engine by a sixtieth of a second and presents, Pixels copies out what was drawn,
// and Diff adds up the change within a rectangle. The test takes one picture at rest, one at the
// burst's peak and one after it: the lower scene must change at the peak, the bar must not, and
// the last picture must nearly match the first.
class BlurPictureTest : public ::testing::Test {
 protected:
  static EngineConfig Config() {
    EngineConfig c;
    c.headless = false;
    c.screen_width = 270;
    c.screen_height = 480;
    return c;
  }
  // The driver is chosen before MakeWindow because SDL reads the variable when its video starts;
  // the offscreen driver needs no display.
  BlurPictureTest() : eng(Config()) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Log::SetConsole(false);
    AppOptions opt;
    opt.screen_width = 270;
    opt.screen_height = 480;
    opt.screen_given = true;
    window = MakeWindow(eng, opt);
  }
  ~BlurPictureTest() override {
    // Closed while the console log is still off, and before the engine, which as a member outlives
    // this body.
    window.reset();
    Log::SetConsole(true);
  }
  void Frame() {
    eng.RunFrame(1.0 / 60.0, {});
    window->Present();
  }
  std::vector<uint8_t> Pixels() {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(RenderSystem::Of(eng).ReadPixels(px, w, h));
    return px;
  }
  // Summed colour difference over a rectangle of pixels (bottom-left origin).
  static long Diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x0, int y0,
                   int x1, int y1) {
    long d = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int k = 0; k < 3; ++k) {
          // Four bytes a pixel, of which k takes the first three: x 30, y 450 starts at (450 * 270
          // + 30) * 4 = 486120.
          const size_t i = (static_cast<size_t>(y) * 270 + x) * 4 + k;
          d += std::abs(a[i] - b[i]);
        }
    return d;
  }
  Engine eng;
  std::unique_ptr<AppWindow> window;
};

TEST_F(BlurPictureTest, TheBurstSmearsTheSceneAndNeverTheInterface) {
  ASSERT_TRUE(window);
  Scene& s = eng.GetScene();
  SceneObject& cam_obj = s.CreateObject("Main Camera");
  cam_obj.SetTag("MainCamera");
  cam_obj.AddComponent<Camera>();
  cam_obj.SetPosition({0, 1.4f, -3.5f});
  cam_obj.FaceTowards({0, 1.0f, 0});
  RadiaBlur& blur = cam_obj.AddComponent<RadiaBlur>();
  // At rest the level must be 0, or the first picture would already be blurred.
  blur.Level = 0;
  s.CreateObject("Sun").AddComponent<DirectionalLight>();
  SceneObject& floor = s.CreateObject("Floor");
  auto& fr = floor.AddComponent<MeshRenderer>();
  fr.SetMesh(GetMesh("Plane"));
  fr.SetMaterial(LoadMaterial("White"));
  for (float x : {-1.2f, 1.2f}) {
    SceneObject& body = s.CreateObject("Body");
    BuildHumanoid(body, LoadMaterial("Red"));
    body.SetPosition({x, 0, 0});
  }
  // A bar across the top of the screen, where the blur is strongest.
  ui::Canvas& canvas = ui::CreateCanvas(s);
  ui::RectTransform& bar = ui::CreateElement(canvas.Owner(), "Bar", {600, 60});
  bar.SetAnchors({0.5f, 1}, {0.5f, 1});
  bar.SetAnchoredPosition({0, -60});
  bar.Owner().AddComponent<ui::Image>().SetColor({0.1f, 0.6f, 0.2f, 1});
  // 0.36 px a unit (min(270 / 750, 480 / 1334)): 216 x 21.6 pixels, its centre 21.6 px below
  // the top. Its inside: x 30..240, y 449..467.

  Frame();
  const auto rest = Pixels();
  blur.Burst(40, 0.2f);
  // 12 frames of 1/60 s make the 0.2 s given to Burst.
  for (int i = 0; i < 12; ++i) Frame();  // at the top of the burst
  const auto peak = Pixels();
  if (const char* shot = std::getenv("TS_BLUR_SHOT")) window->SaveScreenshot(shot);
  EXPECT_GT(Diff(rest, peak, 0, 0, 270, 200), 20000) << "the scene is smeared";
  // Diff adds absolute values, so 0 means that every colour byte in the rectangle is equal. It
  // lies inside the bar, away from edges that cover only part of a pixel.
  EXPECT_LE(Diff(rest, peak, 30, 450, 240, 466), 0) << "the interface is untouched";
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_FLOAT_EQ(blur.Level, 0.0f);
  const auto after = Pixels();
  // The whole picture has 270 * 480 * 3 = 388800 colour values, so 200 leaves room only for slight
  // rounding.
  EXPECT_LT(Diff(rest, after, 0, 0, 270, 480), 200) << "settled back to the sharp picture";
}

}  // namespace
