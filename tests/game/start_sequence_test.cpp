// One attempt from the level's placement to the run and its failure, on a small stage: the start
// button, the opening shot, the run's speeds, the retry button, Fail(), and the level caption.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "actors/move_no_head_back.h"
#include "camera/camera_move.h"
#include "engine/anim/animator.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/assets/template.h"
#include "engine/core/scene.h"
#include "engine/platform/files.h"
#include "engine/platform/log.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "kit/persistence.h"
#include "kit/qo_input.h"
#include "kit/update_driver.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "levelflow/level_controller.h"
#include "levelflow/public_data.h"
#include "ui/re_game_btn.h"
#include "ui/state_ui_panel_controller.h"
#include "ui/tap_to_start.h"

namespace {

namespace fs = std::filesystem;
using engine::SceneObject;

// A level: a runner (with its ragdoll object), the camera rig and the start girl.
constexpr const char* kLevel = R"({ "name": "L", "children": [
  { "name": "Runner", "components": { "Move_NoHeadBack": { "ActorPM": "Ragdoll",
        "BackLine": "../Rig/Cam/BackLine", "Animator": "Body" } },
    "children": [ { "name": "Body", "components": { "Animator": { "Controller": "runner" } } },
                  { "name": "Ragdoll", "components": { "ActiveRagdoll": {} } } ] },
  { "name": "Rig", "children": [ { "name": "Cam", "position": [0, 6, -6],
      "components": { "CameraMove": { "GO_SBPos": "../../SB", "LookAtSB": "../../Girl" } },
      "children": [ { "name": "BackLine", "position": [0, 0, 0] } ] } ] },
  { "name": "Girl", "position": [-4, 0, 12], "components": { "StartGirl": {} } },
  { "name": "SB", "position": [-2, 1, 8] } ] })";

// Paths in the component data are relative to the object that carries them: "../../LevelRoot"
// climbs from LevelController past Managers to Main, then down to LevelRoot. BaseSpeed 5 is the
// number the speed checks of the run rest on.
constexpr const char* kMain = R"({ "name": "Main", "children": [
  { "name": "Managers", "children": [
    { "name": "GameManager", "components": { "GameManager": {} } },
    { "name": "Panels", "components": { "StateUIPanelController": {} } },
    { "name": "PublicDATA", "components": { "PublicDATA": { "LeftBoard": -2, "RightBoard": 2,
        "BaseSpeed": 5, "MaxAnimatorSpeed": 1.5, "MaxMoveSpeed": 10, "MinFXSpeed": 40,
        "MoveRadio": 1 } } },
    { "name": "LevelController", "components": { "LevelController": {
        "CurrentLevelInScene": "../../LevelRoot" } } },
    { "name": "QoInput", "components": { "QoInput": {} } } ] },
  { "name": "LevelRoot" },
  { "name": "Canvas", "components": { "RectTransform": {}, "Canvas": {} }, "children": [
    { "name": "TapToStart", "components": { "RectTransform": {}, "Button": {},
        "TapToStart": { "button": "" } } },
    { "name": "ReGameBTN", "components": { "RectTransform": {}, "Button": {}, "ReGameBTN": {} } },
    { "name": "LevelNumberCUR", "components": { "RectTransform": {},
        "Text": { "Text": "Level 1" }, "LevelNumberCUR": { "isAutoCall": true } } } ] } ] })";

// Each test gets its own engine over a temporary folder, with the static game state put back both
// before and after, so the tests do not depend on the order they run in.
class StartSequence : public ::testing::Test {
 protected:
  StartSequence() {
    // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/ts_start_XXXXXX";
    dir = mkdtemp(tmpl);
    // Creates assets as well as levels, so the copy below finds its parent folder. Without
    // options, fs::copy takes the files directly in anim and leaves out subfolders.
    fs::create_directories(dir + "/assets/levels");
    fs::copy(fs::path(TS_SOURCE_DIR) / "assets/anim", dir + "/assets/anim");
    // Both levels have the same content; only their numbers differ. Each temporary stream closes
    // at the end of its statement, so the files are complete before the engine starts.
    for (int n : {1, 2})
      std::ofstream(dir + "/assets/levels/LEVEL" + std::to_string(n) + ".json") << kLevel;
    std::ofstream(dir + "/main.json") << kMain;
    // The data folder is redirected before anything below can load or save a record, which keeps
    // saved progress from leaking between tests.
    engine::Files::SetDataDir(dir + "/data");
    Qo_DataCenter::DataProcessor::Reset();
    QoInput::ResetAll();
    // The driver list, game state and camera speed are statics that outlast an engine, so they are
    // cleared before the new scene is built.
    UpdateDriver::drivers.clear();
    GameManager::GameState = GameState::BeforeStart;
    CameraMove::Speed = 0.0f;
    engine::Log::SetConsole(false);
    engine::EngineConfig cfg;
    cfg.assets_dir = dir + "/assets";
    eng = std::make_unique<engine::Engine>(cfg);
    engine::TemplateLibrary& lib = engine::TemplateLibrary::Of(*eng);
    lib.Instantiate(*lib.LoadFile(dir + "/main.json"));
    EXPECT_TRUE(lib.LastProblems().empty());
  }
  ~StartSequence() override {
    // The engine goes first, while its folder still exists; left to the member's own destruction
    // it would outlive remove_all. The resets follow, so nothing written during teardown stays
    // behind.
    eng.reset();
    Qo_DataCenter::DataProcessor::Reset();
    QoInput::ResetAll();
    GameManager::GameState = GameState::BeforeStart;
    CameraMove::Speed = 0.0f;
    engine::Log::SetConsole(true);
    fs::remove_all(dir);
  }
  // Steps of 1/60 s without input: 60 frames make one real second, and 200 make about 3.3 s.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) eng->RunFrame(1.0 / 60.0, {});
  }
  // Also finds hidden widgets, which the ActiveSelf checks need. The name must exist under the
  // canvas, since the result is dereferenced.
  SceneObject& Widget(const char* name) {
    return *eng->GetScene().FindFirstActive<engine::ui::Canvas>()->Owner().Find(name);
  }
  // Looked up anew on every call, because a reload replaces the runner and a kept pointer would go
  // stale.
  Move_NoHeadBack* Runner() { return eng->GetScene().FindFirstActive<Move_NoHeadBack>(); }

  std::string dir;
  std::unique_ptr<engine::Engine> eng;
};

