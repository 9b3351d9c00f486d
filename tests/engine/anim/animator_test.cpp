// The animator: sampling, the state machine, playback speed and animation events.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/anim/skeleton.h"
#include "engine/assets/humanoid_rig.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "tests/support/test_support.h"

using engine::Animator;
using engine::SceneObject;
using nlohmann::json;
namespace anim = engine::anim;

namespace {

struct DeathListener : engine::Component {
  int died = 0;
  void AE_Died() { ++died; }
};

// Hears the same event and destroys another component of its object.
struct DeathKiller : engine::Component {
  engine::Ref<engine::Component> victim;
  void AE_Died() {
    if (victim) GetScene().Destroy(*victim);
    GetScene().Destroy(*this);
  }
};

}  // namespace

TS_REGISTER_TEST_COMPONENT(DeathListener) {
  type.Method("AE_Died", &DeathListener::AE_Died);
}

TS_REGISTER_TEST_COMPONENT(DeathKiller) {
  type.Method("AE_Died", &DeathKiller::AE_Died);
}

namespace {

// A small machine over a two-bone body: Idle <-> Run on "IsRun", Hit from any state on "HitFly".
const json kClips = json::parse(R"({"clips": {
  "Idle": {"length": 1.0, "loop": true, "smooth": false,
           "bones": {"Chest": {"rot": [[0, [0, 0, 0]], [0.5, [20, 0, 0]]]}}},
  "Run":  {"length": 0.5, "loop": true, "smooth": false, "root_velocity": [0, 0, 2],
           "bones": {"Hips": {"pos": [[0, [0, 0, 0]], [0.25, [0, 0.1, 0]]]},
                     "Chest": {"rot": [[0, [10, 0, 0]]]}},
           "events": [{"time": 0.1, "name": "AE_Step"}]},
  "Hit":  {"length": 1.0, "loop": false, "smooth": false,
           "bones": {"Chest": {"rot": [[0, [0, 0, 0]], [1.0, [-40, 0, 0]]]}},
           "events": [{"time": 0.8, "name": "AE_Died"}]},
  "Loop": {"length": 1.0, "loop": true, "events": [{"time": 0.0, "name": "AE_Died"}]}
}})");

const json kMachine = json::parse(R"({
  "parameters": {"IsRun": "bool", "HitFly": "trigger"},
  "default": "Idle",
  "states": {"Idle": {"clip": "Idle"}, "Run": {"clip": "Run"}, "Hit": {"clip": "Hit"},
             "Loop": {"clip": "Loop"}},
  "transitions": [
    {"from": "Idle", "to": "Run", "when": {"IsRun": true}, "fade": 0.1},
    {"from": "Run", "to": "Idle", "when": {"IsRun": false}, "fade": 0.1},
    {"from": "Any", "to": "Hit", "when": {"HitFly": true}, "fade": 0}
  ]})");

std::shared_ptr<const anim::Controller> Machine(const json& machine = kMachine) {
  anim::ClipSet clips;
  anim::ParseClips(kClips, "test.clips.json", clips);
  return anim::ParseController(machine, "test.controller.json", clips, "test");
}

class AnimatorTest : public testing_support::EngineTest {
 protected:
  AnimatorTest() : body(Make("Body")) {
    anim::BuildRigBones(body);
    listener = &body.AddComponent<DeathListener>();
    animator = &body.AddComponent<Animator>();
    animator->SetController(Machine());
  }
  SceneObject* Bone(const char* name) { return anim::FindDescendant(body, name); }
  SceneObject& body;
  DeathListener* listener;
  Animator* animator;
};

constexpr double kDt = 1.0 / 60.0;

