/*
 * Plays and stops a pair of particle effects. ConfettiEmit starts them on request, and Created
 * ties StopConfetti to the level refresh. Either effect may be unset; the other still runs.
 */
#include "ui/ui_ef_manager.h"

#include "engine/core/fields.h"
#include "engine/render/particles.h"
#include "levelflow/level_controller.h"

using engine::render::ParticleSystem;

void UIEFManager::Created() {
  // Never removed: the listener dies with this manager, which lives in the level's camera rig.
  if (LevelController* lc = LevelController::Instance())
    lc->E_LevelRefresh.Add(this, &UIEFManager::StopConfetti);
}

void UIEFManager::ConfettiEmit() {
  if (ParticleSystem* a = ConfettiA.Get()) a->Play(true);
  if (ParticleSystem* b = ConfettiB.Get()) b->Play(true);
}

void UIEFManager::StopConfetti() {
  if (ParticleSystem* a = ConfettiA.Get())
    a->Stop(true, ParticleSystem::StopBehaviour::StopEmitting);
  if (ParticleSystem* b = ConfettiB.Get())
    b->Stop(true, ParticleSystem::StopBehaviour::StopEmitting);
}

// The effect references are private, so registration goes through this struct, which the class
// names as a friend.
struct UIEFManagerFields {
  static void Register(engine::TypeBuilder<UIEFManager>& type) {
    type.Field("ConfettiA", &UIEFManager::ConfettiA)
        .Field("ConfettiB", &UIEFManager::ConfettiB)
        .Method("ConfettiEmit", &UIEFManager::ConfettiEmit);
  }
};

TS_REGISTER_COMPONENT(UIEFManager) {
  UIEFManagerFields::Register(type);
}
