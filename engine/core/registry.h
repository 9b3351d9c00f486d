#pragma once
// The component type registry: name -> factory, template fields and methods called by name
// (delayed calls, animation events). Each component type's registration stands in one place next
// to its class, and its module's Register...Components() calls it:
//
//   TS_REGISTER_COMPONENT(Lamp) {
//     type.Field("FallTime", &Lamp::FallTime).Method("DelayFall", &Lamp::DelayFall);
//   }
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/string_hash.h"

namespace engine {

class Component;
class SceneObject;

// What a field setter needs from the template loader: reference resolution by relative path,
// deferred until the whole tree stands.
class FieldContext {
 public:
  virtual ~FieldContext() = default;
  // The object a path names, relative to the object that holds the component; null if none.
  virtual SceneObject* Resolve(const std::string& path) = 0;
  // Runs after the whole tree was built (references need every object to exist). Held without
  // an allocation: a level defers a few for every crowd member.
  virtual void Defer(Callback<void()> fn) = 0;
  // A context that lasts until the deferred work has run, for that work to report through: a
  // loader that hands one context from field to field keeps a copy of it here.
  virtual FieldContext& Keep() { return *this; }
  // Reports a problem with the current field (the loader names the file and the path).
  virtual void Problem(const std::string& what) = 0;
};

// What a field reader needs: how a reference field names the object it points at, as a string
// that the matching FieldContext::Resolve understands (a clone names objects by its own tokens).
class FieldReadContext {
 public:
  virtual ~FieldReadContext() = default;
  virtual std::string Name(const SceneObject& target) = 0;
};

struct FieldInfo {
  std::string name;
  std::string kind;  // "float", "int", "bool", "string", "vec3", "ref", "list", ...
  std::function<void(Component&, const nlohmann::json&, FieldContext&)> set;
  // Reads the value back in the form `set` takes; empty for a write-only field (a hand-written
  // setter registered without a getter), which a clone leaves at its default.
  std::function<nlohmann::json(const Component&, FieldReadContext&)> get;
  // For a value that JSON cannot carry (a shared mesh, a material made in code): copies it from
  // one component to another directly. A clone prefers it to get + set.
  std::function<void(const Component& from, Component& to)> copy;
};

struct ComponentType {
  std::string name;
  uint32_t index = 0;  // its place in the order of registration
  const std::type_info* type = nullptr;
  std::function<Component&(SceneObject&)> add;
  std::vector<FieldInfo> fields;
  // Looked up by a string_view without making a string (a delayed call by name in play).
  using MethodMap = StringMap<std::function<void(Component&)>>;
  MethodMap methods;

  const FieldInfo* FindField(std::string_view n) const;
  const std::function<void(Component&)>* FindMethod(std::string_view n) const;
  // The method's entry: its name stays where it is for the program's life.
  const MethodMap::value_type* FindMethodEntry(std::string_view n) const;
};

class ComponentRegistry {
 public:
  static ComponentRegistry& Get();
  ComponentType& Add(std::string name, const std::type_info& ti,
                     std::function<Component&(SceneObject&)> add);
  const ComponentType* Find(std::string_view name) const;
  const ComponentType* Find(const std::type_info& ti) const;
  std::vector<std::string> Names() const;

 private:
  std::vector<std::unique_ptr<ComponentType>> types_;
  // Looked up by a view of the name (a template's key) without making a string of it.
  StringMap<ComponentType*> by_name_;
  std::unordered_map<std::type_index, ComponentType*> by_type_;
};

// Typed registration facade.
template <typename T>
class TypeBuilder {
 public:
  explicit TypeBuilder(ComponentType& t) : t_(t) {}
  // A field bound to a member; the codec for its C++ type lives in engine/core/fields.h.
  template <typename M>
  TypeBuilder& Field(std::string name, M T::*member);
  // A field with a hand-written setter.
  // A field with a hand-written setter, and optionally its getter (needed for clones to copy it).
  TypeBuilder& Field(std::string name, std::string kind,
                     std::function<void(T&, const nlohmann::json&, FieldContext&)> set,
                     std::function<nlohmann::json(const T&)> get = {}) {
    FieldInfo f{std::move(name),
                std::move(kind),
                [set](Component& c, const nlohmann::json& j, FieldContext& ctx) {
                  set(static_cast<T&>(c), j, ctx);
                },
                {},
                {}};
    if (get)
      f.get = [get](const Component& c, FieldReadContext&) {
        return get(static_cast<const T&>(c));
      };
    t_.fields.push_back(std::move(f));
    return *this;
  }
  // How clones copy the field registered last, when its value cannot go through JSON.
  TypeBuilder& CopiedBy(std::function<void(const T& from, T& to)> fn) {
    t_.fields.back().copy = [fn](const Component& from, Component& to) {
      fn(static_cast<const T&>(from), static_cast<T&>(to));
    };
    return *this;
  }
  TypeBuilder& Method(std::string name, void (T::*fn)()) {
    t_.methods[std::move(name)] = [fn](Component& c) { (static_cast<T&>(c).*fn)(); };
    return *this;
  }
  ComponentType& Type() { return t_; }

 private:
  ComponentType& t_;
};

template <typename T>
TypeBuilder<T> RegisterComponent(std::string name);

}  // namespace engine

#define TS_CONCAT_INNER(a, b) a##b
#define TS_CONCAT(a, b) TS_CONCAT_INNER(a, b)
// Defines the registration of component class T under its own name: a function
// TsRegisterComponent_T(), called by its module's Register...Components() (a program registers
// what it links, explicitly); the block that follows adds fields/methods to `type` (an
// engine::TypeBuilder<T>). Registering again does nothing. Needs engine/core/fields.h for member
// fields. T is a plain class name, in the namespace the macro stands in.
#define TS_REGISTER_COMPONENT(T) TS_REGISTER_COMPONENT_AS(T, #T)
#define TS_REGISTER_COMPONENT_AS(T, NAME)                         \
  static void ts_register_body_##T(engine::TypeBuilder<T>& type); \
  void TsRegisterComponent_##T() {                                \
    static bool done = false;                                     \
    if (done) return;                                             \
    done = true;                                                  \
    auto b = engine::RegisterComponent<T>(NAME);                  \
    ts_register_body_##T(b);                                      \
  }                                                               \
  static void ts_register_body_##T([[maybe_unused]] engine::TypeBuilder<T>& type)
// Declares a registration that TS_REGISTER_COMPONENT defines (in the same namespace).
#define TS_DECLARE_COMPONENT_REGISTRATION(T) void TsRegisterComponent_##T()
