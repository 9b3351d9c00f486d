#pragma once
#include "kit/mono_singleton.h"

// Listens to the level refresh and does nothing more; the record itself is written by the
// level controller.
class DataManager : public MonoSingleton<DataManager> {
 protected:
  void Created() override;

 private:
  void OnLevelRefresh() {}
};
