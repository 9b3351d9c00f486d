// The view chosen by the screen's shape, the B key, the camera-facing pulse and the blur pass.
#include <gtest/gtest.h>

#include "camera/camera_ctl.h"
#include "camera/device_info.h"
#include "camera/look_at_camera.h"
#include "camera/radia_blur.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "tests/support/test_support.h"

namespace {

using engine::render::Camera;

// Checks how the screen's shape picks a device class and a field of view, and how the label pulse
// and the blur run frame by frame. Classify is tested alone on sizes at and around its bounds; the
// ViewTest cases put a component on an object, step frames through the engine and read back the
// field of view, the scale or the camera's post material. The screen size has to be set before
// CameraCtl's first frame, since the view is chosen then and kept.
TEST(DeviceClasses, RatiosFallIntoTheirClassesWithStrictSinglePrecisionBounds) {
  struct Case {
    int w, h;
    DeviceInfo::DeviceType t;
  };
  const Case cases[] = {
      {1080, 1920, DeviceInfo::Normal},         // 1.778
      {1536, 2048, DeviceInfo::iPad},           // 1.333
      {1080, 2160, DeviceInfo::AndroidNarrow},  // 2.0
      {1125, 2436, DeviceInfo::iPhoneX},        // 2.165
      {1080, 2400, DeviceInfo::SuperNarrow},    // 2.222
      {1000, 1800, DeviceInfo::Normal},         // exactly 1.8: no class takes it
      {1000, 2100, DeviceInfo::Normal},         // exactly 2.1
      {1000, 2200, DeviceInfo::Normal},         // exactly 2.2
      {1000, 1801, DeviceInfo::AndroidNarrow},  // just above 1.8
      {1000, 1300, DeviceInfo::Normal},         // 1.3 is not an iPad
      {1000, 1399, DeviceInfo::iPad},
      {1000, 1400, DeviceInfo::Normal},  // 1.4 to 1.7: between classes
      {1000, 1700, DeviceInfo::Normal},
      {1000, 1701, DeviceInfo::Normal},  // the Normal band itself
      {1920, 1080, DeviceInfo::Normal},  // landscape
      {1000, 1000, DeviceInfo::Normal},  // square
      {1000, 9000, DeviceInfo::SuperNarrow},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceInfo::Classify(c.w, c.h), c.t) << c.w << "x" << c.h;
  EXPECT_FALSE(DeviceInfo::IsEditor());
}

class ViewTest : public testing_support::EngineTest {
 protected:
  Camera& MakeCamera(float fov = 60.0f) {
    Camera& cam = Make("Camera").AddComponent<Camera>();
    cam.SetFieldOfView(fov);
    return cam;
  }
};

TEST_F(ViewTest, CameraCtlSetsTheFieldOfViewOnceAndLogsTheClass) {
  struct Case {
    int w, h;
    const char* log;  // "" for none
    float fov;
  };
  // The named classes change the field of view and log their name; the Normal shape and the
  // landscape one do neither and keep the camera's own 55.
  const Case cases[] = {{1536, 2048, "iPad", 63},    {1080, 2160, "AndroidNarrow", 70},
                        {1125, 2436, "iPhoneX", 70}, {1080, 2400, "SuperNarrow", 68},
                        {1080, 1920, "", 55},        {1920, 1080, "", 55}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    // A new capture for each case, so the line count below starts from zero.
    engine::LogCapture log;
    eng.GetInput().SetScreenSize(c.w, c.h);
    // 55 is none of the values the classes set, so finding it afterwards shows that the camera was
    // left alone.
    Camera& cam = MakeCamera(55);
    cam.Owner().AddComponent<CameraCtl>();
    Frames(1);
    EXPECT_FLOAT_EQ(cam.FieldOfView(), c.fov);
    ASSERT_EQ(log.Lines().size(), *c.log ? 1u : 0u);
    if (*c.log) {
      EXPECT_TRUE(log.Contains(engine::LogLevel::Info, c.log));
    }
    // Chosen once: a later change of shape is not followed.
    eng.GetInput().SetScreenSize(1536, 2048);
    Frames(2);
    EXPECT_FLOAT_EQ(cam.FieldOfView(), c.fov);
    // The camera and its CameraCtl go before the next case adds its own, so two never run side by
    // side.
    scene().Destroy(cam.Owner());
  }
}

TEST_F(ViewTest, TheBKeySetsSixtyEight) {
  // This shape gives 63, so the 68 further down can only come from the key.
  eng.GetInput().SetScreenSize(1536, 2048);
  Camera& cam = MakeCamera();
  cam.Owner().AddComponent<CameraCtl>();
  Frames(3);
  EXPECT_FLOAT_EQ(cam.FieldOfView(), 63.0f);
  engine::InputFrame b;
  b.keys_down = {"B"};
  Frames(1, 1.0 / 60.0, b);
  EXPECT_FLOAT_EQ(cam.FieldOfView(), 68.0f);
  // A value that neither the shape nor the key would give: if the key still acted in the next
  // frames, 68 would come back.
  cam.SetFieldOfView(40);
  Frames(2);  // only the frame the key goes down
  EXPECT_FLOAT_EQ(cam.FieldOfView(), 40.0f);
}

TEST_F(ViewTest, CameraCtlWithoutACameraSaysSoAndLeavesTheKeyInert) {
  engine::LogCapture log;
  Make("Rig").AddComponent<CameraCtl>();
  engine::InputFrame b;
  b.keys_down = {"B"};
  Frames(2, 1.0 / 60.0, b);
  // One error over two frames that both carry the key: the missing camera is reported once, and
  // the key adds no error of its own.
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}

TEST_F(ViewTest, LabelsFaceTheCameraAndPulseBetweenTheirScaleAndOnePointThree) {
  Camera& cam = MakeCamera();
  cam.Owner().SetPosition({0, 0, -10});
  cam.Owner().SetTag("MainCamera");
  engine::SceneObject& label = Make("Label");
  label.SetPosition({5, 0, 0});
  label.AddComponent<LookAtCamera>();
  Frames(1);
  // From the label at x = 5 to the camera at z = -10; a dot product of 1 between unit vectors
  // means the label's forward axis points straight along it.
  const glm::vec3 to_cam = glm::normalize(glm::vec3(-5, 0, -10));
  EXPECT_NEAR(glm::dot(label.Forward(), to_cam), 1.0f, 1e-4f);

  // Out-quad to 1.3 in 0.6 s, then back: 36 frames up, 36 down, again and again.
  float top = 0, bottom = 2;
  // One pulse is 72 frames, so 144 frames cover two of them and show that it repeats.
  for (int f = 0; f < 36 * 4; ++f) {
    Frames(1);
    top = std::max(top, label.LocalScale().x);
    // Counted only once the first peak at about frame 36 is past, so the low point is one the
    // pulse came back to and not the scale it started from.
    if (f > 40) bottom = std::min(bottom, label.LocalScale().x);
    EXPECT_FLOAT_EQ(label.LocalScale().x, label.LocalScale().z);
  }
  EXPECT_NEAR(top, 1.3f, 1e-3f);
  EXPECT_NEAR(bottom, 1.0f, 0.01f);
  // Halfway up, out-quad is at three quarters of the way.
  scene().Destroy(label);
  engine::SceneObject& l2 = Make("Label2");
  l2.AddComponent<LookAtCamera>();
  // 18 frames are 0.3 s, half of the 0.6 s rise. Out-quad gives 1 - (1 - 0.5)^2 = 0.75, so the
  // scale is 1 + 0.3 * 0.75 = 1.225.
  Frames(18);
  EXPECT_NEAR(l2.LocalScale().x, 1.0f + 0.3f * 0.75f, 0.01f);
  // Destroyed mid-pulse: the tween goes with it, nothing is logged.
  engine::LogCapture log;
  scene().Destroy(l2);
  Frames(3);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ViewTest, TheBlurPassCarriesItsFourParametersOrCopies) {
  Camera& cam = MakeCamera();
  RadiaBlur& blur = cam.Owner().AddComponent<RadiaBlur>();
  // The material is looked at only after a frame has run, as the component hands it to the camera
  // while frames run.
  Frames(1);
  ASSERT_TRUE(blur.RadiaBlurMaterial);
  ASSERT_EQ(cam.post_material, blur.RadiaBlurMaterial);
  EXPECT_EQ(cam.post_material->Shader(), "RadialBlur");
  const auto& f = cam.post_material->Floats();
  ASSERT_EQ(f.size(), 4u);
  // The parameters are compared by position as well as by name, so adding, dropping or reordering
  // one fails here.
  const char* order[] = {"_Level", "_CenterX", "_CenterY", "_BufferRadius"};
  const float values[] = {10, 0.5f, 0.5f, 0.5f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f[i].first, order[i]);
    EXPECT_FLOAT_EQ(f[i].second, values[i]);
  }
  blur.CenterX = 0.25f;  // read every frame
  Frames(1);
  EXPECT_FLOAT_EQ(cam.post_material->GetFloat("_CenterX"), 0.25f);
  blur.RadiaBlurMaterial = nullptr;  // no material: the picture is copied unchanged
  Frames(1);
  EXPECT_EQ(cam.post_material, nullptr);
  // The camera gets a material again first; otherwise its pass would already be empty before the
  // component is switched off.
  blur.RadiaBlurMaterial = engine::render::MakeMaterial("RadialBlur");
  Frames(1);
  blur.SetEnabled(false);
  // No frame runs in between: disabling must itself take the material off the camera.
  EXPECT_EQ(cam.post_material, nullptr);
}

