#pragma once
// The colours of runners and crowd members. Each has a material resource of the same name.
#include <cstdint>

enum class NpcType : int32_t { Yellow = 0, White = 1, Red = 2, Blue = 3, None = 4 };
