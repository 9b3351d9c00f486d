#pragma once
// The colours of runners and crowd members. Each has a material resource of the same name.
#include <cstdint>
#include <optional>
#include <string_view>

enum class NpcType : int32_t { Yellow = 0, White = 1, Red = 2, Blue = 3, None = 4 };

// The member's name ("Yellow", ..., "None"); "" for a value outside the enumeration.
const char* NpcTypeName(NpcType t);

// The colour named exactly (case-sensitive) by `name`; none for anything else.
std::optional<NpcType> NpcTypeFromName(std::string_view name);

// As NpcTypeFromName, but a name that is no colour throws std::invalid_argument naming it.
NpcType ParseNpcType(std::string_view name);