TEST_F(ViewTest, ABurstRisesAndSettlesBackToTheRestingLevel) {
  Camera& cam = MakeCamera();
  RadiaBlur& blur = cam.Owner().AddComponent<RadiaBlur>();
  blur.Level = 0;
  blur.Burst(30, 0.2f);
  float peak = 0;
  // 12 frames make the 0.2 s of the rise, so the last of them should reach the burst's 30.
  for (int i = 0; i < 12; ++i) {
    Frames(1);
    peak = std::max(peak, blur.Level);
  }
  EXPECT_NEAR(peak, 30.0f, 0.5f);
  // The level is near 30 at this moment. Were that taken as the resting level, the blur would
  // settle at 30 and the check for 0 would fail.
  blur.Burst(30, 0.2f);  // again mid-way: starts from the rest, ends at the rest
  Frames(30);
  EXPECT_FLOAT_EQ(blur.Level, 0.0f);
  EXPECT_FLOAT_EQ(cam.post_material->GetFloat("_Level"), 0.0f);
  blur.TweenLevel(12, 0.5f);
  // 0.5 s is 30 frames; the one extra frame covers rounding in the summed frame times. Unlike a
  // burst, TweenLevel stays at the level it reaches.
  Frames(31);
  EXPECT_FLOAT_EQ(blur.Level, 12.0f);
}

