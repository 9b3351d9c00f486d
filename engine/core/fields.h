/*
 * Turns a component's member pointers into registry entries that read and write them as JSON.
 * RegisterComponent adds the type with its factory and returns a builder, whose Field picks a
 * FieldCodec by the member's type and wraps its Set and Get. Codecs build on one another: a list
 * hands each element to the element type's codec, and a quaternion goes through the vector codecs.
 * Bad input is reported through the FieldContext rather than thrown by the codecs' own checks, and
 * references wait in it until they can be resolved.
 */
#pragma once
// Codecs between template JSON and component fields (Set writes a field, Get reads it back, for
// clones), and the typed registration glue.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/json_read.h"
#include "engine/core/ref.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"

namespace engine {

// Declared without a body, so registering a field of a type that has no codec fails to compile.
// The second parameter gives enable_if a place to select whole families of types, such as enums.
template <typename T, typename = void>
struct FieldCodec;

// TEST is pasted into Set and refers to its parameter `j` by name. When it fails, the problem is
// reported and the member keeps its value.
#define TS_SCALAR_CODEC(CPP, KIND, TEST)                                              \
  template <>                                                                         \
  struct FieldCodec<CPP> {                                                            \
    static constexpr const char* kKind = KIND;                                        \
    static void Set(CPP& m, const nlohmann::json& j, SceneObject&, FieldContext& c) { \
      if (!(TEST)) return c.Problem(std::string("expected ") + KIND);                 \
      m = j.get<CPP>();                                                               \
    }                                                                                 \
    static nlohmann::json Get(const CPP& m, FieldReadContext&) { return m; }          \
  };
// A float also has to pass FitsFloat, while a double takes any JSON number. The int test looks at
// how the number is stored: 3 is accepted, 3.0 is refused.
TS_SCALAR_CODEC(float, "float", j.is_number() && FitsFloat(j))
TS_SCALAR_CODEC(double, "float", j.is_number())
TS_SCALAR_CODEC(int, "int", j.is_number_integer())
TS_SCALAR_CODEC(bool, "bool", j.is_boolean())
TS_SCALAR_CODEC(std::string, "string", j.is_string())
#undef TS_SCALAR_CODEC

template <typename E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  // Enums travel as plain integers both ways, so renumbering the enumerators changes the meaning
  // of templates already written.
  static constexpr const char* kKind = "enum";
  static void Set(E& m, const nlohmann::json& j, SceneObject&, FieldContext& c) {
    if (!j.is_number_integer()) return c.Problem("expected an enum value (int)");
    m = static_cast<E>(j.get<int>());
  }
  static nlohmann::json Get(const E& m, FieldReadContext&) { return static_cast<int>(m); }
};

template <glm::length_t N>
struct FieldCodec<glm::vec<N, float, glm::defaultp>> {
  static constexpr const char* kKind = "vector";
  static void Set(glm::vec<N, float, glm::defaultp>& m, const nlohmann::json& j, SceneObject&,
                  FieldContext& c) {
    // The length must match exactly; a shorter array is not padded.
    if (!j.is_array() || j.size() != static_cast<size_t>(N))
      return c.Problem("expected an array of " + std::to_string(N) + " numbers");
    for (glm::length_t i = 0; i < N; ++i) {
      if (!j[i].is_number() || !FitsFloat(j[i]))
        return c.Problem("expected numbers that fit a float");
      // Written element by element as the checks pass: [1, "a", 3] sets the first component to 1,
      // reports the second and stops there.
      m[i] = j[i].get<float>();
    }
  }
  static nlohmann::json Get(const glm::vec<N, float, glm::defaultp>& m, FieldReadContext&) {
    nlohmann::json j = nlohmann::json::array();
    for (glm::length_t i = 0; i < N; ++i) j.push_back(m[i]);
    return j;
  }
};

// A quaternion field is written as Euler degrees [x, y, z]; read back (for clones) it is the
// quaternion itself, [x, y, z, w], which the setter takes too.
template <>
struct FieldCodec<glm::quat> {
  static constexpr const char* kKind = "euler";
  static void Set(glm::quat& m, const nlohmann::json& j, SceneObject& o, FieldContext& c) {
    if (j.is_array() && j.size() == 4) {
      glm::vec4 q(0.0f);
      FieldCodec<glm::vec4>::Set(q, j, o, c);
      // glm's constructor takes w first while the array holds it last: [0, 0, 0, 1] becomes
      // quat(1, 0, 0, 0), the identity.
      m = glm::quat(q.w, q.x, q.y, q.z);
      return;
    }
    glm::vec3 e(0.0f);
    // Any value that is not a four-element array lands here, so a wrong length is reported as a
    // missing array of 3 numbers.
    FieldCodec<glm::vec3>::Set(e, j, o, c);
    m = EulerToQuat(e);
  }
  static nlohmann::json Get(const glm::quat& m, FieldReadContext&) {
    // The order must match the four-element branch of Set, and the length of 4 is what tells this
    // form from Euler degrees.
    return nlohmann::json::array({m.x, m.y, m.z, m.w});
  }
};

