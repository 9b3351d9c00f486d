#pragma once
// Sets a component's field the way a template does (references relative to the component's
// object); a problem fails the test.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"

namespace testing_support {

inline void SetField(engine::Component& c, const char* type, const char* field,
                     const nlohmann::json& value) {
  struct Ctx : engine::FieldContext {
    engine::SceneObject& base;
    explicit Ctx(engine::SceneObject& o) : base(o) {}
    void Problem(const std::string& what) override { ADD_FAILURE() << what; }
    void Defer(engine::Callback<void()> fn) override { fn(); }
    engine::SceneObject* Resolve(const std::string& path) override { return base.Find(path); }
  } ctx(c.Owner());
  const engine::ComponentType* t = engine::ComponentRegistry::Get().Find(type);
  ASSERT_NE(t, nullptr) << type;
  const engine::FieldInfo* f = t->FindField(field);
  ASSERT_NE(f, nullptr) << field;
  f->set(c, value, ctx);
}

}  // namespace testing_support
