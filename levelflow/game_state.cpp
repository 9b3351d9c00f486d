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
  return "BeforeStart";
}

const char* FailCauseLine(FailCause cause, NpcType member) {
  switch (cause) {
    case FailCause::None:
      return nullptr;
    case FailCause::Blade:
      return "A saw blade got you!";
    case FailCause::Spikes:
      return "The spikes got you!";
    case FailCause::FallenPiece:
      return "A falling piece got you!";
    case FailCause::Obstacle:
      return "An obstacle got you!";
    case FailCause::Colour:
      switch (member) {
        case NpcType::Yellow:
          return "A yellow one! Touch only your colour";
        case NpcType::White:
          return "A white one! Touch only your colour";
        case NpcType::Red:
          return "A red one! Touch only your colour";
        case NpcType::Blue:
          return "A blue one! Touch only your colour";
        case NpcType::None:
          return "A grey one! Touch only your colour";
      }
      return "Touch only your colour!";
  }
  return nullptr;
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
