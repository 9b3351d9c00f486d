/*
 * Walks a level's object tree, sorts its crowd members into knocked and missed, and turns the two
 * counts into a share and a star rating.
 */
#include "actors/knock_share.h"

#include "actors/actor_npc_ragdoll.h"
#include "engine/core/scene_object.h"

float KnockShare::Share() const {
  const int all = knocked + missed;
  return all > 0 ? static_cast<float>(knocked) / static_cast<float>(all) : 1.0f;
}

int KnockShare::Stars() const {
  const float s = Share();
  return s >= kThreeStars ? 3 : s >= kTwoStars ? 2 : 1;
}

namespace {
void Count(const engine::SceneObject& o, NpcType colour, KnockShare& out) {
  if (const auto* m = o.GetComponent<Actor_Npc_Ragdoll>()) {
    // The state is tested before the colour, so a fallen member counts as knocked whatever its
    // Type is now.
    if (m->Status == NPCStatus::Failing || m->Status == NPCStatus::Died)
      ++out.knocked;
    else if (m->Type == colour)
      ++out.missed;
  }
  for (const engine::SceneObject* c : o.Children()) Count(*c, colour, out);
}
}  // namespace

KnockShare CountKnockShare(const engine::SceneObject& level, NpcType colour) {
  KnockShare s;
  Count(level, colour, s);
  return s;
}
