// A rendered crowd on the track: members cheering in idle, one knocked flying mid hit-fly and one
// ragdoll lying on the track. Writes the picture (TS_ANIM_SHOT, or anim_crowd_shot.png in the
// temporary folder) and checks that each featured character is drawn where it stands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/anim/animator.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/anim/skeleton.h"
#include "engine/app/app.h"
#include "engine/core/engine.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"
#include "engine/render/humanoid.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/procedural.h"
#include "engine/render/render_system.h"
#include "engine/render/window.h"

using namespace engine;

namespace {

constexpr int kW = 540, kH = 960;

struct Member {
  SceneObject* root;
  SceneObject* body;
  Animator* animator;
  ActiveRagdoll* ragdoll;
};

// Root / Body (animator, bones, skinned mesh) + Root / PM (ragdoll, off while standing).
Member MakeMember(Scene& s, glm::vec3 at, float yaw, const char* colour) {
  Member m;
  m.root = &s.CreateObject("NPC");
  m.root->SetPosition(at);
  m.root->SetEulerAngles({0, yaw, 0});
  m.body = &s.CreateObject("Body", m.root);
  render::BuildHumanoid(*m.body, render::LoadMaterial(colour));
  m.animator = &m.body->AddComponent<Animator>();
  m.animator->ControllerName = "crowd";
  auto& pm = s.CreateObject("PM", m.root);
  m.ragdoll = &pm.AddComponent<ActiveRagdoll>();
  pm.SetActive(false);
  return m;
}

// Mean colour difference of a square around a pixel between two frames.
double Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, glm::vec2 at) {
  double sum = 0.0;
  int n = 0;
  for (int y = static_cast<int>(at.y) - 6; y <= static_cast<int>(at.y) + 6; ++y)
    for (int x = static_cast<int>(at.x) - 6; x <= static_cast<int>(at.x) + 6; ++x) {
      if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
      const size_t i = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
      for (int c = 0; c < 3; ++c) sum += std::abs(int(a[i + c]) - int(b[i + c]));
      ++n;
    }
  return n ? sum / (3.0 * n) : 0.0;
}

}  // namespace

// A windowed engine through SDL's offscreen driver, with a camera, the sun and a stretch of
// track: the stage both pictures share.
class CrowdShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Log::SetConsole(false);
    EngineConfig cfg;
    cfg.headless = false;
    cfg.screen_width = kW;
    cfg.screen_height = kH;
    eng = std::make_unique<Engine>(cfg);
    AppOptions opt;
    opt.screen_width = kW;
    opt.screen_height = kH;
    opt.screen_given = true;
    window = render::MakeWindow(*eng, opt);
  }
  void TearDown() override {
    window.reset();
    eng.reset();
    Log::SetConsole(true);
  }
  void Stage(glm::vec3 camera, glm::vec3 look_at) {
    Scene& s = eng->GetScene();
    auto& cam_obj = s.CreateObject("Main Camera");
    cam_obj.SetTag("MainCamera");
    cam_obj.AddComponent<render::Camera>().SetFieldOfView(60.0f);
    cam_obj.SetPosition(camera);
    cam_obj.FaceTowards(look_at);
    auto& sun = s.CreateObject("Sun");
    sun.SetEulerAngles({50.0f, -30.0f, 0.0f});
    sun.AddComponent<render::DirectionalLight>();
    auto& track = s.CreateObject("Track");
    track.SetPosition({0, 0, -10});
    auto& mr = track.AddComponent<render::MeshRenderer>();
    mr.SetMesh(render::GetMesh("Track(60,16)"));
    mr.SetMaterials({render::LoadMaterial("Props"), render::LoadMaterial("Props")});
  }
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      InputFrame in;
      bool quit = false;
      window->Pump(in, quit);
      eng->RunFrame(1.0 / 60.0, in);
      window->Present();
    }
  }
  std::unique_ptr<Engine> eng;
  std::unique_ptr<AppWindow> window;
};

