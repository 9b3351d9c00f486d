/*
 * Converts colours to names and back through one table indexed by the enumeration's value, so
 * table and enumeration must keep the same order and length. Lookups report an unknown name as an
 * empty optional, and ParseNpcType turns that into an exception.
 */
#include "levelflow/npc_type.h"

#include <array>
#include <stdexcept>
#include <string>

namespace {
constexpr std::array<const char*, 5> kNames = {"Yellow", "White", "Red", "Blue", "None"};
}  // namespace

const char* NpcTypeName(NpcType t) {
  const auto i = static_cast<int32_t>(t);
  return i >= 0 && i < static_cast<int32_t>(kNames.size()) ? kNames[i] : "";
}

std::optional<NpcType> NpcTypeFromName(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (name == kNames[i]) return static_cast<NpcType>(i);
  return std::nullopt;
}

NpcType ParseNpcType(std::string_view name) {
  if (auto t = NpcTypeFromName(name)) return *t;
  throw std::invalid_argument("'" + std::string(name) + "' is not a colour (NpcType)");
}
