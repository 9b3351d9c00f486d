#pragma once
// Keyframed curves: keys with a value and in/out tangents, Hermite-interpolated between keys.
// As an ease a curve is evaluated at the tween's progress 0..1 and its value is the eased
// progress. Curve data assets live in the assets folder as curves/<Name>.json.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace engine {

struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  float in_tangent = 0.0f;   // slope arriving at the key (value per unit of time)
  float out_tangent = 0.0f;  // slope leaving the key; an infinite tangent holds the value (a step)
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // Straight line from (0, 0) to (1, 1).
  static AnimationCurve Linear();
  // Smooth start and end from (0, 0) to (1, 1) (zero tangents at both keys).
  static AnimationCurve EaseInOut();

  // Keys are kept sorted by time; a key at the time of another replaces it.
  void AddKey(const Keyframe& key);
  const std::vector<Keyframe>& Keys() const { return keys_; }
  bool Empty() const { return keys_.empty(); }

  // Value at `time`: before the first key the first value, after the last the last value; an
  // empty curve gives 0.
  float Evaluate(float time) const;

  // JSON: {"keys": [{"time": 0, "value": 0, "inTangent": 0, "outTangent": 2}, ...]}. Tangents
  // may be omitted (0) or written as "inf" for a step; numbers must fit a float. Throws
  // std::runtime_error naming the place: `where` names `j` ("curves/Pop.json: $.Curve"), and the
  // message goes on with the key ("...: $.Curve.keys[2].value: expected a number ...").
  static AnimationCurve FromJson(const nlohmann::json& j, const std::string& where);
  nlohmann::json ToJson() const;

 private:
  std::vector<Keyframe> keys_;
};

// A curve data asset: {"type": "<asset type>", "Curve": {"keys": [...]}}.
struct CurveAsset {
  std::string type;  // the asset's declared type ("" when the file names none)
  AnimationCurve curve;
};

// Loads the curve asset of that resource name from the running engine's assets folder
// (<assets>/curves/<name>.json), reading the file each call. Throws std::runtime_error naming
// the file and what is wrong when it is missing or broken.
CurveAsset LoadCurveAsset(const std::string& name);
CurveAsset LoadCurveAssetFrom(const std::string& assets_dir, const std::string& name);

}  // namespace engine
