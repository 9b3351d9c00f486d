#pragma once
// Animation clips: per-bone rotation and position keys, looping or not, and named events at clip
// times. Rotations are local to the parent bone (the bind rotation is identity for the humanoid);
// positions are offsets from the bone's bind position, so one clip fits any body size.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace engine::anim {

template <typename V>
struct KeyTrack {
  std::vector<float> times;  // ascending
  std::vector<V> values;
  bool Empty() const { return times.empty(); }
};

struct BoneTrack {
  std::string bone;
  KeyTrack<glm::quat> rotation;
  KeyTrack<glm::vec3> position;
};

struct ClipEvent {
  float time = 0.0f;
  std::string name;  // the handler registered under this name for the object's components
};

class Clip {
 public:
  std::string name;
  float length = 1.0f;  // seconds, > 0
  bool loop = true;
  bool smooth = true;  // ease in and out between keys (pendulum-like swings); else linear
  std::vector<BoneTrack> tracks;
  std::vector<ClipEvent> events;  // ascending time
  // Travel the clip carries the character by, in its own frame, metres per second of clip
  // time (a run cycle's forward speed); only animators that apply root motion use it.
  glm::vec3 root_velocity{0.0f};

  // Clip-local time for an elapsed state time: wrapped when looping, clamped otherwise.
  float LocalTime(double elapsed) const;
  // Samples one track at clip-local time t; a track without keys of that kind gives the bind
  // pose (identity rotation, no offset).
  glm::quat SampleRotation(const BoneTrack& track, float t) const;
  glm::vec3 SamplePosition(const BoneTrack& track, float t) const;
  const BoneTrack* FindTrack(const std::string& bone) const;
};

// Normalized lerp along the shorter arc: close to a slerp for the angles between keys and poses,
// at a fraction of the cost.
inline glm::quat Nlerp(const glm::quat& a, const glm::quat& b, float f) {
  const float sign = glm::dot(a, b) < 0.0f ? -1.0f : 1.0f;
  return glm::normalize(a * (1.0f - f) + b * (f * sign));
}

// Clips by name.
using ClipSet = std::map<std::string, std::shared_ptr<const Clip>, std::less<>>;

// Reads clips from a JSON document; `source` names the file in error messages. Throws
// std::runtime_error naming the source and the clip at fault.
//   {"clips": {"Run": {"length": 0.6, "loop": true, "smooth": true,
//     "bones": {"UpperLeg.L": {"rot": [[0, [-40, 0, 0]], [0.3, [35, 0, 0]]],
//                              "pos": [[0, [0, 0.02, 0]]]}},
//     "events": [{"time": 0.5, "name": "AE_Step"}], "root_velocity": [0, 0, 3.5]}}}
// Rotation keys are Euler degrees (pitch x, yaw y, roll z); a clip's last key time may be at
// most its length, and a looping clip's keys wrap from the last back to the first.
void ParseClips(const nlohmann::json& doc, const std::string& source, ClipSet& out);
void LoadClipFile(const std::string& path, ClipSet& out);

// The JSON document of an animation file; throws std::runtime_error naming the file when it
// cannot be read or parsed.
nlohmann::json ReadJsonFile(const std::string& path);

}  // namespace engine::anim
