#pragma once
// The small burst of bits where the runner knocks a member over: one particle system shared by
// every knock of the level (its particles stay where they were born), moved to the hit and
// tinted with the member's colour, so a knock costs no new effect and allocates nothing.
#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "levelflow/npc_type.h"

namespace engine::render {
class ParticleSystem;
}

class KnockBurst : public engine::Component {
 public:
  int Count = 9;  // bits a knock

  // Bursts at `where` (world) in the colour of `colour`'s material, lightened; nothing when the
  // level has no burst.
  static void At(const glm::vec3& where, NpcType colour);
  // The level's burst, or null.
  static KnockBurst* Registered() { return registered.Get(); }
  // Knocks burst so far.
  int Bursts() const { return bursts; }

 protected:
  void Created() override;

 private:
  static inline engine::Ref<KnockBurst> registered;
  int bursts = 0;
};
