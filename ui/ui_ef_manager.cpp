#include "ui/ui_ef_manager.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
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

void UIEFManager::AfterFrame() {
  if (!gathered) {
    gathered = true;
    std::vector<ParticleSystem*> found;
    for (ParticleSystem* root : {ConfettiA.Get(), ConfettiB.Get()})
      if (root) root->Owner().GetComponentsInChildren(found, true);
    for (ParticleSystem* p : found) systems.emplace_back(p);
  }
  engine::render::Camera* cam = engine::render::Camera::Main(GetScene().GetEngine());
  if (!cam) return;  // between two levels: the confetti waits for the next camera
  engine::SceneObject& eye = cam->Owner();
  const glm::mat4 pose = eye.LocalToWorld();
  if (hasCamera && pose != cameraPose) {
    const glm::mat4 motion = pose * glm::inverse(cameraPose);
    for (const auto& p : systems)
      if (p) p->Carry(motion);
  }
  cameraPose = pose;
  hasCamera = true;
  // The guns stay where they are in front of the camera.
  Owner().SetPosition(eye.Position());
  Owner().SetRotation(eye.Rotation());
}

void UIEFManager::StopConfetti() {
  if (ParticleSystem* a = ConfettiA.Get())
    a->Stop(true, ParticleSystem::StopBehaviour::StopEmitting);
  if (ParticleSystem* b = ConfettiB.Get())
    b->Stop(true, ParticleSystem::StopBehaviour::StopEmitting);
}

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
