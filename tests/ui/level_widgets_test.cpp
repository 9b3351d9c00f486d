// The widgets that follow the level: the follower over the runner, re-attached on every level
// refresh, and the progress bar driven by the runner's way to the finish line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/assets/template.h"
#include "engine/core/scene.h"
#include "engine/platform/files.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "kit/follower.h"
#include "kit/follower_rt.h"
#include "kit/persistence.h"
#include "levelflow/level_controller.h"
#include "ui/cur_progress_bar.h"

namespace {

namespace fs = std::filesystem;

class LevelWidgetsTest : public ::testing::Test {
 protected:
  LevelWidgetsTest() {
    char tmpl[] = "/tmp/ts_widgets_XXXXXX";
    dir = mkdtemp(tmpl);
    fs::create_directories(dir + "/assets/levels");
    fs::create_directories(dir + "/assets/scenes");
    engine::Files::SetDataDir(dir + "/data");
    Qo_DataCenter::DataProcessor::Reset();
    Follower::ResetAll();
    engine::Log::SetConsole(false);
    // Level 1: a runner and a finish line 50 units ahead. Level 2: a finish line, no runner.
    Write("levels/LEVEL1.json", R"({"name": "L1", "children": [
        {"name": "Runner", "tag": "Player", "position": [0, 0, 10]},
        {"name": "Finish", "tag": "FinishLine", "position": [0, 0, 60]}]})");
    Write("levels/LEVEL2.json", R"({"name": "L2", "children": [
        {"name": "Finish", "tag": "FinishLine", "position": [0, 0, 60]}]})");
    Write("scenes/Main.json", R"({"name": "Main", "children": [
        {"name": "LC", "components": {"LevelController": {"CurrentLevelInScene": "../LevelRoot"}}},
        {"name": "LevelRoot"},
        {"name": "Cam", "tag": "MainCamera", "position": [0, 6, -6], "components": {"Camera": {}}},
        {"name": "Canvas", "components": {"RectTransform": {}, "Canvas": {}}, "children": [
          {"name": "Label", "components": {"RectTransform": {"Size": [80, 30]},
                                           "CUR_ProgressBar_FollowTarget": {}}},
          {"name": "ProgressBar", "components": {"RectTransform": {},
             "CUR_ProgressBar": {"MaskUIBar": "Fill"}, "LevelProgress": {}},
           "children": [{"name": "Fill", "components": {"RectTransform": {},
                          "Image": {"Filled": true, "FillAmount": 0}}}]}]}]})");
    engine::EngineConfig cfg;
    cfg.assets_dir = dir + "/assets";
    eng = std::make_unique<engine::Engine>(cfg);
    auto& lib = engine::TemplateLibrary::Of(*eng);
    main = lib.Instantiate(*lib.Find("Main"));
  }
  ~LevelWidgetsTest() override {
    eng.reset();
    Follower::ResetAll();
    Qo_DataCenter::DataProcessor::Reset();
    engine::Log::SetConsole(true);
    fs::remove_all(dir);
  }
  void Write(const std::string& rel, const std::string& text) {
    std::ofstream(dir + "/assets/" + rel) << text;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) eng->RunFrame(0.02, {});
  }
  engine::SceneObject* Find(const char* path) { return main->Find(path); }
  CUR_ProgressBar_FollowTarget* Label() {
    return Find("Canvas/Label")->GetComponent<CUR_ProgressBar_FollowTarget>();
  }
  std::string dir;
  std::unique_ptr<engine::Engine> eng;
  engine::SceneObject* main = nullptr;
};

TEST_F(LevelWidgetsTest, TheLabelFollowsTheRunnerOfEachLevel) {
  engine::LogCapture log;
  Frames(3);
  ASSERT_TRUE(Label()->CurrentFollower());
  const auto first = Label()->CurrentFollower();
  engine::SceneObject* runner = eng->GetScene().FindWithTag("Player");
  ASSERT_NE(runner, nullptr);
  auto* cam = engine::render::Camera::Main(*eng);
  auto* label = Find("Canvas/Label")->GetComponent<engine::ui::RectTransform>();
  const glm::vec3 seen = cam->WorldToScreenPoint(runner->Position());
  // Over the runner: the screen point's offset from the centre, in canvas units.
  const glm::vec2 screen(eng->GetInput().ScreenWidth(), eng->GetInput().ScreenHeight());
  const float scale = std::min(screen.x / 750.0f, screen.y / 1334.0f);
  EXPECT_NEAR(label->AnchoredPosition().x, (seen.x - screen.x / 2) / scale, 0.5f);
  EXPECT_NEAR(label->AnchoredPosition().y, (seen.y - screen.y / 2) / scale, 0.5f);

  // A reload replaces the follower: one live relation at a time, on the new runner.
  LevelController::Instance()->ReloadLevel();
  Frames(3);
  ASSERT_TRUE(Label()->CurrentFollower());
  EXPECT_NE(Label()->CurrentFollower(), first);
  EXPECT_EQ(first->CurrentStatus(), Follower::FollowerStatus::Killed);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);

  // A level without a runner: the old follower is gone and the widget says why it follows none.
  const auto second = Label()->CurrentFollower();
  LevelController::Instance()->NextLevel();
  Frames(3);
  EXPECT_FALSE(Label()->CurrentFollower());
  EXPECT_EQ(second->CurrentStatus(), Follower::FollowerStatus::Killed);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                           "CUR_ProgressBar_FollowTarget on \"Main/Canvas/Label\" follows "
                           "nothing: no active object is tagged \"Player\""));
}

TEST_F(LevelWidgetsTest, TheBarShowsTheWayToTheFinishAndStartsAgainOnEachLevel) {
  Frames(3);
  CUR_ProgressBar* bar = CUR_ProgressBar::Instance.Get();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->Owner().ActiveInHierarchy());  // shown by the level refresh
  auto* progress = bar->Owner().GetComponent<LevelProgress>();
  engine::SceneObject* runner = eng->GetScene().FindWithTag("Player");
  runner->SetPosition({0, 0, 35});  // half of the 50 units from its start to the finish
  Frames(60);
  EXPECT_FLOAT_EQ(progress->Progress(), 0.5f);
  EXPECT_FLOAT_EQ(bar->Value(), 0.5f);
  EXPECT_NEAR(bar->Bar()->FillAmount(), 0.5f, 0.011f);
  runner->SetPosition({0, 0, 200});  // past the line: full
  Frames(60);
  EXPECT_FLOAT_EQ(bar->Value(), 1.0f);
  EXPECT_FLOAT_EQ(bar->Bar()->FillAmount(), 1.0f);

  // Hidden, then a reload: shown again, back to the start.
  CUR_ProgressBar::_Hide();
  LevelController::Instance()->ReloadLevel();
  Frames(3);
  EXPECT_TRUE(bar->Owner().ActiveInHierarchy());
  Frames(120);
  EXPECT_FLOAT_EQ(bar->Value(), 0.0f);
  EXPECT_NEAR(bar->Bar()->FillAmount(), 0.0f, 1e-5f);

  // A level with no runner leaves the bar where it is.
  LevelController::Instance()->NextLevel();
  Frames(10);
  EXPECT_TRUE(bar->Owner().ActiveInHierarchy());
  EXPECT_FLOAT_EQ(bar->Value(), 0.0f);
}

}  // namespace
