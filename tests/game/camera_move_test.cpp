// The camera rig: the opening shot and its timing, a level without a start girl, a rig that goes
// with its level during the shot, the drift of the run and the facing latch of the rescue.
#include "camera/camera_move.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "actors/start_girl.h"
#include "engine/assets/template.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "kit/update_driver.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "tests/support/test_support.h"

namespace {

using engine::SceneObject;

// A stage: the rig's camera 10 back and 5 up, the start girl ahead on the left with the two
// points of the opening shot, and someone to face in the rescue.
constexpr const char* kStage = R"({ "name": "Stage", "children": [
  { "name": "Rig", "children": [ { "name": "Cam", "position": [0, 5, -10], "rotation": [20, 0, 0],
      "components": { "CameraMove": { "GO_SBPos": "../../SBPos", "LookAtSB": "../../Girl",
                                      "ActorLiveTransfrom": "../../Hero",
                                      "EndPos": "../../WinCam" } } } ] },
  { "name": "Girl", "position": [-4, 0, 10], "components": { "StartGirl": {} } },
  { "name": "SBPos", "position": [-2, 1, 6] },
  { "name": "Hero", "position": [3, 0, 30] },
  { "name": "WinCam", "position": [6, 3, 34] } ] })";

class CameraMoveTest : public testing_support::EngineTest {
 protected:
  CameraMoveTest() {
    UpdateDriver::drivers.clear();
    GameManager::GameState = GameState::BeforeStart;
    CameraMove::Speed = 0.0f;
  }
  ~CameraMoveTest() override {
    GameManager::GameState = GameState::BeforeStart;
    CameraMove::Speed = 0.0f;
  }
  void Build(bool with_girl = true) {
    const std::string path = testing_support::TempPath("camera_stage.json");
    std::ofstream(path) << kStage;
    engine::TemplateLibrary& lib = engine::TemplateLibrary::Of(eng);
    stage = lib.Instantiate(*lib.LoadFile(path));
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(lib.LastProblems().empty());
    cam = stage->Find("Rig/Cam");
    girl = stage->Find("Girl");
    if (!with_girl) scene().Destroy(*girl->GetComponent<StartGirl>());
    move = cam->GetComponent<CameraMove>();
  }
  // Frames of 1/8 s until `done` or `limit` frames; the number of frames run.
  template <typename F>
  int FramesUntil(F done, int limit) {
    for (int i = 1; i <= limit; ++i) {
      Frames(1, 0.125);
      if (done()) return i;
    }
    return -1;
  }

  SceneObject* stage = nullptr;
  SceneObject* cam = nullptr;
  SceneObject* girl = nullptr;
  CameraMove* move = nullptr;
};

TEST_F(CameraMoveTest, TheOpeningShotVisitsTheGirlAndCallsBackWhenTheTurnHomeArrives) {
  Build();
  const glm::vec3 init = cam->Position();
  EXPECT_EQ(move->GetInitPos(), init);
  int calls = 0;
  move->CheckSB([&calls] { ++calls; });
  // 0.7 s out (done in the 6th frame of 1/8 s), facing the girl on the way.
  EXPECT_EQ(FramesUntil([&] { return cam->Position() == glm::vec3(-2, 1, 6); }, 10), 6);
  const glm::vec3 to_girl = glm::normalize(girl->Position() - cam->Position());
  EXPECT_GT(glm::dot(cam->Forward(), to_girl), 0.9999f);
  const float girl_y = girl->Position().y;
  // The 1.5 s wait counts from the next frame and ends in the first frame that finds it below
  // zero before its decrement: the 14th (1.5 - 13 x 0.125 < 0); the girl is switched off as the
  // flight home starts.
  EXPECT_EQ(FramesUntil([&] { return !girl->ActiveSelf(); }, 20), 14);
  EXPECT_LT(girl->Position().y, girl_y - 2.0f);  // she was sinking meanwhile
  EXPECT_EQ(calls, 0);
  // 0.5 s home (four tween steps of 1/8 s, the first in the frame of the break): the callback
  // comes with the rotation, once, at the recorded pose.
  EXPECT_EQ(FramesUntil([&] { return calls > 0; }, 10), 3);
  EXPECT_NEAR(glm::distance(cam->Position(), init), 0.0f, 1e-4);
  EXPECT_GT(std::abs(glm::dot(cam->Rotation(), move->GetInitQuaternion())), 0.99999f);
  Frames(20, 0.125);
  EXPECT_EQ(calls, 1);
}

