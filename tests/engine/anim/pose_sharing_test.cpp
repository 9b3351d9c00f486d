// Crowd members showing the same pose share one sampling of it in the animation pass; every
// member must still show exactly the pose it would show animated on its own.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/anim/skeleton.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "tests/support/test_support.h"

using engine::Animator;
using engine::SceneObject;
using nlohmann::json;
namespace anim = engine::anim;

namespace {

// On the walk's step event, knocks another member into its hit state: a change to a member
// made inside the pass, after members in step with it may already have been posed.
struct Knocker : engine::Component {
  engine::Ref<Animator> target;
  void AE_Step() {
    if (target) target->Play("Hit", 0.25f);
  }
};

}  // namespace

TS_REGISTER_TEST_COMPONENT(Knocker) {
  type.Method("AE_Step", &Knocker::AE_Step);
}

namespace {

const json kClips = json::parse(R"({"clips": {
  "Idle": {"length": 1.0, "loop": true,
           "bones": {"Chest": {"rot": [[0, [0, 0, 0]], [0.5, [20, 5, 0]]]},
                     "Hips": {"pos": [[0, [0, 0, 0]], [0.5, [0, -0.05, 0]]]}}},
  "Walk": {"length": 0.8, "loop": true, "smooth": false,
           "bones": {"UpperLeg.L": {"rot": [[0, [-40, 0, 0]], [0.4, [35, 0, 0]]]},
                     "Hips": {"pos": [[0, [0, 0.02, 0]], [0.2, [0, -0.03, 0]]]},
                     "Chest": {"rot": [[0, [8, 0, 0]]]}},
           "events": [{"time": 0.1, "name": "AE_Step"}]},
  "Hit":  {"length": 1.0, "loop": false,
           "bones": {"Chest": {"rot": [[0, [0, 0, 0]], [1.0, [-40, 0, 10]]]}}},
  "Wave": {"length": 1.0, "loop": true,
           "bones": {"UpperArm.R": {"rot": [[0, [0, 0, 60]], [0.5, [0, 0, 120]]]}}}
}})");

// Idle <-> Walk on "IsRun" with 0.2 s fades, Hit from any state on "HitFly".
const char* kMachine = R"({
  "parameters": {"IsRun": "bool", "HitFly": "trigger"},
  "default": "Idle",
  "states": {"Idle": {"clip": "Idle"}, "Walk": {"clip": "Walk"}, "Hit": {"clip": "Hit"}},
  "transitions": [
    {"from": "Any", "to": "Hit", "when": {"HitFly": true}, "fade": 0.1},
    {"from": "Idle", "to": "Walk", "when": {"IsRun": true}, "fade": 0.2},
    {"from": "Walk", "to": "Idle", "when": {"IsRun": false}, "fade": 0.2}]})";

// The same clips in another machine, which animates one more bone: other states, and the bones
// in other slots (a machine's bones come in the order of its states' names).
const char* kOtherMachine = R"({
  "parameters": {"IsRun": "bool", "HitFly": "trigger"},
  "default": "Walk",
  "states": {"Dance": {"clip": "Wave"}, "Walk": {"clip": "Walk"}, "Hit": {"clip": "Hit"}},
  "transitions": [{"from": "Any", "to": "Hit", "when": {"HitFly": true}, "fade": 0.1}]})";

// Both machines take their clips from one set, as controllers naming the same clip file do.
const anim::ClipSet& Clips() {
  static const anim::ClipSet clips = [] {
    anim::ClipSet c;
    anim::ParseClips(kClips, "crowd.clips.json", c);
    return c;
  }();
  return clips;
}

std::shared_ptr<const anim::Controller> Machine(const char* doc, const char* name) {
  return anim::ParseController(json::parse(doc), "crowd.controller.json", Clips(), name);
}

constexpr float kDt = 1.0f / 60.0f;

// A script run on a member and on its twin alike before each pass: (frame, member index).
using Script = std::function<void(Animator&, int frame, int i)>;

struct SharingCase {
  const char* name;
  Script script;
  int probe_frame;  // the pass whose poses made are counted
  int poses_made;   // -1: not counted
};

class PoseSharingTest : public testing_support::EngineTest {
 protected:
  // n members animated by the animation system, and for each a twin advanced on its own
  // (outside the pass, so it shares nothing) through the same script, in an engine of its own.
  static void Run(const SharingCase& c, int n = 4, int frames = 40) {
    engine::Engine eng;
    auto machine = Machine(kMachine, "crowd");
    auto other = Machine(kOtherMachine, "other");
    std::vector<Animator*> members, twins;
    for (int k = 0; k < 2 * n; ++k) {
      SceneObject& body = eng.GetScene().CreateObject("Body" + std::to_string(k));
      anim::BuildRigBones(body);
      auto& knocker = body.AddComponent<Knocker>();
      auto& a = body.AddComponent<Animator>();
      // The last member of each group plays the other machine over the same clips.
      a.SetController(k % n == n - 1 ? other : machine);
      (k < n ? members : twins).push_back(&a);
      (void)knocker;
    }
    for (Animator* t : twins) t->SetEnabled(false);  // advanced by hand below
    // Member 0 knocks member 1 on its step event (the script decides whether 0 walks).
    members[0]->Owner().GetComponent<Knocker>()->target = engine::Ref<Animator>(members[1]);
    twins[0]->Owner().GetComponent<Knocker>()->target = engine::Ref<Animator>(twins[1]);

    auto& system = eng.GetSystem<engine::AnimationSystem>();
    for (int f = 0; f < frames; ++f) {
      for (int i = 0; i < n; ++i) {
        c.script(*members[static_cast<size_t>(i)], f, i);
        c.script(*twins[static_cast<size_t>(i)], f, i);
      }
      const uint64_t made = system.Poses().Samplings();
      system.Animate(kDt);
      if (f == c.probe_frame && c.poses_made >= 0) {
        EXPECT_EQ(system.Poses().Samplings() - made, static_cast<uint64_t>(c.poses_made))
            << c.name << ": poses made in pass " << f;
      }
      for (Animator* t : twins) t->Advance(kDt);
      for (int i = 0; i < n; ++i) {
        const auto& mb = members[static_cast<size_t>(i)]->Bones();
        const auto& tb = twins[static_cast<size_t>(i)]->Bones();
        ASSERT_EQ(mb.size(), tb.size());
        for (size_t b = 0; b < mb.size(); ++b) {
          ASSERT_TRUE(mb[b] && tb[b]);
          ASSERT_TRUE(mb[b]->LocalPosition() == tb[b]->LocalPosition() &&
                      mb[b]->LocalRotation() == tb[b]->LocalRotation())
              << c.name << ": member " << i << ", bone " << mb[b]->Name() << ", frame " << f;
        }
      }
    }
  }
};

