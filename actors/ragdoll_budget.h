#pragma once
// Keeps knocked crowd members cheap once they lie as ragdolls, without a player noticing:
//   - a collapsed member out of the camera's view (its shadow on the ground too) is put to sleep
//     where it is, in mid-air too; when it or its shadow comes back into view it is woken and
//     goes on falling, so nothing hangs in sight;
//   - of the members simulating in view, only the MaxAwake latest to collapse move freely: the
//     older ones are put to sleep as soon as their body has fallen and almost stopped (slower
//     than SettleSpeed for SettleTime), the oldest first, rather than twitching on for seconds.
//     A member that has just collapsed from standing is slow too, so it must have moved faster
//     than that first (or have lain a second without ever doing so).
// It sits on the level's camera; members report their collapse (RagdollBudget::Collapsed). A
// member switched off (the back wall) or whose ragdoll is no longer dead is forgotten.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/platform/block_pool.h"

namespace engine {
class ActiveRagdoll;
}

class RagdollBudget : public engine::Component {
 public:
  int MaxAwake = 8;          // ragdolls in view simulating freely; fewer than 0 counts as 0
  float SettleSpeed = 1.0f;  // m/s: an older ragdoll slower than this...
  float SettleTime = 0.3f;   // ...for this long (s, game time; longer than the top of a throw)
  float ViewMargin = 1.0f;   // metres around a ragdoll before it counts as out of view

  // A member's ragdoll has just gone limp: the scene's budget (when it has one) tracks it.
  static void Collapsed(engine::ActiveRagdoll& ragdoll);
  void Track(engine::ActiveRagdoll& ragdoll);
  // Ragdolls tracked, and of them those simulating (not asleep).
  int Tracked() const { return static_cast<int>(ragdolls_.size()); }
  int Simulating() const;

 protected:
  void Frame() override;

 private:
  struct Entry {
    engine::Ref<engine::ActiveRagdoll> ragdoll;
    bool held = false;   // put to sleep out of view: woken when seen again
    bool moved = false;  // has been faster than SettleSpeed since the collapse
    float age = 0.0f;    // seconds since the collapse
    float still = 0.0f;  // seconds slower than SettleSpeed
  };
  engine::PoolVector<Entry> ragdolls_;  // in the order of their collapse (from the block pool)
};
