// The runner's contacts and its death: gates and their names, crowd bodies of its own colour and
// of another, collapsed members' cores, the solid contacts that kill, and the death flight's
// timing (normal speed for 0.1 s, then slow motion and one push into the chest).
#include <gtest/gtest.h>

#include <iostream>
#include <optional>

#include "actors/actor_trigger.h"
#include "actors/move_no_head_back.h"
#include "actors/prop_collider.h"
#include "actors/qo_audio_manager.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/audio/audio.h"
#include "engine/physics/contact.h"
#include "levelflow/public_data.h"
#include "tests/actors/crowd_fixture.h"
#include "tests/support/set_field.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::SceneObject;

class RunnerContacts : public crowd_testing::CrowdStage {
 protected:
  RunnerContacts() {
    colour = &Colours(NpcType::Red, NpcType::Blue);
    trigger = &Runner().AddComponent<ActorTrigger>();
    move = &Runner().AddComponent<Move_NoHeadBack>();
    Frames(1);  // the runner takes its start colour
  }
  ~RunnerContacts() override { engine::audio::device::Close(); }

  // A trigger collider on an object named `name`, tagged `tag`.
  engine::Collider& Piece(const std::string& name, const std::string& tag,
                          const glm::vec3& at = {0, 0, 0}) {
    SceneObject& o = Make(name);
    o.SetTag(tag);
    o.SetPosition(at);
    auto& box = o.AddComponent<engine::BoxCollider>();
    box.SetTrigger(true);
    return box;
  }
  // The sound cues on one source, as the main scene has them.
  engine::audio::AudioSource& Audio() {
    SceneObject& o = Make("AudioManager");
    auto& source = o.AddComponent<engine::audio::AudioSource>();
    auto& m = o.AddComponent<Qo_AudioManager>();
    testing_support::SetField(m, "Qo_AudioManager", "HumanHit", "HumanHit");
    return source;
  }

  Actor* colour = nullptr;
  ActorTrigger* trigger = nullptr;
  Move_NoHeadBack* move = nullptr;
};

TEST_F(RunnerContacts, AGateGivesTheColourNamedAfterItsFirstEightCharacters) {
  struct Case {
    const char* name;
    std::optional<NpcType> gives;  // none: one error, the colour unchanged
  };
  const Case cases[] = {
      {"ColGate_Blue", NpcType::Blue}, {"Gate1234Yellow", NpcType::Yellow},
      {"ColGate_Red", NpcType::Red},   {"ColGate_None", NpcType::None},
      {"Blue", std::nullopt},          {"ColGate", std::nullopt},
      {"ColGate_", std::nullopt},      {"ColGate_blue", std::nullopt},
      {"ColGate_Blue ", std::nullopt}, {"ColGate_Green", std::nullopt},
  };
  for (const Case& c : cases) {
    colour->Type = NpcType::White;
    LogCapture log;
    trigger->TriggerEntered(Piece(c.name, "EFDoor"));
    if (c.gives) {
      EXPECT_EQ(colour->Type, *c.gives) << c.name;
      EXPECT_EQ(log.Count(LogLevel::Error), 0u) << c.name;
    } else {
      EXPECT_EQ(colour->Type, NpcType::White) << c.name;
      EXPECT_EQ(log.Count(LogLevel::Error), 1u) << c.name;
      EXPECT_NE(log.Lines().at(0).text.find(std::string("\"") + c.name + "\""), std::string::npos)
          << log.Lines().at(0).text;
    }
  }
  // Outside the run gates do nothing, a broken one included.
  for (GameState s :
       {GameState::BeforeStart, GameState::SavingGirl, GameState::Win, GameState::Fail}) {
    GameManager::GameState = s;
    LogCapture log;
    trigger->TriggerEntered(Piece("ColGate_Blue", "EFDoor"));
    trigger->TriggerEntered(Piece("Blue", "EFDoor"));
    EXPECT_EQ(colour->Type, NpcType::White) << GameStateName(s);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << GameStateName(s);
  }
}

