#pragma once
#include "engine/core/component.h"
#include "levelflow/level_message.h"

// Shows its object's direct children only while the current level's variant is its own.
class BindLevel : public engine::Component {
 public:
  LevelType BoundLevel = LevelType::Type1;

 protected:
  void Created() override;

 private:
  void OnLevelRefresh();
};
