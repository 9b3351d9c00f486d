/*
 * Gives each game state its text name and registers the tuning members of PublicDATA as named
 * fields. A member left out of the registration cannot be reached by name through that field list.
 */
#include "levelflow/game_state.h"

#include "engine/core/fields.h"

const char* GameStateName(GameState s) {
  switch (s) {
    case GameState::BeforeStart:
      return "BeforeStart";
    case GameState::Normal:
      return "Normal";
    case GameState::Win:
      return "Win";
    case GameState::Fail:
      return "Fail";
    case GameState::SavingGirl:
      return "SavingGirl";
  }
  // Reached only by a value outside the enumeration, such as a cast 9.
  return "BeforeStart";
}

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