// A member of the runner's colour is knocked over with the runner's HitSpeed, one of another
// colour is not; the hit sound plays for both and in any state.
TEST_F(RunnerContacts, CrowdBodiesOfTheRunnersColourAreKnockedAndEveryOnePlaysTheHit) {
  engine::audio::AudioSource& source = Audio();
  Floor();
  Runner().SetPosition({0, 0, 4});
  Actor_Npc_Ragdoll& own = Member({0, 0, 5}, NpcType::Red);
  Actor_Npc_Ragdoll& other = Member({2, 0, 5}, NpcType::Blue);
  Frames(2);
  own.Status = other.Status = NPCStatus::Normal;
  move->HitSpeed = 20.0f;
  auto& own_body = *own.Owner().GetComponent<engine::Collider>();
  auto& other_body = *other.Owner().GetComponent<engine::Collider>();

  trigger->TriggerEntered(own_body);
  EXPECT_EQ(own.Status, NPCStatus::Failing);
  EXPECT_EQ(source.PlayCount(), 1);
  EXPECT_EQ(source.Clip(), engine::audio::LoadClip("HumanHit"));
  Frames(1, 0.02);
  // Pushed away from the runner (1 m behind it) with 50 + 5 x 20 = 150 for one step: about
  // 15 m/s on its 0.2 kg, less what the floor takes.
  EXPECT_GT(own.Body()->Velocity().z, 5.0f);

  trigger->TriggerEntered(other_body);
  EXPECT_EQ(other.Status, NPCStatus::Normal);
  EXPECT_EQ(source.PlayCount(), 2);

  int plays = 2;
  for (GameState s : {GameState::BeforeStart, GameState::Fail}) {
    GameManager::GameState = s;
    trigger->TriggerEntered(other_body);
    EXPECT_EQ(source.PlayCount(), ++plays) << GameStateName(s);
  }
}

// A collapsed member's core is pushed away by 16000 x the distance for one step, with the "21"
// diagnostic and the core's name; a core at the runner's own position gets no push.
TEST_F(RunnerContacts, ACoreIsPushedAwayInProportionToItsDistance) {
  EXPECT_EQ(CorePushForce({1, 2, 3}, {1, 2, 3}), glm::vec3(0));
  EXPECT_EQ(CorePushForce({1, 0.5f, 3}, {0, 0, 1}), glm::vec3(16000, 8000, 32000));

  Runner().SetPosition({0, 0, 0});
  // Out of the runner's trigger, so only the call below pushes it.
  engine::Collider& core = Piece("Spine", "NPC_PM_CORE", {0, 0.5f, 3});
  auto& body = core.Owner().AddComponent<engine::RigidBody>();
  body.SetMass(40.0f);
  body.SetUseGravity(false);
  Frames(1, 0.02);
  GameManager::GameState = GameState::Fail;  // any state
  LogCapture log;
  trigger->TriggerEntered(core);
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
  EXPECT_EQ(log.Lines()[0].text, "21");
  EXPECT_EQ(log.Lines()[1].level, LogLevel::Info);
  EXPECT_EQ(log.Lines()[1].text, "Spine");
  Frames(1, 0.02);
  // (0, 8000, 48000) N for one step.
  const glm::vec3 f = body.Velocity() * body.Mass() / 0.02f;
  EXPECT_NEAR(f.y, 8000.0f, 10.0f);
  EXPECT_NEAR(f.z, 48000.0f, 10.0f);
}

