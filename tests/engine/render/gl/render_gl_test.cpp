// The GL path end to end, on SDL's offscreen driver (EGL on Mesa's software rasteriser): a
// known scene is rendered and its pixels checked with tolerance.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/app/app.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"
#include "engine/render/humanoid.h"
#include "engine/render/overlay.h"
#include "engine/render/particles.h"
#include "engine/render/procedural.h"
#include "engine/render/render_system.h"
#include "engine/render/window.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace engine::render;

namespace {

// The fixture opens a real window with its GL context, and each test then steps the engine with
// RunFrame, draws with the window's Present, and compares pixels read back from the picture.
// Overlay quads have to be queued between those two calls, so tests that use them call both
// directly and the others use Frame. Screen positions count from the bottom-left corner of a 270
// by 480 picture. The constructor cannot stop a test, so each test asserts the window before it
// touches the scene.
struct Rgb {
  int r, g, b;
};

class RenderGlTest : public ::testing::Test {
 protected:
  // Static because it runs in the initialiser list, before the engine member exists. The size must
  // match the one given to MakeWindow below, since the tests use fixed pixel positions.
  static EngineConfig Config() {
    EngineConfig c;
    c.headless = false;
    c.screen_width = 270;
    c.screen_height = 480;
    return c;
  }
  RenderGlTest() : eng(Config()) {
    // This has to come before MakeWindow, because SDL reads the variable when its video part
    // starts. The final 1 replaces a value already set in the environment, so a desktop driver
    // chosen there does not take over.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Log::SetConsole(false);
    AppOptions opt;
    opt.screen_width = 270;
    opt.screen_height = 480;
    opt.screen_given = true;
    window = MakeWindow(eng, opt);
  }
  ~RenderGlTest() override {
    // The window goes while the engine it was made from is still alive and the console is still
    // quiet.
    window.reset();
    Log::SetConsole(true);
  }

  // A white floor, the sun, a red humanoid at the origin and a camera in front of it.
  void BuildScene() {
    Scene& s = eng.GetScene();
    SceneObject& cam_obj = s.CreateObject("Main Camera");
    cam_obj.SetTag("MainCamera");
    cam = &cam_obj.AddComponent<Camera>();
    // From height 1.4 the camera looks at height 1.0 over a distance of 3.5, about 6.5 degrees
    // down. That leaves sky at the top of the picture and floor at the bottom, where the tests
    // sample them.
    cam_obj.SetPosition({0, 1.4f, -3.5f});
    cam_obj.FaceTowards({0, 1.0f, 0});
    SceneObject& sun = s.CreateObject("Sun");
    sun.SetEulerAngles({50, -30, 0});
    sun.AddComponent<DirectionalLight>();
    SceneObject& floor = s.CreateObject("Floor");
    auto& fr = floor.AddComponent<MeshRenderer>();
    fr.SetMesh(GetMesh("Plane"));
    fr.SetMaterial(LoadMaterial("White"));
    body = &s.CreateObject("Runner");
    BuildHumanoid(*body, LoadMaterial("Red"));
  }

  // The fixed step of a sixtieth of a second and the empty input make a frame independent of the
  // machine's speed.
  void Frame() {
    eng.RunFrame(1.0 / 60.0, {});
    window->Present();
  }

  // Reads the whole picture back on each call, so it shows the last presented frame. Positions are
  // cut to whole pixels and clamped to the picture, and row 0 is the bottom one.
  Rgb Pixel(glm::vec2 at) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(RenderSystem::Of(eng).ReadPixels(px, w, h));
    const int x = glm::clamp(static_cast<int>(at.x), 0, w - 1),
              y = glm::clamp(static_cast<int>(at.y), 0, h - 1);
    // Four bytes a pixel: at width 270, {10, 10} starts at byte (10 * 270 + 10) * 4 = 10840.
    const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    return {p[0], p[1], p[2]};
  }

  // Declared before the window, so it is destroyed after it.
  Engine eng;
  std::unique_ptr<AppWindow> window;
  // Both pointers stay null until BuildScene fills them; the scene owns the objects.
  Camera* cam = nullptr;
  SceneObject* body = nullptr;
};