TEST_F(StartSequence, FromThePlacedLevelThroughTheOpeningShotToTheRun) {
  Frames(1);
  EXPECT_EQ(GameManager::GameState, GameState::BeforeStart);
  EXPECT_FALSE(QoInput::CanInput());
  EXPECT_TRUE(Widget("TapToStart").ActiveSelf());
  EXPECT_FALSE(Widget("ReGameBTN").ActiveSelf());

  EXPECT_FALSE(Runner()->Anim->GetBool("IsRun"));
  // Click() is called directly, so the test needs no pointer input or layout.
  Widget("TapToStart").GetComponent<engine::ui::Button>()->Click();
  // The run begins about 2.7 s of game time after the tap; until then nothing is on.
  int frames = 0;
  // The cap of 400 frames (about 6.7 s) ends the loop if the run never begins; the time check
  // below then fails instead of the test hanging.
  while (GameManager::GameState == GameState::BeforeStart && frames < 400) {
    EXPECT_FALSE(QoInput::CanInput());
    Frames(1);
    ++frames;
  }
  // 2.7 s is 162 frames, and the tolerance allows about three frames either way.
  EXPECT_NEAR(frames / 60.0, 2.7, 0.05);
  Move_NoHeadBack* runner = Runner();
  // The runner takes BaseSpeed as it is, and the camera 1.2 times that: 5 and 6.
  EXPECT_EQ(runner->Speed(), 5.0f);
  EXPECT_EQ(CameraMove::Speed, 5.0f * 1.2f);
  EXPECT_TRUE(QoInput::CanInput());
  EXPECT_EQ(runner->Status(), ActorStatus::Run);
  EXPECT_TRUE(runner->Anim->GetBool("IsRun"));
  EXPECT_FALSE(runner->ActorPM->Owner().ActiveSelf());
  EXPECT_TRUE(Widget("ReGameBTN").ActiveSelf());
  EXPECT_FALSE(Widget("TapToStart").ActiveSelf());

  // Fail twice: one fail panel, the retry button hidden, input off, the state stays.
  StateUIPanelController* panels = eng->GetScene().FindFirstActive<StateUIPanelController>();
  ASSERT_NE(panels, nullptr);
  GameManager::Instance()->Fail();
  EXPECT_TRUE(panels->IsInvoking("OnFail"));
  // Clearing the pending call makes the second Fail() visible: had it scheduled the panel again,
  // IsInvoking would be true once more.
  panels->CancelInvoke("OnFail");
  GameManager::Instance()->Fail();
  EXPECT_FALSE(panels->IsInvoking("OnFail"));
  EXPECT_EQ(GameManager::GameState, GameState::Fail);
  EXPECT_FALSE(Widget("ReGameBTN").ActiveSelf());
  EXPECT_FALSE(QoInput::CanInput());
}

TEST_F(StartSequence, TheRetryButtonReloadsAndTheCaptionCountsOnlyNextLevels) {
  Frames(1);
  Widget("TapToStart").GetComponent<engine::ui::Button>()->Click();
  // Long enough to pass the 2.7 s opening; the retry button is only shown once the run has begun,
  // hence the ASSERT on the state.
  Frames(200);
  ASSERT_EQ(GameManager::GameState, GameState::Normal);
  Widget("ReGameBTN").GetComponent<engine::ui::Button>()->Click();
  Frames(3);
  EXPECT_EQ(GameManager::GameState, GameState::BeforeStart);
  EXPECT_FALSE(QoInput::CanInput());
  EXPECT_TRUE(Widget("TapToStart").ActiveSelf());
  EXPECT_FALSE(Widget("ReGameBTN").ActiveSelf());
  // kLevel gives the Runner no position, so a newly placed one stands at the origin.
  EXPECT_EQ(Runner()->Owner().Position(), glm::vec3(0.0f));  // a fresh runner
  EXPECT_EQ(LevelController::Instance()->CurrentLevelNum, 1);

  auto caption = [this] {
    return Widget("LevelNumberCUR").GetComponent<engine::ui::Text>()->GetText();
  };
  EXPECT_EQ(caption(), "Level 1");
  // Three steps go past the wrap: the level number runs 2, 1, 2 while the caption runs 2, 3, 4.
  // Ending on different numbers shows that the caption keeps its own count.
  for (int i = 0; i < 3; ++i) {
    LevelController::Instance()->NextLevel();
    Frames(3);
  }
  EXPECT_EQ(caption(), "Level 4");  // whatever level stands (1, 2, 1, 2)
  EXPECT_EQ(LevelController::Instance()->CurrentLevelNum, 2);
  // Reloading here, where caption and level number differ, would expose a caption that counts
  // reloads (5) or falls back to the level number (2).
  LevelController::Instance()->ReloadLevel();
  Frames(3);
  EXPECT_EQ(caption(), "Level 4");
  EXPECT_TRUE(Widget("TapToStart").ActiveSelf());
}

}  // namespace
