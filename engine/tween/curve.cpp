/*
 * Builds keyframed curves, evaluates them, and converts them to and from JSON. Keys enter a curve
 * through AddKey, which keeps them sorted with no two at the same time; Evaluate relies on this
 * for its binary search and for dividing by the gap between neighbours. Loading runs from the
 * file's text through the parser to FromJson, and each stage throws an error that names the place.
 * An empty curve is valid in memory, but not as an asset file.
 */
#include "engine/tween/curve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/json_read.h"
#include "engine/platform/files.h"

namespace engine {

// The keys may come in any order. Of two with the same time the later one wins: times 1, 0, 1
// leave two keys, the one at 1 being the third given.
AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
  for (const Keyframe& k : keys) AddKey(k);
}

// The slopes of 1 matter: with them the Hermite blend reduces to exactly s, while slopes of 0
// would give the curve of EaseInOut.
AnimationCurve AnimationCurve::Linear() {
  return AnimationCurve({{0, 0, 1, 1}, {1, 1, 1, 1}});
}
// With flat ends the blend is 3s^2 - 2s^3, so a progress of 0.25 gives 0.15625 and 0.5 gives 0.5.
AnimationCurve AnimationCurve::EaseInOut() {
  return AnimationCurve({{0, 0, 0, 0}, {1, 1, 0, 0}});
}

void AnimationCurve::AddKey(const Keyframe& key) {
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                             [](const Keyframe& k, float t) { return k.time < t; });
  if (it != keys_.end() && it->time == key.time)
    *it = key;
  else
    keys_.insert(it, key);
}

float AnimationCurve::Evaluate(float t) const {
  if (keys_.empty()) return 0.0f;
  if (t <= keys_.front().time) return keys_.front().value;
  if (t >= keys_.back().time) return keys_.back().value;
  // For t strictly between the first and last key, hi is the first key later than t. It then has a
  // neighbour before it, and dt is above 0.
  auto hi = std::upper_bound(keys_.begin(), keys_.end(), t,
                             [](float v, const Keyframe& k) { return v < k.time; });
  const Keyframe& k1 = *hi;
  const Keyframe& k0 = *(hi - 1);
  const float dt = k1.time - k0.time;
  // An infinite slope on either side holds k0's value until k1's time is reached. Put into the
  // formula below, it could yield infinity or NaN.
  if (!std::isfinite(k0.out_tangent) || !std::isfinite(k1.in_tangent)) return k0.value;
  const float s = (t - k0.time) / dt;
  const float s2 = s * s, s3 = s2 * s;
  const float h00 = 2 * s3 - 3 * s2 + 1;
  const float h10 = s3 - 2 * s2 + s;
  const float h01 = -2 * s3 + 3 * s2;
  const float h11 = s3 - s2;
  // The tangents are slopes per unit of time while s runs from 0 to 1, hence the factor dt: over a
  // gap of 2, a slope of 1 counts as 2.
  return h00 * k0.value + h10 * dt * k0.out_tangent + h01 * k1.value + h11 * dt * k1.in_tangent;
}

namespace {

// "$.Curve.keys[2].time": the place of a key's member.
std::string KeyPath(const std::string& where, size_t i, const char* member) {
  std::string at = where + ".keys[" + std::to_string(i) + "]";
  if (member) at += std::string(".") + member;
  return at;
}

// A missing member is reported at the key, a wrong value at the member itself.
float Number(const nlohmann::json& k, const char* name, const std::string& where, size_t i) {
  auto it = k.find(name);
  if (it == k.end())
    ThrowJsonError({}, KeyPath(where, i, nullptr), std::string("a key needs \"") + name + "\"");
  if (!it->is_number() || !FitsFloat(*it))
    ThrowJsonError({}, KeyPath(where, i, name), "expected a number that fits a float");
  return it->get<float>();
}

// A missing tangent is flat (0). Infinity is accepted as a word because JSON has no number for it.
float Tangent(const nlohmann::json& k, const char* name, const std::string& where, size_t i) {
  auto it = k.find(name);
  if (it == k.end()) return 0.0f;
  if (it->is_number() && FitsFloat(*it)) return it->get<float>();
  if (it->is_string()) {
    const std::string s = it->get<std::string>();
    if (s == "inf" || s == "Infinity") return std::numeric_limits<float>::infinity();
    if (s == "-inf" || s == "-Infinity") return -std::numeric_limits<float>::infinity();
  }
  ThrowJsonError({}, KeyPath(where, i, name), "expected a number that fits a float, or \"inf\"");
}

}  // namespace

// Keys need not be sorted in the file, and a later key replaces an earlier one at the same time.
// An empty array gives an empty curve without an error.
AnimationCurve AnimationCurve::FromJson(const nlohmann::json& j, const std::string& where) {
  if (!j.is_object() || !j.contains("keys") || !j["keys"].is_array())
    throw std::runtime_error(where + ": a curve needs a \"keys\" array");
  AnimationCurve c;
  const auto& keys = j["keys"];
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto& k = keys[i];
    if (!k.is_object())
      ThrowJsonError({}, KeyPath(where, i, nullptr),
                     "expected an object with \"time\" and \"value\"");
    Keyframe f;
    f.time = Number(k, "time", where, i);
    f.value = Number(k, "value", where, i);
    f.in_tangent = Tangent(k, "inTangent", where, i);
    f.out_tangent = Tangent(k, "outTangent", where, i);
    c.AddKey(f);
  }
  return c;
}

nlohmann::json AnimationCurve::ToJson() const {
  // JSON numbers cannot be infinite, so step tangents are written as the words Tangent reads back.
  auto tangent = [](float v) -> nlohmann::json {
    if (std::isfinite(v)) return v;
    return v > 0 ? "inf" : "-inf";
  };
  nlohmann::json keys = nlohmann::json::array();
  for (const Keyframe& k : keys_)
    keys.push_back({{"time", k.time},
                    {"value", k.value},
                    {"inTangent", tangent(k.in_tangent)},
                    {"outTangent", tangent(k.out_tangent)}});
  return {{"keys", keys}};
}

CurveAsset LoadCurveAssetFrom(const std::string& assets_dir, const std::string& name) {
  const std::string path = assets_dir + "/curves/" + name + ".json";
  auto text = Files::ReadText(path);
  if (!text) throw std::runtime_error("curve asset \"" + name + "\": cannot read " + path);
  nlohmann::json j;
  try {
    j = ParseJson(*text);
  } catch (const JsonParseError& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  if (!j.is_object() || !j.contains("Curve"))
    throw std::runtime_error(path + ": $: a curve asset needs a \"Curve\" object");
  CurveAsset a;
  if (auto it = j.find("type"); it != j.end()) {
    if (!it->is_string()) throw std::runtime_error(path + ": $.type: expected a string");
    a.type = it->get<std::string>();
  }
  a.curve = AnimationCurve::FromJson(j["Curve"], path + ": $.Curve");
  // FromJson lets an empty curve through, and it would evaluate to 0 everywhere, so an asset
  // without keys is refused here.
  if (a.curve.Empty()) throw std::runtime_error(path + ": $.Curve.keys: the curve has no keys");
  return a;
}

CurveAsset LoadCurveAsset(const std::string& name) {
  return LoadCurveAssetFrom(Engine::Current().AssetsDir(), name);
}

}  // namespace engine