TEST_F(RenderGlTest, DrawsTheSkyAndARedBodyWhereTheRedMaterialIs) {
  ASSERT_TRUE(window) << "no GL 3.3 context through the offscreen driver";
  BuildScene();
  Frame();
  Frame();
  const Rgb sky = Pixel({135, 470});
  EXPECT_GT(sky.r + sky.g + sky.b, 300) << "the background is not black";
  EXPECT_GT(sky.b, sky.r) << "a blue sky";
  // Projecting the chest bone finds the body on screen, so the check does not depend on a
  // hand-picked pixel.
  const glm::vec3 chest = cam->WorldToScreenPoint(body->Find("Hips/Spine/Chest")->Position());
  const Rgb red = Pixel(chest);
  EXPECT_GT(red.r, 150);
  // Integer arithmetic: with red at 200, green may be at most 119.
  EXPECT_LT(red.g, red.r * 6 / 10);
  EXPECT_LT(red.b, red.r * 6 / 10);
  const Rgb floor = Pixel({20, 40});
  EXPECT_GT(floor.r, 120) << "the lit white floor";
  EXPECT_NEAR(floor.r, floor.g, 40);

  const RenderStats& st = RenderSystem::Of(eng).Stats();
  EXPECT_GE(st.draw_calls, 5);  // shadow + lit batches, sky, post
  EXPECT_GT(st.triangles, 500);
}

TEST_F(RenderGlTest, RadialBlurLeavesTheCentreAndSmearsTheEdges) {
  ASSERT_TRUE(window);
  BuildScene();
  body->SetPosition({0.9f, 0, 0});  // an edge of colour away from the centre
  Frame();
  std::vector<uint8_t> plain, blurred;
  int w = 0, h = 0;
  // The plain picture has to be read before the material is set. Nothing in the scene is moved
  // between the two frames, so the difference comes from the effect.
  ASSERT_TRUE(RenderSystem::Of(eng).ReadPixels(plain, w, h));
  cam->post_material = LoadMaterial("RadialBlur");
  ASSERT_TRUE(cam->post_material);
  Frame();
  ASSERT_TRUE(RenderSystem::Of(eng).ReadPixels(blurred, w, h));
  // The middle pixel is column 135 of row 240, so its bytes start at (240 * 270 + 135) * 4 =
  // 259740.
  const size_t centre = (static_cast<size_t>(h / 2) * w + w / 2) * 4;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(plain[centre + k], blurred[centre + k], 3);
  long diff = 0;
  for (size_t i = 0; i < plain.size(); ++i) diff += std::abs(plain[i] - blurred[i]);
  EXPECT_GT(diff, 1000) << "the blur changed the image away from the centre";
}

TEST_F(RenderGlTest, OverlayDrawsOnTopAndScreenshotsAreTheRightWayUp) {
  ASSERT_TRUE(window);
  BuildScene();
  // Not Frame(), which would present before the quad below is queued.
  eng.RunFrame(1.0 / 60.0, {});
  // A green square in the bottom-left corner, half see-through over the white floor.
  const OverlayVertex a{{0, 0}, {0, 0}, {0, 1, 0, 1}}, b{{40, 0}, {1, 0}, {0, 1, 0, 1}},
      c{{40, 40}, {1, 1}, {0, 1, 0, 1}}, d{{0, 40}, {0, 1}, {0, 1, 0, 1}};
  const OverlayVertex quad[6] = {a, b, c, a, c, d};
  const uint8_t mask[4] = {255, 255, 255, 128};  // R8 2x2: opaque, except one texel
  const auto tex = Overlay::CreateTexture(2, 2, Overlay::Format::R8, mask, false);
  Overlay::Draw(tex, quad);
  window->Present();
  const Rgb g = Pixel({10, 10});
  EXPECT_LT(g.r, 40);
  EXPECT_GT(g.g, 200);
  // The square is 40 pixels wide and the mask 2 texels, so the last texel covers 20 to 40 both
  // ways and this point lies near its middle. At 128 of 255 it lets about half of the floor's red
  // through, where an opaque texel would leave almost none.
  const Rgb half = Pixel({30, 30});  // the half-transparent texel over the floor
  EXPECT_GT(half.r, 60);
  Overlay::DestroyTexture(tex);

  const std::string path = testing_support::TempPath("render_shot.png");
  ASSERT_TRUE(window->SaveScreenshot(path));
  int w = 0, h = 0, n = 0;
  // The 4 asks for RGBA whatever the file holds, which the offset below relies on.
  uint8_t* png = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_TRUE(png);
  EXPECT_EQ(w, 270);
  EXPECT_EQ(h, 480);
  // The PNG's last row is the bottom of the screen: the green square.
  const uint8_t* p = &png[(static_cast<size_t>(h - 10) * w + 10) * 4];
  // Row 470 from the top is y = 9 from the bottom, well inside the square.
  EXPECT_GT(p[1], 200);
  EXPECT_LT(p[0], 40);
  stbi_image_free(png);
  std::filesystem::remove(path);
}