TEST_F(CrowdShotTest, IdleCrowdHitFlyAndRagdollAreDrawn) {
  if (!window) GTEST_SKIP() << "no GL context here";
  Stage({0, 4.2f, -5.0f}, {0, 0.6f, 5.0f});
  Engine& e = *eng;
  Scene& s = e.GetScene();
  auto& floor = s.CreateObject("Floor");
  floor.SetPosition({0, -0.5f, 0});
  floor.AddComponent<BoxCollider>().SetSize({16, 1, 80});

  // The crowd: three rows facing the runner's camera, idling out of step.
  const char* colours[] = {"Yellow", "White", "Red", "Blue"};
  std::vector<Member> crowd;
  for (int i = 0; i < 12; ++i) {
    const float x = (static_cast<float>(i % 4) - 1.5f) * 1.3f + ((i / 4) % 2) * 0.5f;
    const float z = 5.5f + static_cast<float>(i / 4) * 1.4f;
    crowd.push_back(
        MakeMember(s, {x, 0, z}, 180.0f + static_cast<float>(i * 23 % 30) - 15.0f, colours[i % 4]));
    crowd.back().animator->Play("Idle", static_cast<float>(i) * 0.13f);
  }
  // The one that is knocked flying, and the one that already lies on the track.
  Member flyer = MakeMember(s, {-2.2f, 0, 3.4f}, 200.0f, "Red");
  Member dead = MakeMember(s, {1.4f, 0, 2.2f}, 150.0f, "Blue");

  Frame(5);
  dead.ragdoll->Owner().SetActive(true);
  dead.ragdoll->SetState(RagdollState::Dead);
  Frame(2);
  dead.ragdoll->Chest()->AddForce({0, 1500, 4500});  // knocked back onto the track
  Frame(80);
  flyer.animator->SetTrigger("HitFly");
  // Mid flight: up and back along a short arc while the hit animation plays.
  for (int i = 0; i < 36; ++i) {
    const float t = static_cast<float>(i) / 60.0f;
    flyer.root->SetPosition({-2.2f - 0.8f * t, 2.8f * t - 3.0f * t * t, 3.4f + 2.0f * t});
    Frame(1);
  }
  EXPECT_EQ(flyer.animator->CurrentState(), "HitFly");
  EXPECT_LT(dead.ragdoll->Core()->Owner().Position().y, 0.5f);  // lying down

  auto& rs = render::RenderSystem::Of(e);
  std::vector<uint8_t> with, without;
  int w = 0, h = 0;
  ASSERT_TRUE(rs.ReadPixels(with, w, h));
  ASSERT_EQ(w, kW);
  const char* env = std::getenv("TS_ANIM_SHOT");
  const std::string path =
      env ? env : (std::filesystem::temp_directory_path() / "anim_crowd_shot.png").string();
  EXPECT_TRUE(window->SaveScreenshot(path));
  std::printf("crowd shot: %s\n", path.c_str());

  // Where the featured characters stand on screen, then the same view without them.
  auto* cam = render::Camera::Main(e);
  const glm::vec2 at_flyer(
      cam->WorldToScreenPoint(anim::FindDescendant(*flyer.body, "Chest")->Position()));
  const glm::vec2 at_dead(
      cam->WorldToScreenPoint(anim::FindDescendant(*dead.body, "Spine")->Position()));
  const glm::vec2 at_idle(
      cam->WorldToScreenPoint(anim::FindDescendant(*crowd[1].body, "Chest")->Position()));
  for (Member* m : {&flyer, &dead, &crowd[1]}) m->root->SetActive(false);
  e.GetClock().SetTimeScale(0.0f);
  Frame(1);
  ASSERT_TRUE(rs.ReadPixels(without, w, h));
  EXPECT_GT(Difference(with, without, at_flyer), 12.0) << "the flying member is not drawn";
  EXPECT_GT(Difference(with, without, at_dead), 12.0) << "the ragdoll is not drawn";
  EXPECT_GT(Difference(with, without, at_idle), 12.0) << "the idle member is not drawn";
}

// Every clip of the game in one picture (TS_ANIM_LINEUP, or anim_lineup.png in the temporary
// folder), front row: idle, run, rescue pose, crowd walk; back row: girl idle, wave, fall and
// hit-fly. Each character must be drawn.
TEST_F(CrowdShotTest, EveryClipInALineup) {
  if (!window) GTEST_SKIP() << "no GL context here";
  Stage({0, 3.0f, -8.5f}, {0, 0.9f, 1.3f});
  Engine& e = *eng;
  Scene& s = e.GetScene();

  struct Pose {
    const char* controller;
    const char* state;
    float at;  // normalized time
    const char* colour;
    const char* hold;  // the bool that keeps the state playing, if any
  } poses[] = {
      {"runner", "Idle", 0.3f, "Red", nullptr},     {"runner", "Run", 0.1f, "Red", "IsRun"},
      {"runner", "SavePose", 1.0f, "Red", nullptr}, {"crowd", "Walk", 0.2f, "Yellow", "IsRun"},
      {"girl", "Idle", 0.4f, "White", nullptr},     {"girl", "Wave", 0.2f, "White", "IsWave"},
      {"girl", "Fall", 0.3f, "White", nullptr},     {"crowd", "HitFly", 0.45f, "Blue", nullptr},
  };
  std::vector<SceneObject*> chests;
  for (size_t i = 0; i < std::size(poses); ++i) {
    auto& o = s.CreateObject(poses[i].state);
    o.SetPosition({(static_cast<float>(i % 4) - 1.5f) * 1.4f, 0, i < 4 ? 0.0f : 2.6f});
    o.SetEulerAngles({0, 235.0f, 0});  // three-quarter view, strides and reaches show
    render::BuildHumanoid(o, render::LoadMaterial(poses[i].colour));
    auto& a = o.AddComponent<Animator>();
    a.ControllerName = poses[i].controller;
    if (poses[i].hold) a.SetBool(poses[i].hold, true);
    a.Play(poses[i].state, poses[i].at);
    a.SetSpeed(0.0f);  // held at that moment
    chests.push_back(anim::FindDescendant(o, "Chest"));
  }
  Frame();
  Frame();
  auto& rs = render::RenderSystem::Of(e);
  std::vector<uint8_t> with, without;
  int w = 0, h = 0;
  ASSERT_TRUE(rs.ReadPixels(with, w, h));
  const char* env = std::getenv("TS_ANIM_LINEUP");
  const std::string path =
      env ? env : (std::filesystem::temp_directory_path() / "anim_lineup.png").string();
  EXPECT_TRUE(window->SaveScreenshot(path));
  std::vector<glm::vec2> at;
  auto* cam = render::Camera::Main(e);
  for (SceneObject* c : chests) at.emplace_back(cam->WorldToScreenPoint(c->Position()));
  for (SceneObject* c : chests) c->Parent()->Parent()->Parent()->SetActive(false);  // the roots
  Frame();
  ASSERT_TRUE(rs.ReadPixels(without, w, h));
  for (size_t i = 0; i < at.size(); ++i)
    EXPECT_GT(Difference(with, without, at[i]), 12.0) << poses[i].state << " is not drawn";
}
