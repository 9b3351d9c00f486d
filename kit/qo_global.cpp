/*
 * Lists kit services as they are created and looks up their host on demand, keeping the reference.
 */
#include "kit/qo_global.h"

#include <typeinfo>

#include "engine/core/engine.h"
#include "engine/core/fields.h"

void GlobalBase::Created() {
  if (typeid(*this) != typeid(GlobalBase)) GlobalBases.emplace_back(this);
}

QoGlobal* QoGlobal::Instance() {
  // A destroyed host reads as absent, so the search runs again.
  if (!instance) {
    engine::Scene& scene = engine::Engine::Current().GetScene();
    instance = engine::Ref<QoGlobal>(scene.FindFirstActive<QoGlobal>());
    if (!instance)
      instance = engine::Ref<QoGlobal>(&scene.CreateObject("[QoGlobal]").AddComponent<QoGlobal>());
  }
  return instance.Get();
}

TS_REGISTER_COMPONENT(QoGlobal) {}
