#pragma once
// Scene services that exist once: X::Instance() finds the active component of type X on first
// use (and again after it was destroyed) and caches it. A present cache costs one liveness test.
#include <mutex>
#include <string>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/ref.h"
#include "engine/core/type_name.h"
#include "engine/platform/log.h"

template <typename T>
class MonoSingleton : public engine::Component {
 public:
  // The scene's instance of T, or null (after logging an error) when none is active.
  static T* Instance() {
    if (_instance) return _instance.Get();
    std::lock_guard<std::mutex> hold(_lock);
    engine::Engine* e = engine::Engine::CurrentOrNull();
    _instance = engine::Ref<T>(e ? e->GetScene().template FindFirstActive<T>() : nullptr);
    if (!_instance)
      engine::Log::Error(
          "空引用, 请检查你的场景中是否存在该单例;或者在你调用的时候该单例尚且没有Awake();\n" +
          engine::BareTypeName<T>() + " is null!!!");
    return _instance.Get();
  }
  // Whether the cache is empty; never searches, never logs.
  static bool IsNull() { return !_instance; }

 private:
  static inline engine::Ref<T> _instance;
  static inline std::mutex _lock;
};