TEST_F(PoseSharingTest, SharedAndUnsharedMembersShowTheirOwnPoses) {
  const SharingCase cases[] = {
      // All idle together: one sampling for the three members of one machine, one for the
      // member of the other machine (same clip, other states and slots).
      {"in step", [](Animator&, int, int) {}, 10, 2},
      {"same clip, different times",
       [](Animator& a, int f, int i) {
         if (f == 0 && i < 3) a.Play("Idle", 0.1f * static_cast<float>(i));
       },
       10, 4},
      {"different speeds",
       [](Animator& a, int f, int i) {
         if (f == 0) a.SetSpeed(1.0f + 0.25f * static_cast<float>(i));
       },
       10, 4},
      // Three start walking in the same frame: during the fade, the faded pose is made once
      // for all three.
      {"same cross-fade",
       [](Animator& a, int f, int) {
         if (f == 2) a.SetBool("IsRun", true);
       },
       5, 2},
      // Idle at different times, then walking from the same frame: the same walk, weights and
      // times, faded from different poses.
      {"same cross-fade from different poses",
       [](Animator& a, int f, int i) {
         if (f == 0) a.Play("Idle", 0.2f * static_cast<float>(i));
         if (f == 2) a.SetBool("IsRun", true);
       },
       5, 4},
      {"cross-fades begun in different frames",
       [](Animator& a, int f, int i) {
         if (f == 2 + i) a.SetBool("IsRun", true);
       },
       -1, -1},
      // Walking back to idle before the walk's fade is over: a fade from a fade.
      {"interrupted cross-fade",
       [](Animator& a, int f, int) {
         if (f == 2) a.SetBool("IsRun", true);
         if (f == 6) a.SetBool("IsRun", false);
       },
       -1, -1},
      // Everyone walks in step; member 0's step event knocks member 1 into another state in
      // the middle of the pass, after member 0 and before member 1 is posed.
      {"state changed mid-pass",
       [](Animator& a, int f, int) {
         if (f == 0) {
           a.SetBool("IsRun", true);
           a.Play("Walk", 0.0f);
         }
       },
       -1, -1},
      // Hit in the same frame, one from its walk and one from its idle at the same clip time.
      {"same hit from different states",
       [](Animator& a, int f, int i) {
         if (f == 0 && i == 0) {
           a.SetBool("IsRun", true);
           a.Play("Walk", 0.0f);
         }
         if (f == 0 && i == 1) a.Play("Idle", 0.0f);
         if (f == 4) a.SetTrigger("HitFly");
       },
       -1, -1},
      {"hit by a trigger while the others stand",
       [](Animator& a, int f, int i) {
         if (f == 8 && i == 2) a.SetTrigger("HitFly");
       },
       10, 3},
  };
  for (const SharingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c);
  }
}

// The mid-pass knock really happened, and member 1 left its group's pose for it.
TEST_F(PoseSharingTest, AMemberKnockedInsideThePassIsPosedInItsNewState) {
  auto machine = Machine(kMachine, "crowd");
  std::vector<Animator*> crowd;
  for (int k = 0; k < 3; ++k) {
    SceneObject& body = Make("Body" + std::to_string(k));
    anim::BuildRigBones(body);
    body.AddComponent<Knocker>();
    crowd.push_back(&body.AddComponent<Animator>());
    crowd.back()->SetController(machine);
    crowd.back()->SetBool("IsRun", true);
    crowd.back()->Play("Walk", 0.0f);
  }
  crowd[0]->Owner().GetComponent<Knocker>()->target = engine::Ref<Animator>(crowd[1]);
  auto& system = eng.GetSystem<engine::AnimationSystem>();
  for (int f = 0; f < 7; ++f) system.Animate(kDt);  // the step event falls at 0.1 s
  EXPECT_EQ(crowd[1]->CurrentState(), "Hit");
  EXPECT_EQ(crowd[2]->CurrentState(), "Walk");
  SceneObject* c1 = anim::FindDescendant(crowd[1]->Owner(), "Chest");
  SceneObject* c2 = anim::FindDescendant(crowd[2]->Owner(), "Chest");
  EXPECT_GT(glm::distance(engine::QuatToEuler(c1->LocalRotation()),
                          engine::QuatToEuler(c2->LocalRotation())),
            1.0f);
}

}  // namespace