// A particle system marked OverInterface is drawn after the interface: its particle shows over
// a panel that covers another system's particle.
TEST_F(RenderGlTest, ParticlesOverTheInterfaceShowOverAPanelThatHidesTheOthers) {
  ASSERT_TRUE(window);
  BuildScene();
  std::vector<ParticleSystem*> systems;
  for (float x : {-0.8f, 0.8f}) {
    SceneObject& o = eng.GetScene().CreateObject("Puffs");
    o.SetPosition({x, 1.0f, 0.0f});
    auto& ps = o.AddComponent<ParticleSystem>();
    ps.look = ParticleSystem::Look::Puff;
    // Without speed or gravity the particle stays at its owner's position, which is where the
    // pixels are read.
    ps.Speed = {0.0f, 0.0f};
    ps.Gravity = glm::vec3(0.0f);
    ps.Size = {1.0f, 1.0f};
    ps.Lifetime = {0.1f, 0.1f};  // a frame old, the puff is at 83 % of its colour
    ps.Colours = {{1.0f, 1.0f, 0.0f, 1.0f}};
    systems.push_back(&ps);
  }
  systems[1]->OverInterface = true;
  // Each system gets a single particle by hand, without being played.
  for (ParticleSystem* ps : systems) ps->Emit(1);
  eng.RunFrame(1.0 / 60.0, {});
  // A green panel over the whole screen.
  const glm::vec4 green{0, 1, 0, 1};
  const OverlayVertex a{{0, 0}, {0, 0}, green}, b{{270, 0}, {1, 0}, green},
      c{{270, 480}, {1, 1}, green}, d{{0, 480}, {0, 1}, green};
  const OverlayVertex quad[6] = {a, b, c, a, c, d};
  Overlay::Draw(Overlay::kWhite, quad);
  window->Present();
  const Rgb under = Pixel(cam->WorldToScreenPoint(systems[0]->Owner().Position()));
  // Red tells the two apart: the puff is yellow and the panel has no red, while green is high in
  // both.
  EXPECT_LT(under.r, 40) << "the panel hides the scene's particle";
  EXPECT_GT(under.g, 200);
  const Rgb over = Pixel(cam->WorldToScreenPoint(systems[1]->Owner().Position()));
  EXPECT_GT(over.r, 170) << "the yellow puff over the green panel";
  EXPECT_GT(over.g, 200);
  EXPECT_LT(over.b, 40);
  const Rgb between = Pixel({135, 20});
  EXPECT_LT(between.r, 40) << "nothing else drawn over the panel";
}

TEST_F(RenderGlTest, AWhiteGateShowsOverAWhiteFloor) {
  ASSERT_TRUE(window);
  BuildScene();
  // The body stands at the origin and would otherwise get in the way of the gate.
  body->SetActive(false);
  SceneObject& gate = eng.GetScene().CreateObject("White");
  auto& r = gate.AddComponent<MeshRenderer>();
  r.SetMesh(GetMesh("GateFrame(2.6)"));
  // One material for each of the mesh's two submeshes, in order; the second is the glass.
  r.SetMaterials({LoadMaterial("Props"), LoadMaterial("GateWhite")});
  auto luma = [](Rgb c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; };
  const glm::vec2 through{135, 150};  // the floor beyond the gate, seen through its glass
  Frame();
  const Rgb with = Pixel(through);
  // Only the gate is switched off, so the same pixel now shows the bare floor.
  gate.SetActive(false);
  Frame();
  const Rgb without = Pixel(through);
  // The absolute value accepts glass that darkens the floor as well as glass that brightens it.
  EXPECT_GT(std::abs(luma(with) - luma(without)), 15.0f)
      << with.r << "," << with.g << "," << with.b << " over " << without.r << "," << without.g
      << "," << without.b;
}

TEST_F(RenderGlTest, EscapeQuitsAndAnUnwritableScreenshotSaysWhy) {
  ASSERT_TRUE(window);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_ESCAPE;
  // The key goes through SDL's own queue, so Pump meets it as it would a real key press.
  SDL_PushEvent(&e);
  InputFrame frame;
  bool quit = false;
  window->Pump(frame, quit);
  EXPECT_TRUE(quit);

  // A frame is drawn first so that there is a picture to save and the failure comes from writing
  // the file.
  BuildScene();
  Frame();
  LogCapture log;
  EXPECT_FALSE(window->SaveScreenshot("/nonexistent-folder/shot.png"));
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "screenshot /nonexistent-folder/shot.png: cannot "
                           "write the file: No such file or directory"));
}

}  // namespace
