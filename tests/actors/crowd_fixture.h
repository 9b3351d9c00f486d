#pragma once
// A small stage for crowd and set-piece tests: the shipped prefabs placed in code, a floor, the
// runner's colour and the level's other colour, and a stand-in runner body that enters triggers.
#include <string>

#include "actors/actor.h"
#include "actors/actor_npc_ragdoll.h"
#include "engine/assets/template.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "levelflow/level_controller.h"
#include "levelflow/level_message.h"
#include "tests/support/test_support.h"

namespace crowd_testing {

class CrowdStage : public testing_support::EngineTest {
 protected:
  CrowdStage() { GameManager::GameState = GameState::Normal; }
  ~CrowdStage() override { GameManager::GameState = GameState::BeforeStart; }

  engine::SceneObject& Place(const std::string& name, const glm::vec3& at,
                             engine::SceneObject* parent = nullptr) {
    auto& lib = engine::TemplateLibrary::Of(eng);
    const engine::Template* t = lib.Find(name);
    EXPECT_TRUE(t) << name;
    engine::SceneObject* o = lib.Instantiate(*t, parent, false);
    o->SetLocalPosition(at);
    return *o;
  }
  // A crowd member (the prefab) painted and typed `colour`; returns its Body's component.
  Actor_Npc_Ragdoll& Member(const glm::vec3& at, NpcType colour = NpcType::Red,
                            engine::SceneObject* parent = nullptr) {
    engine::SceneObject& root = Place("CrowdMember", at, parent);
    auto* m = root.Find("Body")->GetComponent<Actor_Npc_Ragdoll>();
    m->VariateTo(colour);
    return *m;
  }
  // A static floor box, its top at y = 0.
  engine::SceneObject& Floor(const glm::vec3& size = {40, 1, 80}, float top = 0.0f) {
    engine::SceneObject& f = Make("Floor");
    auto& box = f.AddComponent<engine::BoxCollider>();
    box.SetSize(size);
    box.SetCenter({0, top - size.y / 2, size.z / 2 - 10});
    return f;
  }
  // The runner's colour (start colour `init`) and the level's other colour. The colour takes its
  // start value at the first frame.
  Actor& Colours(NpcType init, NpcType another) {
    auto& level = Make("LevelMessage").AddComponent<LevelMessage>();
    level.AnotherColor = another;
    Actor& a = Runner().AddComponent<Actor>();
    a.InitType = init;
    return a;
  }
  // A stand-in for the runner: "Player", a kinematic body with a trigger box.
  engine::SceneObject& Runner() {
    if (runner_) return *runner_;
    engine::SceneObject& r = Make("Runner");
    r.SetTag("Player");
    auto& body = r.AddComponent<engine::RigidBody>();
    body.SetKinematic(true);
    body.SetUseGravity(false);
    auto& box = r.AddComponent<engine::BoxCollider>();
    box.SetTrigger(true);
    box.SetSize({0.9f, 1.8f, 0.9f});
    box.SetCenter({0, 0.9f, 0});
    r.SetPosition({0, 0, -50});
    runner_ = engine::Ref<engine::SceneObject>(&r);
    return r;
  }
  void Seconds(double s, double dt = 1.0 / 60.0) { Frames(static_cast<int>(s / dt + 0.5), dt); }

 private:
  engine::Ref<engine::SceneObject> runner_;
};

}  // namespace crowd_testing
