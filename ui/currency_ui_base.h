#pragma once
// Base of UI widgets that exist once in the scene and are shown and hidden from anywhere by
// class-wide calls: ReGameBTN::Call(), LevelNumberCUR::Hide(). A widget registers itself at its
// creation and hides itself there, so it must stand active in the scene at start.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_name.h"
#include "engine/platform/log.h"

namespace qo_ui {
inline constexpr const char* kNoInstance = "没有对应实例,检查场景中是否有本脚本,或者脚本未能Awake";
}

template <typename T>
class CurrencyUIBase : public engine::Component {
 public:
  bool isAutoCall = false;  // show right after creation
  // The registered widget; set only by its own creation step, never cleared.
  static inline engine::Ref<T> Instance;

  static void Call() { Show(true); }
  static void Hide() { Show(false); }

 protected:
  void Created() override { CreationStep(); }
  // Derived widgets run this first, then their own step.
  virtual void CreationStep() {
    Instance = engine::Ref<T>(static_cast<T*>(this));
    Owner().SetActive(false);
    engine::Log::Info(engine::BareTypeName<T>());
    if (isAutoCall) Call();
  }

 private:
  static void Show(bool on) {
    if (!Instance) {
      engine::Log::Error(qo_ui::kNoInstance);
      return;
    }
    Instance->Owner().SetActive(on);
  }
};
