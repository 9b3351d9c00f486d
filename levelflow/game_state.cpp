#include "levelflow/game_state.h"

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
