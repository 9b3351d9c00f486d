#include "actors/actor_trigger.h"

#include "actors/finish_girl.h"
#include "actors/move_no_head_back.h"
#include "camera/camera_move.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "levelflow/game_state.h"
#include "ui/ReGameBTN.h"

void ActorTrigger::TriggerEntered(engine::Collider& other) {
  if (other.Owner().Tag() == "FinishLine" && GameManager::GameState == GameState::Normal)
    OnFinishLine();
}

void ActorTrigger::OnFinishLine() {
  if (Move_NoHeadBack* runner = Move_NoHeadBack::Instance()) runner->SaveMotion();
  if (FinishGirl* girl = FinishGirl::Instance()) girl->FinishGirlMoveToPYPosition();
  if (CameraMove* cam = CameraMove::Instance()) cam->GoWinEndPos();
  ReGameBTN::Hide();
}

TS_REGISTER_COMPONENT(ActorTrigger) {}
