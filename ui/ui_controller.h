#pragma once
// A scene service for panels that has no behaviour yet: it listens to the level refresh and
// does nothing with it.
#include "engine/core/ref.h"
#include "kit/mono_singleton.h"

class LevelController;

class panelBase {};

class UIController : public MonoSingleton<UIController> {
 public:
  panelBase newPanel;

  void OnPanel() {}
  void CallUI() {}

 protected:
  void FirstFrame() override;
  void Destroyed() override;

 private:
  void OnLevelRefresh() {}
  engine::Ref<LevelController> subscribed_;
};
