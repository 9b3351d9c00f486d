// The camera's death shot: the eased rise toward the point above the ragdoll, facing it for 5 s
// of game time (stretched by the slow motion), and a rig that goes with its level meanwhile.
#include <gtest/gtest.h>

#include <glm/gtx/norm.hpp>

#include "camera/camera_move.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "kit/follower.h"
#include "kit/update_driver.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "tests/support/test_support.h"

namespace {

using engine::SceneObject;

class DeathShot : public testing_support::EngineTest {
 protected:
  DeathShot() {
    UpdateDriver::drivers.clear();
    GameManager::GameState = GameState::Fail;
    rig = &Make("Rig");
    cam = &Make("Cam", rig);
    cam->SetPosition({0, 6, -6});
    move = &cam->AddComponent<CameraMove>();
    target = &Make("Chest");
    target->SetPosition({0, 1, 4});
    move->ActorDieTarget = engine::Ref<SceneObject>(target);
  }
  ~DeathShot() override {
    GameManager::GameState = GameState::BeforeStart;
    eng.GetClock().SetTimeScale(1.0f);
  }
  // The camera looks along its forward axis at the target.
  bool Faces() const {
    return glm::dot(cam->Forward(), glm::normalize(target->Position() - cam->Position())) > 0.9999f;
  }

  SceneObject* rig = nullptr;
  SceneObject* cam = nullptr;
  SceneObject* target = nullptr;
  CameraMove* move = nullptr;
};

TEST_F(DeathShot, RisesTowardThePointAboveTheTargetBy0Point5PercentAFrame) {
  move->DeadFollowActor();
  Frames(1);
  const glm::vec3 goal(0, 11, 3.7f);
  const glm::vec3 start(0, 6, -6);
  EXPECT_NEAR(cam->Position().y, start.y + (goal.y - start.y) * 0.005f, 1e-4);
  EXPECT_NEAR(cam->Position().z, start.z + (goal.z - start.z) * 0.005f, 1e-4);
  EXPECT_TRUE(Faces());
  // Counted in frames, not time: a frame of 1 s closes the same share.
  const glm::vec3 p = cam->Position();
  Frames(1, 1.0);
  EXPECT_NEAR(cam->Position().y, p.y + (goal.y - p.y) * 0.005f, 1e-4);
}

// 5 s of game time at 0.3: about 16.7 s of real time facing, then the camera keeps its turn and
// still closes in.
TEST_F(DeathShot, FacesTheTargetFor5SecondsOfGameTimeThenOnlyApproaches) {
  eng.GetClock().SetTimeScale(0.3f);
  move->DeadFollowActor();
  Frames(16 * 10, 0.1);
  target->SetPosition({3, 1, 6});
  Frames(1, 0.1);
  EXPECT_TRUE(Faces()) << "still within the 5 s";
  Frames(10, 0.1);  // 17.1 s: 5.13 s of game time
  const glm::vec3 forward = cam->Forward();
  const float y = cam->Position().y;
  target->SetPosition({-3, 1, 8});
  Frames(5, 0.1);
  EXPECT_FALSE(Faces());
  EXPECT_NEAR(glm::distance(cam->Forward(), forward), 0.0f, 1e-5);
  EXPECT_GT(cam->Position().y, y);
}

// The rig goes (a level replaced during the death): its follower is paused and killed, the
// countdown leaves, nothing touches the dead rig.
TEST_F(DeathShot, ARigThatGoesTakesItsFollowerAndCountdownAlong) {
  move->DeadFollowActor();
  Frames(3);
  std::weak_ptr<Follower_v3> f = move->DeathFollower();
  ASSERT_FALSE(f.expired());
  scene().Destroy(*rig);
  Frames(400);
  EXPECT_TRUE(f.expired() || f.lock()->CurrentStatus() == Follower::FollowerStatus::Killed);
  EXPECT_TRUE(UpdateDriver::drivers.empty());
}

// Switching the camera off pauses and kills the follower; the target going first is survived.
TEST_F(DeathShot, DisablingTheRigKillsTheFollowerAndALostTargetIsSurvived) {
  move->DeadFollowActor();
  Frames(2);
  auto f = move->DeathFollower();
  move->SetEnabled(false);
  EXPECT_EQ(f->CurrentStatus(), Follower::FollowerStatus::Killed);
  const glm::vec3 p = cam->Position();
  Frames(3);
  EXPECT_EQ(cam->Position(), p);

  move->SetEnabled(true);
  move->DeadFollowActor();
  Frames(2);
  scene().Destroy(*target);
  Frames(400);
  EXPECT_EQ(move->DeathFollower()->CurrentStatus(), Follower::FollowerStatus::Killed);
}

}  // namespace
