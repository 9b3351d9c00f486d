/*
 * Plays rumbles on request and also watches the runner, adding the death rumble when its status
 * turns Dead. The watch compares each frame with the last through runnerDead, so one death gives
 * one rumble.
 */
#include "actors/qo_vibration.h"

#include <algorithm>

#include "actors/move_no_head_back.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/platform/haptics.h"

void Qo_Vibration::Created() {
  registered = engine::Ref<Qo_Vibration>(this);
}

void Qo_Vibration::Play(EN_Vibration _vibration) {
  if (!CanPlay) return;
  ++plays;
  switch (_vibration) {
    case EN_Vibration::Hit:
      // Negative lengths become 0 before the cast; otherwise -1 would turn into 4294967295 ms.
      engine::haptics::Rumble(HitStrength, static_cast<uint32_t>(std::max(HitMs, 0)));
      break;
    case EN_Vibration::Death:
      engine::haptics::Rumble(DeathStrength, static_cast<uint32_t>(std::max(DeathMs, 0)));
      break;
  }
}

void Qo_Vibration::AfterFrame() {
  if (!runner) {
    // A level change takes the runner away for a step; a scene without one is searched every
    // tenth frame only.
    if (searchIn-- > 0) return;
    // Nine frames return above while this counts down to 0, and the tenth searches.
    searchIn = 9;
    runner = engine::Ref<Move_NoHeadBack>(Owner().GetScene().FindFirstActive<Move_NoHeadBack>());
    // A runner that is already dead when found gives no rumble; only a change seen later does.
    runnerDead = runner && runner->Status() == ActorStatus::Dead;
    return;
  }
  const bool dead = runner->Status() == ActorStatus::Dead;
  if (dead && !runnerDead) Play(EN_Vibration::Death);
  // Updated even while CanPlay is off, so switching it on later does not play an old death.
  runnerDead = dead;
}

TS_REGISTER_COMPONENT(Qo_Vibration) {
  type.Field("CanPlay", &Qo_Vibration::CanPlay)
      .Field("HitStrength", &Qo_Vibration::HitStrength)
      .Field("HitMs", &Qo_Vibration::HitMs)
      .Field("DeathStrength", &Qo_Vibration::DeathStrength)
      .Field("DeathMs", &Qo_Vibration::DeathMs);
}