TEST_F(CameraMoveTest, WithoutAStartGirlTheShotIsReportedAndStillEnds) {
  Build(false);
  engine::LogCapture log;
  bool ended = false;
  move->CheckSB([&ended] { ended = true; });
  EXPECT_GT(FramesUntil([&] { return ended; }, 40), 0);
  ASSERT_EQ(log.Count(engine::LogLevel::Error), 1u);
  EXPECT_NE(log.Lines()[0].text.find("StartGirl is null!!!"), std::string::npos);
  move->CheckSB({});  // an empty callback is skipped
  Frames(40, 0.125);
}

TEST_F(CameraMoveTest, ARigDestroyedDuringTheShotCallsNothingBack) {
  for (int at : {3, 10}) {  // in the flight out, in the wait
    Build();
    bool called = false;
    move->CheckSB([&called] { called = true; });
    Frames(at, 0.125);
    scene().Destroy(*stage);
    Frames(40, 0.125);
    EXPECT_FALSE(called) << at;
  }
}

TEST_F(CameraMoveTest, DriftsOnlyInTheRunAndFacesTheHeroFromTheRescueOn) {
  Build();
  const glm::vec3 start = cam->Position();
  GameManager::GameState = GameState::Normal;
  Frames(4, 0.125);
  EXPECT_EQ(cam->Position(), start);  // Speed is still 0
  CameraMove::Speed = 6.0f;
  for (GameState s : {GameState::BeforeStart, GameState::Fail, GameState::Win}) {
    GameManager::GameState = s;
    Frames(2, 0.125);
    EXPECT_EQ(cam->Position(), start) << GameStateName(s);
  }
  GameManager::GameState = GameState::Normal;
  Frames(8, 0.125);
  EXPECT_NEAR(cam->Position().z, start.z + 12.0f, 1e-4);  // 2 x Speed units a second
  EXPECT_FALSE(move->IsLookActor());

  const glm::quat running = cam->Rotation();
  GameManager::GameState = GameState::SavingGirl;
  Frames(1, 0.125);
  EXPECT_TRUE(move->IsLookActor());
  GameManager::GameState = GameState::Win;
  SceneObject* hero = stage->Find("Hero");
  hero->SetPosition({-6, 0, 40});
  Frames(1, 0.125);
  EXPECT_GT(glm::dot(cam->Forward(), glm::normalize(hero->Position() - cam->Position())), 0.9999f);
  EXPECT_LT(std::abs(glm::dot(cam->Rotation(), running)), 0.9999f);
}

// The finish shot: 0.3 s after the call the camera flies to EndPos (5 s, out-quad), facing the
// hero all the way because the rescue has begun.
TEST_F(CameraMoveTest, TheFinishShotSetsOffAfterAThirdOfASecondAndArrivesFiveSecondsLater) {
  Build();
  const glm::vec3 start = cam->Position();
  const glm::vec3 goal = stage->Find("WinCam")->Position();
  GameManager::GameState = GameState::SavingGirl;
  move->GoWinEndPos();
  stage->Find("WinCam")->SetPosition({-20, 9, 0});  // read when the flight sets off
  Frames(14, 0.02);                                 // 0.28 s
  EXPECT_EQ(cam->Position(), start);
  stage->Find("WinCam")->SetPosition(goal);
  Frames(2, 0.02);  // 0.32 s
  EXPECT_NE(cam->Position(), start);
  // Out-quad: 2.5 s into the flight (2.8 s) it is three quarters of the way (a frame's flight
  // at that point is 0.4 m).
  Frames(124, 0.02);
  EXPECT_NEAR(glm::distance(cam->Position(), start + (goal - start) * 0.75f), 0.0f, 0.4f);
  Frames(100, 0.02);  // 4.8 s: 4.5 s into the flight, 1 % of the way still to go
  EXPECT_NEAR(glm::distance(cam->Position(), goal), 0.01f * glm::distance(start, goal), 0.1f);
  Frames(26, 0.02);  // 5.32 s
  EXPECT_NEAR(glm::distance(cam->Position(), goal), 0.0f, 1e-4);
  SceneObject* hero = stage->Find("Hero");
  EXPECT_GT(glm::dot(cam->Forward(), glm::normalize(hero->Position() - cam->Position())), 0.9999f);
}

}  // namespace
