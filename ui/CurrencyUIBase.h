#pragma once
// Base of the UI widgets that exist once in the scene and are shown and hidden from anywhere by
// class-wide calls. The widget stands active in the scene and hides itself at its creation; each
// T has its own registered instance, set only by that creation step and never cleared.
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_name.h"
#include "engine/platform/log.h"

template <typename T>
class CurrencyUIBase : public engine::Component {
 public:
  bool isAutoCall = false;  // show again right after the creation step

  static inline engine::Ref<T> Instance;

  static void Call() { Show(true); }
  static void Hide() { Show(false); }

 protected:
  void Created() override {
    Instance = engine::Ref<T>(static_cast<T*>(this));
    Owner().SetActive(false);
    engine::Log::Info(engine::BareTypeName<T>());
    if (isAutoCall) Call();
  }

 private:
  static void Show(bool on) {
    if (!Instance) {
      engine::Log::Error("没有对应实例,检查场景中是否有本脚本,或者脚本未能Awake");
      return;
    }
    Instance->Owner().SetActive(on);
  }
};
