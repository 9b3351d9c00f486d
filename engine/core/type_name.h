#pragma once
// Printed type names without namespaces: "GameManager", "UpdateDriver".
#include <string>
#include <typeinfo>

namespace engine {

std::string BareTypeName(const std::type_info& ti);

template <typename T>
const std::string& BareTypeName() {
  static const std::string name = BareTypeName(typeid(T));
  return name;
}

}  // namespace engine
