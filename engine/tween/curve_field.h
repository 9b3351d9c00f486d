#pragma once
// Lets a component carry an AnimationCurve as a template field (written as the curve's JSON, and
// read back the same way, so clones copy it). A problem names the key: "curve.keys[1].time: ...".
#include "engine/core/fields.h"
#include "engine/tween/curve.h"

namespace engine {

template <>
struct FieldCodec<AnimationCurve> {
  static constexpr const char* kKind = "curve";
  static void Set(AnimationCurve& m, const nlohmann::json& j, SceneObject&, FieldContext& c) {
    try {
      m = AnimationCurve::FromJson(j, "curve");
    } catch (const std::exception& e) {
      c.Problem(e.what());
    }
  }
  static nlohmann::json Get(const AnimationCurve& m, FieldReadContext&) { return m.ToJson(); }
};

}  // namespace engine