// The solid contacts: a deadly prop, or a member of another colour (None included), kills a
// running runner; its own colour does not, and nothing kills a runner that is not running.
TEST_F(RunnerContacts, DeadlyPropsAndOtherColoursKillARunningRunnerOnly) {
  auto& props = Runner().AddComponent<PropCollider>();
  Make("GameManager").AddComponent<GameManager>();
  auto& data = Make("PublicDATA").AddComponent<PublicDATA>();
  data.DeadFlyForce = 900.0f;
  Actor_Npc_Ragdoll& red = Member({0, 0, 20}, NpcType::Red);
  Actor_Npc_Ragdoll& none = Member({2, 0, 20}, NpcType::None);
  Actor_Npc_Ragdoll& blue = Member({-2, 0, 20}, NpcType::Blue);
  engine::Collider& saw = Piece("Saw", "DamageProps");
  engine::Collider& plain = Piece("Rock", "Untagged");
  Frames(1);
  auto contact = [](engine::Collider& c) {
    engine::Contact k;
    k.other = &c;
    return k;
  };
  struct Case {
    engine::Collider* with;
    ActorStatus status;
    bool dies;
  };
  auto body = [](Actor_Npc_Ragdoll& m) { return m.Owner().GetComponent<engine::Collider>(); };
  const Case cases[] = {
      {&saw, ActorStatus::Run, true},       {&saw, ActorStatus::Dead, false},
      {&saw, ActorStatus::Idle, false},     {&saw, ActorStatus::Win, false},
      {body(red), ActorStatus::Run, false}, {body(blue), ActorStatus::Run, true},
      {body(none), ActorStatus::Run, true}, {body(blue), ActorStatus::Idle, false},
      {&plain, ActorStatus::Run, false},
  };
  for (const Case& c : cases) {
    GameManager::GameState = GameState::Normal;
    move->SetStatus(c.status);
    LogCapture log;
    props.Collided(contact(*c.with));
    const std::string what = c.with->Owner().Name() + " " + ActorStatusName(c.status);
    EXPECT_EQ(move->Status(), c.dies ? ActorStatus::Dead : c.status) << what;
    EXPECT_EQ(GameManager::GameState, c.dies ? GameState::Fail : GameState::Normal) << what;
    // A death asks for the death flight 0.1 s later.
    EXPECT_EQ(move->IsInvoking("DelayFly"), c.dies) << what;
    move->CancelInvoke("DelayFly");
  }
}

// The death flight on the shipped runner: the ragdoll takes over dead, the solid capsule goes off
// (the trigger stays), the body stops; game time runs at 1 for 0.1 s, then at 0.3, and the chest
// is pushed forward once, when the slow motion starts.
TEST_F(RunnerContacts, TheDeathRunsAtNormalSpeedFor100MsThenSlowsAndPushesTheChestOnce) {
  Floor();
  auto& data = Make("PublicDATA").AddComponent<PublicDATA>();
  data.DeadFlyForce = 18000.0f;  // the shipped figure
  scene().Destroy(Runner());
  Frames(1);
  SceneObject& runner = Place("Runner", {0, 0, 0});
  Frames(2);
  auto* m = runner.GetComponent<Move_NoHeadBack>();
  ASSERT_TRUE(m->ActorPM);
  m->ActorPM->Owner().SetActive(false);
  m->SetStatus(ActorStatus::Dead);
  engine::Clock& clock = eng.GetClock();
  m->DeadFly();
  EXPECT_TRUE(m->ActorPM->Owner().ActiveSelf());
  EXPECT_EQ(m->ActorPM->State(), engine::RagdollState::Dead);
  EXPECT_TRUE(runner.GetComponent<engine::RigidBody>()->IsKinematic());
  EXPECT_FALSE(runner.GetComponent<engine::CapsuleCollider>()->IsEnabled());
  EXPECT_TRUE(runner.GetComponent<engine::BoxCollider>()->IsEnabled());

  engine::RigidBody* chest = m->Chest();
  ASSERT_TRUE(chest);
  Frames(5);  // 0.083 s
  EXPECT_EQ(clock.TimeScale(), 1.0f);
  const float before = chest->Velocity().z;
  Frames(2);  // 0.117 s: the delayed flight ran in this frame or the last
  EXPECT_EQ(clock.TimeScale(), 0.3f);
  Frames(4);
  const float after = chest->Velocity().z;
  EXPECT_GT(after - before, 3.0f) << "before " << before << " after " << after;
  std::cout << "death push: the chest (" << chest->Mass() << " kg) from " << before << " to "
            << after << " m/s forward\n";
  // No second push: the chest only slows from here (joints and the floor hold it back).
  Frames(30);
  EXPECT_LT(chest->Velocity().z, after + 0.5f);
  EXPECT_FALSE(m->IsInvoking("DelayFly"));
  clock.SetTimeScale(1.0f);
}

}  // namespace