TEST_F(ViewTest, TheRunsEndKicksTheBlurOnDeathAndFinishOnly) {
  Camera& cam = MakeCamera();
  RadiaBlur& blur = cam.Owner().AddComponent<RadiaBlur>();
  cam.Owner().AddComponent<RadiaBlurBurst>();
  blur.Level = 0;
  // A running game comes first, to show that the component gives no kick before the run has ended.
  GameManager::GameState = GameState::Normal;
  Frames(2);
  EXPECT_FLOAT_EQ(blur.Level, 0.0f);
  for (GameState s : {GameState::Fail, GameState::SavingGirl}) {
    GameManager::GameState = s;
    // Six frames are 0.1 s, enough for the level to be well on its way up but not yet settled.
    Frames(6);
    EXPECT_GT(blur.Level, 5.0f);
    Frames(40);
    EXPECT_FLOAT_EQ(blur.Level, 0.0f);  // settled, and no second kick while the state holds
    // Back to Normal so that the next state is entered afresh; this change must not kick the blur
    // either.
    GameManager::GameState = GameState::Normal;
    Frames(2);
    EXPECT_FLOAT_EQ(blur.Level, 0.0f);
  }
  // The state is static and outlives the fixture, so it is put back for the tests that follow in
  // the same process.
  GameManager::GameState = GameState::BeforeStart;
}

}  // namespace
