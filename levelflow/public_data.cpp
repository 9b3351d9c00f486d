/*
 * Binds the tuning values to field names identical to the members, so a scene can set them by
 * name; until one does, each keeps the header's zero.
 */
#include "levelflow/public_data.h"

#include "engine/core/fields.h"

TS_REGISTER_COMPONENT(PublicDATA) {
  type.Field("LeftBoard", &PublicDATA::LeftBoard)
      .Field("RightBoard", &PublicDATA::RightBoard)
      .Field("BaseSpeed", &PublicDATA::BaseSpeed)
      .Field("MaxAnimatorSpeed", &PublicDATA::MaxAnimatorSpeed)
      .Field("MaxMoveSpeed", &PublicDATA::MaxMoveSpeed)
      .Field("MinFXSpeed", &PublicDATA::MinFXSpeed)
      .Field("DeadFlyForce", &PublicDATA::DeadFlyForce)
      .Field("MoveRadio", &PublicDATA::MoveRadio)
      .Field("NPCFallDownSpeed", &PublicDATA::NPCFallDownSpeed);
}
