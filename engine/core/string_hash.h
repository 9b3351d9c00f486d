#pragma once
// Maps keyed by std::string that are looked up with a std::string_view (a template's key, a
// method's name, a uniform's name) without making a string of it:
//   engine::StringMap<int> m;  m.find(std::string_view("Speed"));
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <typename V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

}  // namespace engine
