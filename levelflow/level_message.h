#pragma once
#include <cstdint>

#include "kit/mono_singleton.h"
#include "levelflow/npc_type.h"

enum class LevelType : int32_t { Type1 = 0, Type2 = 1 };

// Editor-set facts about the current level; each level template carries its own.
class LevelMessage : public MonoSingleton<LevelMessage> {
 public:
  LevelType CurrentLevel = LevelType::Type1;
  NpcType AnotherColor = NpcType::None;
};
