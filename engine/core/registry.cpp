/*
 * Keeps one record per registered component type and answers lookups by name or by C++ type. Add
 * creates a record and enters it in both indexes; the finders return null for what was never
 * added. A record's own fields and methods are looked up by name through the record.
 */
#include "engine/core/registry.h"

#include <algorithm>

namespace engine {

const FieldInfo* ComponentType::FindField(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const std::function<void(Component&)>* ComponentType::FindMethod(std::string_view n) const {
  const MethodMap::value_type* e = FindMethodEntry(n);
  return e ? &e->second : nullptr;
}

const ComponentType::MethodMap::value_type* ComponentType::FindMethodEntry(
    std::string_view n) const {
  auto it = methods.find(n);
  return it == methods.end() ? nullptr : &*it;
}

ComponentRegistry& ComponentRegistry::Get() {
  static ComponentRegistry registry;
  return registry;
}

ComponentType& ComponentRegistry::Add(std::string name, const std::type_info& ti,
                                      std::function<Component&(SceneObject&)> add) {
  // A name already taken returns its first record unchanged; the new type and add function are
  // ignored.
  if (auto it = by_name_.find(name); it != by_name_.end()) return *it->second;
  auto t = std::make_unique<ComponentType>();
  t->name = name;
  // Equals the record's position in types_, so it must be read before the push_back.
  t->index = static_cast<uint32_t>(types_.size());
  t->type = &ti;
  t->add = std::move(add);
  ComponentType* raw = t.get();
  types_.push_back(std::move(t));
  by_name_[name] = raw;
  // The same C++ type added under a second name replaces this entry, while both names stay
  // findable.
  by_type_[std::type_index(ti)] = raw;
  return *raw;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

const ComponentType* ComponentRegistry::Find(const std::type_info& ti) const {
  auto it = by_type_.find(std::type_index(ti));
  return it == by_type_.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> out;
  for (auto& t : types_) out.push_back(t->name);
  // types_ is in registration order, so the copy is sorted.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace engine
