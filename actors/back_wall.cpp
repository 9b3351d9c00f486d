#include "actors/back_wall.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"

void BackWall::TriggerEntered(engine::Collider& other) {
  if (GameManager::GameState != GameState::Normal) return;
  engine::SceneObject& o = other.Owner();
  // The member's root: the ragdoll core sits two levels below it, the body one. A tagged
  // collider nearer the scene's root than that has no member to switch off.
  if (o.CompareTag("NPC_PM_CORE")) {
    if (engine::SceneObject* ragdoll = o.Parent())
      if (engine::SceneObject* root = ragdoll->Parent()) root->SetActive(false);
  }
  if (o.CompareTag("NPC_PM"))
    if (engine::SceneObject* root = o.Parent()) root->SetActive(false);
}

TS_REGISTER_COMPONENT(BackWall) {}
