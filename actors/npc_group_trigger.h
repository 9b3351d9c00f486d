#pragma once
// The trigger volume of one crowd group (on the group's object, whose children are its members).
// When the runner ("Player") enters it, the group wakes (its members can be knocked flying) and a
// recolouring wave spreads from each of VariationsPos: a sphere growing from 0.3 by
// EnemyDeffuseSpeed units a second, one pass a frame for DeffuseCount frames, recolouring every
// crowd body it reaches (Actor_Npc_Ragdoll::Variation).
//
// A fair wave (WarnTime, MinWarning above 0; the shipped levels set both): a member the sphere
// reaches first shows the tell, a puff and then blinking between its colour and the coming one
// for WarnTime seconds, and only then takes the new colour (with the puff again); until then it
// keeps its old colour, in its look and its Type alike. A member the runner would reach in less
// than MinWarning seconds when the sphere finds it is left as it is, so nothing changes colour
// closer to the runner than a player can react to and steer around.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "levelflow/npc_type.h"

namespace engine {
class Collider;
class SceneObject;
}  // namespace engine

class Actor_Npc_Ragdoll;

class NPCGroupTrigger : public engine::Component {
 public:
  std::vector<engine::Ref<engine::SceneObject>> VariationsPos;  // centres of the wave
  int DeffuseCount = 70;                                        // passes of the wave, one a frame
  float EnemyDeffuseSpeed = 0.4f;  // growth of its radius, units a second
  float WarnTime = 0.0f;           // seconds of the tell before a member changes; 0: at once
  float MinWarning = 0.0f;         // a member the runner reaches sooner than this keeps its colour

  // The tell blinks this often (old colour, new colour, each half of the period).
  static constexpr float kBlinkPeriod = 0.2f;
  // How far ahead of a member's centre the runner touches it: the runner's capsule (0.32) and
  // the member's (0.3).
  static constexpr float kContactReach = 0.62f;

  // Starts a recolouring wave; its first pass runs at once. Waves may overlap.
  void BeginVariation();

  // The seconds before the runner, at `runner_z` going `speed` m/s along the track, touches a
  // member standing at `member_z`; negative once it is past, a large figure when it stands still.
  static bool Knocked(const Actor_Npc_Ragdoll& m);  // hit by the runner: no longer the wave's
  static float TimeToReach(float member_z, float runner_z, float speed);

  // Members showing the tell now (for tests and the summary).
  int WarningCount() const { return static_cast<int>(warned_.size()); }

  void TriggerEntered(engine::Collider& other) override;

 protected:
  void Created() override;

 private:
  struct Warned {
    engine::Ref<Actor_Npc_Ragdoll> member;
    NpcType from;
    NpcType to;
    float left;  // seconds of the tell still to show
  };

  // Wakes every crowd member of the group (on an active object at or below the trigger).
  void BeginMove();
  engine::Routine IE_BeginVariation();
  engine::Routine IE_Tells();
  // One member found by a pass of a fair wave: warn it, unless the runner is too close.
  void Warn(Actor_Npc_Ragdoll& m, NpcType to);
  // The tells' clock: blinks, and repaints those whose tell is over.
  void StepWarnings(float dt);
  bool Fair() const { return WarnTime > 0.0f || MinWarning > 0.0f; }
  // The runner's pace along the track: the runner's own measure when it has one, else what this
  // group saw of it between frames.
  float RunnerSpeed();

  std::vector<engine::Collider*> found_;     // the wave's query results, reused
  std::vector<Actor_Npc_Ragdoll*> members_;  // the members woken, reused
  std::vector<Warned> warned_;               // members showing the tell; sized with the level
  engine::Ref<engine::SceneObject> runner_;  // the one that woke the group
  float seen_z_ = 0.0f;                      // where it was at seen_time_
  double seen_time_ = -1.0;
  float seen_speed_ = 0.0f;
  bool telling_ = false;  // IE_Tells runs
};