// References are relative paths from the holding object ("../Target", "Body/Chest", "" = self),
// or null. A component reference takes the first component of its type on the named object.
template <typename T>
struct FieldCodec<Ref<T>> {
  static constexpr const char* kKind = "ref";
  static void Set(Ref<T>& m, const nlohmann::json& j, SceneObject&, FieldContext& c) {
    if (j.is_null()) {
      m.Reset();
      return;
    }
    if (!j.is_string()) return c.Problem("expected a path string or null");
    std::string path = j.get<std::string>();
    // Deferred because the target may not have been made yet. The call keeps the field's address,
    // so the component, and the storage of a list that holds the reference, must not move before
    // it runs; the path is copied because the JSON may be gone by then.
    c.Defer([&m, path, &c = c.Keep()] {
      SceneObject* o = c.Resolve(path);
      if (!o) return c.Problem("reference \"" + path + "\" resolves to nothing");
      if constexpr (std::is_same_v<T, SceneObject>) {
        m = Ref<T>(o);
      } else {
        T* t = o->GetComponent<T>();
        if (!t) return c.Problem("\"" + path + "\" has no component of the field's type");
        m = Ref<T>(t);
      }
    });
  }
  static nlohmann::json Get(const Ref<T>& m, FieldReadContext& c) {
    // Comes back through Set as a null, which resets the reference.
    if (!m) return nullptr;
    if constexpr (std::is_same_v<T, SceneObject>)
      return c.Name(*m.Get());
    else
      return c.Name(m->Owner());
  }
};

template <typename T>
struct FieldCodec<std::vector<T>> {
  static constexpr const char* kKind = "list";
  static void Set(std::vector<T>& m, const nlohmann::json& j, SceneObject& o, FieldContext& c) {
    if (!j.is_array()) return c.Problem("expected an array");
    m.clear();
    // Sized once, before the elements are set: reference elements defer calls that hold their
    // addresses, and growing the list later would move them. Clearing first gives each element a
    // fresh default, so for a list of ints [1, "x", 3] yields 1, 0, 3 and one problem.
    m.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) FieldCodec<T>::Set(m[i], j[i], o, c);
  }
  static nlohmann::json Get(const std::vector<T>& m, FieldReadContext& c) {
    nlohmann::json j = nlohmann::json::array();
    for (const T& v : m) j.push_back(FieldCodec<T>::Get(v, c));
    return j;
  }
};

template <typename T>
template <typename M>
TypeBuilder<T>& TypeBuilder<T>::Field(std::string name, M T::*member) {
  FieldInfo f{std::move(name),
              FieldCodec<M>::kKind,
              [member](Component& c, const nlohmann::json& j, FieldContext& ctx) {
                // The cast is unchecked: the entry must be used on components of type T, as when a
                // type is found by the component's own class.
                FieldCodec<M>::Set(static_cast<T&>(c).*member, j, c.Owner(), ctx);
              },
              {},
              {}};
  // A codec without Get leaves the field write-only (clones keep its default).
  if constexpr (requires(const M& m, FieldReadContext& ctx) { FieldCodec<M>::Get(m, ctx); })
    f.get = [member](const Component& c, FieldReadContext& ctx) {
      return FieldCodec<M>::Get(static_cast<const T&>(c).*member, ctx);
    };
  // Appended, so fields are listed, and copied by a clone, in the order they were registered.
  t_.fields.push_back(std::move(f));
  return *this;
}

template <typename T>
TypeBuilder<T> RegisterComponent(std::string name) {
  // Registered under typeid(T), the key by which a live component's type is found again. The
  // factory captures nothing and adds a T to the object it is given.
  ComponentType& t = ComponentRegistry::Get().Add(
      std::move(name), typeid(T), [](SceneObject& o) -> Component& { return o.AddComponent<T>(); });
  return TypeBuilder<T>(t);
}

}  // namespace engine