bool Mentions(const engine::LogCapture& log, const std::string& part) {
  for (const auto& l : log.Lines())
    if (l.text.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(ClipTest, SamplesWrapClampAndEase) {
  anim::ClipSet clips;
  anim::ParseClips(json::parse(R"({"clips": {
    "L": {"length": 1.0, "loop": true, "smooth": false,
          "bones": {"B": {"pos": [[0.25, [1, 0, 0]], [0.75, [3, 0, 0]]]}}},
    "O": {"length": 1.0, "loop": false, "smooth": false,
          "bones": {"B": {"pos": [[0.25, [1, 0, 0]], [0.75, [3, 0, 0]]]}}},
    "S": {"length": 1.0, "loop": false, "smooth": true,
          "bones": {"B": {"pos": [[0.0, [0, 0, 0]], [1.0, [1, 0, 0]]]}}}}})"),
                   "t", clips);
  struct Case {
    const char* clip;
    double elapsed;
    float x;
  } cases[] = {
      {"L", 0.5, 2.0f},       // between keys
      {"L", 1.0, 2.0f},       // wraps: 0 lies half way from the last key back to the first
      {"L", 0.875, 2.5f},     // after the last key, heading back to the first
      {"L", 2.5, 2.0f},       // later passes
      {"O", 0.0, 1.0f},       // before the first key: held
      {"O", 5.0, 3.0f},       // past the end: held at the last key
      {"S", 0.25, 0.15625f},  // eased: slow near the keys
      {"S", 0.5, 0.5f},
  };
  for (const Case& c : cases) {
    const anim::Clip& clip = *clips.at(c.clip);
    const float t = clip.LocalTime(c.elapsed);
    EXPECT_NEAR(clip.SamplePosition(clip.tracks[0], t).x, c.x, 1e-4f) << c.clip << " " << c.elapsed;
  }
  // A track with position keys only has no rotation to read: sampling it gives the bind pose.
  const anim::Clip& l = *clips.at("L");
  EXPECT_EQ(l.SampleRotation(l.tracks[0], 0.5f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

TEST(ClipTest, BadDocumentsNameTheFileAndTheFault) {
  struct Case {
    const char* doc;
    const char* message;
  } cases[] = {
      {R"({"clip": {}})", "\"clips\" object"},
      {R"({"clips": {"A": {"loop": true}}})", "clip \"A\": \"length\""},
      {R"({"clips": {"A": {"length": 1, "bones": {"B": {"rot": [[2, [0, 0, 0]]]}}}}})",
       "outside the clip's length"},
      {R"({"clips": {"A": {"length": 1, "bones": {"B": {"rot": [[0.5, [0,0,0]], [0.2, [0,0,0]]]}}}}})",
       "ascend"},
      {R"({"clips": {"A": {"length": 1, "bones": {"B": {"rot": [[0, [0, 0]]]}}}}})", "[x, y, z]"},
      {R"({"clips": {"A": {"length": 1, "bones": {"B": {"spin": []}}}}})", "unknown key \"spin\""},
      {R"({"clips": {"A": {"length": 1, "events": [{"time": 3, "name": "E"}]}}})",
       "outside the clip"},
  };
  for (const Case& c : cases) {
    anim::ClipSet clips;
    try {
      anim::ParseClips(json::parse(c.doc), "bad.clips.json", clips);
      ADD_FAILURE() << "accepted " << c.doc;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("bad.clips.json"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ControllerTest, BadMachinesAreRefusedWithTheirFault) {
  struct Case {
    const char* patch;  // merged over the good machine
    const char* message;
  } cases[] = {
      {R"({"default": "Swim"})", "default state \"Swim\""},
      {R"({"states": {"Idle": {"clip": "Nope"}}})", "unknown clip \"Nope\""},
      {R"({"parameters": {"IsRun": "float"}})", "\"bool\" or \"trigger\""},
      {R"({"transitions": [{"from": "Idle", "to": "Fly", "when": {"IsRun": true}}]})",
       "unknown state \"Fly\""},
      {R"({"transitions": [{"from": "Idle", "to": "Run", "when": {"IsWalk": true}}]})",
       "unknown parameter \"IsWalk\""},
      {R"({"transitions": [{"from": "Idle", "to": "Run"}]})", "needs a \"when\""},
      {R"({"transitions": [{"from": "Idle", "to": "Hit", "when": {"HitFly": false}}]})",
       "only be tested for true"},
  };
  for (const Case& c : cases) {
    json m = kMachine;
    m.merge_patch(json::parse(c.patch));
    try {
      Machine(m);
      ADD_FAILURE() << "accepted " << c.patch;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("test.controller.json"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST_F(AnimatorTest, BoolSwitchesStatesWithACrossFade) {
  Frames(1);
  EXPECT_EQ(animator->CurrentState(), "Idle");
  animator->SetBool("IsRun", true);
  Frames(1);
  EXPECT_EQ(animator->CurrentState(), "Run");
  EXPECT_TRUE(animator->InTransition());
  Frames(10);  // the 0.1 s fade is over
  EXPECT_FALSE(animator->InTransition());
  // Run holds the chest at 10 degrees of pitch.
  EXPECT_NEAR(engine::QuatToEuler(Bone("Chest")->LocalRotation()).x, 10.0f, 0.01f);
  animator->SetBool("IsRun", false);
  Frames(1);
  EXPECT_EQ(animator->CurrentState(), "Idle");
  EXPECT_FALSE(animator->GetBool("IsRun"));
}

TEST_F(AnimatorTest, TriggerIsConsumedByTheTransitionItFires) {
  Frames(1);
  animator->SetTrigger("HitFly");
  EXPECT_TRUE(animator->IsTriggerSet("HitFly"));
  Frames(1);
  EXPECT_EQ(animator->CurrentState(), "Hit");
  EXPECT_FALSE(animator->IsTriggerSet("HitFly"));
  // An Any transition does not restart its own target: no re-entry, and the trigger stays
  // set (nothing consumed it) until reset.
  Frames(30);
  const float t = animator->StateTime();
  EXPECT_NEAR(t, 31.0 * kDt, 1e-4);
  animator->Play("Idle");
  Frames(1);
  EXPECT_EQ(animator->CurrentState(), "Idle");  // consumed once: nothing sends it back to Hit
}

TEST_F(AnimatorTest, UnknownParameterIsReportedOnceAndIgnored) {
  engine::LogCapture log;
  animator->SetBool("IsSwim", true);
  animator->SetBool("IsSwim", true);
  animator->SetTrigger("IsRun");  // a bool, not a trigger
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);
  EXPECT_TRUE(Mentions(log, "no bool parameter \"IsSwim\""));
  EXPECT_FALSE(animator->GetBool("IsRun"));
}

TEST_F(AnimatorTest, PlaybackSpeedAndTimeScaleScaleClipTime) {
  Frames(1);
  animator->SetSpeed(2.0f);
  EXPECT_FLOAT_EQ(animator->Speed(), 2.0f);
  Frames(30);
  EXPECT_NEAR(animator->StateTime(), (1 + 60) * kDt, 1e-4);
  // Slow motion slows the animator too.
  animator->Play("Idle");
  eng.GetClock().SetTimeScale(0.3f);
  Frames(30);
  EXPECT_NEAR(animator->StateTime(), 30 * kDt * 0.3 * 2.0, 1e-4);
  animator->SetSpeed(-1.0f);  // plays as standing still
  const float t = animator->StateTime();
  Frames(5);
  EXPECT_FLOAT_EQ(animator->StateTime(), t);
}

TEST_F(AnimatorTest, EventFiresOncePerPassAtItsTime) {
  animator->SetTrigger("HitFly");
  Frames(1);
  ASSERT_EQ(animator->CurrentState(), "Hit");
  Frames(46);  // 0.783 s into the clip: not yet
  EXPECT_EQ(listener->died, 0);
  Frames(2);  // crosses 0.8 s
  EXPECT_EQ(listener->died, 1);
  Frames(120);  // the clip ended and holds: the event does not repeat
  EXPECT_EQ(listener->died, 1);

  // A looping clip with its event at 0 fires at the start of every pass, including the first.
  animator->Play("Loop");
  Frames(1);
  EXPECT_EQ(listener->died, 2);
  Frames(59 + 60 + 1);  // two more pass starts (at 1 s and 2 s)
  EXPECT_EQ(listener->died, 4);
}

TEST_F(AnimatorTest, EventIsNotFiredWhenSkippedWhileDisabledOrJumpedPast) {
  animator->SetTrigger("HitFly");
  Frames(1);
  animator->SetEnabled(false);
  Frames(120);  // a disabled animator stands still: nothing is skipped, nothing fires
  EXPECT_EQ(listener->died, 0);
  EXPECT_NEAR(animator->StateTime(), kDt, 1e-5);
  // Jumping past the event time does not fire it either.
  animator->Play("Hit", 0.9f);
  animator->SetEnabled(true);
  Frames(30);
  EXPECT_EQ(listener->died, 0);
  // An inactive object's animator stands still too, and resumes where it was.
  animator->Play("Hit", 0.5f);
  body.SetActive(false);
  Frames(60);
  body.SetActive(true);
  EXPECT_EQ(listener->died, 0);
  Frames(17);  // 0.5 + 17/60 = 0.783
  EXPECT_EQ(listener->died, 0);
  Frames(2);
  EXPECT_EQ(listener->died, 1);
}

TEST_F(AnimatorTest, EventWithoutReceiverWarnsOnceAndAnimationGoesOn) {
  engine::LogCapture log;
  animator->SetBool("IsRun", true);
  Frames(90);  // three passes of the run cycle, each with an "AE_Step" no component handles
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
  EXPECT_TRUE(Mentions(log, "\"AE_Step\""));
}

TEST_F(AnimatorTest, PositionKeysOffsetTheBindPose) {
  animator->SetBool("IsRun", true);
  Frames(1);
  animator->Play("Run", 0.5f);  // 0.25 s: the hips at their highest, 0.1 above bind
  animator->Advance(0.0f);
  EXPECT_NEAR(Bone("Hips")->LocalPosition().y,
              engine::rig::kBones[engine::rig::Hips].local.y + 0.1f, 1e-5f);
  // A bone the clip does not key rests in its bind pose.
  EXPECT_NEAR(Bone("UpperLeg.L")->LocalPosition().x, -0.1f, 1e-6f);
}

TEST_F(AnimatorTest, RootMotionCarriesTheObjectAlongItsFacingAtPlaybackSpeed) {
  body.SetEulerAngles({0, 90, 0});  // facing +X
  animator->SetBool("IsRun", true);
  Frames(30);
  EXPECT_EQ(body.Position(), glm::vec3(0.0f));  // off unless asked for
  animator->ApplyRootMotion = true;
  animator->SetSpeed(1.5f);
  Frames(60);
  EXPECT_NEAR(body.Position().x, 2.0f * 1.5f, 1e-3f);  // 2 m/s of clip time, played at 1.5
  EXPECT_NEAR(body.Position().z, 0.0f, 1e-4f);
  // Back to idle (no root velocity): the travel fades out with the pose, then stops.
  animator->SetBool("IsRun", false);
  Frames(3);
  const float x = body.Position().x;
  EXPECT_GT(x, 3.0f);
  Frames(30);
  EXPECT_LT(body.Position().x - x, 0.2f);
  const float still = body.Position().x;
  Frames(10);
  EXPECT_FLOAT_EQ(body.Position().x, still);
}

TEST_F(AnimatorTest, BrokenControllerFileIsReportedWithItsPath) {
  engine::LogCapture log;
  auto& other = Make("Other").AddComponent<Animator>();
  other.ControllerName = "no_such_machine";
  Frames(2);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
  EXPECT_TRUE(Mentions(log, "no_such_machine.controller.json"));
  other.SetBool("IsRun", true);  // inert, no crash
}

TEST(AnimAssetsTest, EveryControllerLoadsAndAnimatesOnlyRigBones) {
  const std::string dir = std::string(TS_SOURCE_DIR) + "/assets";
  anim::AnimLibrary lib(dir);
  int count = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir + "/anim")) {
    const std::string file = f.path().filename().string();
    const std::string suffix = ".controller.json";
    if (file.size() <= suffix.size() || file.substr(file.size() - suffix.size()) != suffix)
      continue;
    ++count;
    const auto c = lib.GetController(file.substr(0, file.size() - suffix.size()));
    for (const std::string& b : c->bones)
      EXPECT_GE(anim::Skeleton::Humanoid().IndexOf(b), 0) << file << " animates " << b;
  }
  EXPECT_GT(count, 0);
}

// A receiver that destroys itself and a sibling: the walk skips none of the others.
TEST_F(AnimatorTest, EventReachesEveryReceiverWhenOneDestroysASibling) {
  auto& killer = body.AddComponent<DeathKiller>();
  auto& victim = body.AddComponent<DeathListener>();
  auto& last = body.AddComponent<DeathListener>();
  killer.victim = &victim;
  animator->Play("Loop");
  Frames(1);
  EXPECT_EQ(listener->died, 1);
  EXPECT_EQ(last.died, 1);
  Frames(60);
  EXPECT_EQ(listener->died, 2);
  EXPECT_EQ(last.died, 2);
}

// Binding: every bone the machine animates is the first object of its name below the animator
// in breadth-first order (what FindDescendant finds), whatever else hangs on the body; a bone
// that is not a rig bone rests where binding found it.
TEST_F(AnimatorTest, BonesBindAsTheFirstOfTheirNameBreadthFirst) {
  json bones = json::object();
  for (const auto& b : engine::rig::kBones)
    bones[std::string(b.name)] = {{"rot", {{0, {5, 0, 0}}}}};
  bones["Tail"] = {{"pos", {{0, {0, 0, 0}}, {1.0, {0, 0, 1}}}}};
  const json clips = {
      {"clips", {{"All", {{"length", 1.0}, {"loop", true}, {"smooth", false}, {"bones", bones}}}}}};
  anim::ClipSet set;
  anim::ParseClips(clips, "all.clips.json", set);
  const auto machine = anim::ParseController(json::parse(R"({"states": {"All": {"clip": "All"}}})"),
                                             "all.controller.json", set, "all");
  ASSERT_EQ(machine->bones.size(), engine::rig::kBoneCount + 1u);

  struct Layout {
    const char* name;
    void (*dress)(engine::Scene& scene, SceneObject& body);
  };
  const Layout layouts[] = {
      {"the rig alone", [](engine::Scene&, SceneObject&) {}},
      // Nearer the body than the rig's own Chest: the decoy is the bone.
      {"a shallower namesake",
       [](engine::Scene& scene, SceneObject& body) { scene.CreateObject("Chest", &body); }},
      // Deeper than the rig's own Hips: the rig's stays the bone.
      {"a deeper namesake",
       [](engine::Scene& scene, SceneObject& body) {
         scene.CreateObject("Hips", anim::FindDescendant(body, "Head"));
       }},
      // Names that share a bone's first, middle and last letters, or its length.
      {"near names",
       [](engine::Scene& scene, SceneObject& body) {
         scene.CreateObject("UpperArm.Lx", &body);
         scene.CreateObject("UpperLeg.X", &body);
         scene.CreateObject("", &body);
       }},
      {"a missing bone",
       [](engine::Scene&, SceneObject& body) {
         anim::FindDescendant(body, "LowerLeg.R")->SetName("Gone");
       }},
      {"many objects before the bones",
       [](engine::Scene& scene, SceneObject& body) {
         for (int i = 0; i < 60; ++i) scene.CreateObject("Prop" + std::to_string(i), &body);
       }},
      // The walk's list outgrows its room twice before it reaches the bones below the hips.
      {"more objects than the walk's room twice over",
       [](engine::Scene& scene, SceneObject& body) {
         SceneObject& first = scene.CreateObject("Prop", &body);
         for (int i = 0; i < 60; ++i) scene.CreateObject("Prop" + std::to_string(i), &body);
         for (int i = 0; i < 120; ++i) scene.CreateObject("Part" + std::to_string(i), &first);
       }},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    SceneObject& body = Make(std::string("Rig ") + l.name);
    anim::BuildRigBones(body);
    SceneObject& tail = Make("Tail", anim::FindDescendant(body, "Hips"));
    tail.SetLocalPosition({0, 0.1f, -0.3f});
    l.dress(scene(), body);
    auto& a = body.AddComponent<Animator>();
    a.SetController(machine);
    a.Play("All", 0.5f);
    a.Advance(0.0f);
    const auto bound = a.Bones();
    ASSERT_EQ(bound.size(), machine->bones.size());
    for (size_t i = 0; i < bound.size(); ++i)
      EXPECT_EQ(bound[i].Get(), anim::FindDescendant(body, machine->bones[i])) << machine->bones[i];
    EXPECT_NEAR(tail.LocalPosition().z, -0.3f + 0.5f, 1e-6f);
  }
}
