// The shipped camera rig keeps the whole runner in the picture during the run: on every screen
// shape, with the runner on either border of the track at the back line (the nearest it comes),
// its box projects inside the screen; the camera follows sideways only as much as that needs.
#include <gtest/gtest.h>

#include <string>

#include "camera/camera_move.h"
#include "engine/assets/template.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "kit/update_driver.h"
#include "levelflow/game_manager.h"
#include "levelflow/public_data.h"
#include "tests/support/test_support.h"

namespace {

using engine::SceneObject;

class RunnerInView : public ::testing::Test {
 protected:
  RunnerInView() { engine::Log::SetConsole(false); }
  ~RunnerInView() override {
    GameManager::GameState = GameState::BeforeStart;
    CameraMove::Speed = 0.0f;
    engine::Log::SetConsole(true);
  }
};

TEST_F(RunnerInView, TheRunnersBoxStaysInsideThePictureAtBothBordersOnEveryShape) {
  struct Screen {
    int w, h;
  } const screens[] = {{1080, 1920}, {1080, 2340}, {1125, 2436}, {1080, 2520}, {1536, 2048}};
  for (const Screen& s : screens) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    UpdateDriver::drivers.clear();
    GameManager::GameState = GameState::BeforeStart;
    CameraMove::Speed = 0.0f;
    engine::EngineConfig cfg;
    cfg.assets_dir = std::string(TS_SOURCE_DIR) + "/assets";
    cfg.screen_width = s.w;
    cfg.screen_height = s.h;
    engine::Engine eng(cfg);
    PublicDATA& data = eng.GetScene().CreateObject("Tuning").AddComponent<PublicDATA>();
    data.LeftBoard = -2.4f;
    data.RightBoard = 2.4f;
    engine::TemplateLibrary& lib = engine::TemplateLibrary::Of(eng);
    const engine::Template* rig_template = lib.Find("CameraRig");
    ASSERT_NE(rig_template, nullptr);
    SceneObject* rig = lib.Instantiate(*rig_template);
    ASSERT_NE(rig, nullptr);
    SceneObject* cam = rig->Find("Main Camera");
    auto* camera = cam->GetComponent<engine::render::Camera>();
    SceneObject& runner = eng.GetScene().CreateObject("Runner");
    runner.SetTag("Player");
    eng.RunFrame(1.0 / 60.0, {});  // the field of view for the screen's shape is set
    GameManager::GameState = GameState::Normal;
    const float back_line = rig->Find("Main Camera/BackLine")->Position().z;
    for (float x : {-2.4f, 0.0f, 2.4f}) {
      SCOPED_TRACE(x);
      runner.SetPosition({x, 0.0f, back_line});
      eng.RunFrame(1.0 / 60.0, {});
      const float share = cam->GetComponent<CameraMove>()->SidewaysShare();
      EXPECT_NEAR(cam->Position().x, share * x, 1e-4) << "the camera takes on a share of x";
      EXPECT_LT(share, 0.5f) << "it follows only as much as it needs";
      float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
      for (float dx : {-1.0f, 1.0f})
        for (float dy : {0.0f, 1.0f})
          for (float dz : {-1.0f, 1.0f}) {
            const glm::vec3 p = camera->WorldToScreenPoint(
                {x + dx * CameraMove::kRunnerHalfWidth, dy * CameraMove::kRunnerHeight,
                 back_line + dz * CameraMove::kRunnerHalfWidth});
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            bottom = std::min(bottom, p.y);
            top = std::max(top, p.y);
          }
      EXPECT_GE(left, 0.0f);
      EXPECT_LE(right, static_cast<float>(s.w));
      EXPECT_GE(bottom, 0.0f);
      EXPECT_LE(top, static_cast<float>(s.h));
    }
  }
}

}  // namespace
