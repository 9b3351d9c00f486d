/*
 * Turns JSON animation documents into immutable, shared clips and samples those clips at a given
 * time. Loading goes from the file's text to a JSON document to one clip per entry, and each value
 * is checked before it is stored, so the sampling side does no checks of its own beyond tracks
 * without keys. To sample, a caller first maps elapsed state time to clip time with LocalTime,
 * then asks for a bone's rotation or position. Both samplers share one key search and differ only
 * in how they blend the two keys found.
 */
#include "engine/anim/clip.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/json_read.h"
#include "engine/core/scene_object.h"
#include "engine/platform/files.h"

namespace engine::anim {

namespace {

// Finds the key pair around t and the blend factor between them; wraps for looping clips.
template <typename V>
void Bracket(const KeyTrack<V>& k, float t, float length, bool loop, bool smooth, size_t& a,
             size_t& b, float& f) {
  // Needs at least one key: n - 1 would wrap around on an empty track, so both samplers test
  // Empty() first.
  const size_t n = k.times.size();
  // Finds the first key strictly after t, so a time exactly on a key makes that key a, with f = 0.
  auto it = std::upper_bound(k.times.begin(), k.times.end(), t);
  if (it == k.times.begin()) {
    if (!loop || n == 1) {
      a = b = 0;
      f = 0.0f;
      return;
    }
    // Before the first key of a looping clip: between the last key (one length earlier) and it.
    a = n - 1;
    b = 0;
    // The first key is moved one length later to measure the gap across the loop's seam. With keys
    // at 0.1 and 0.5 in a clip of length 0.6 the span is 0.2; t = 0.05 counts as 0.65 and gives f
    // = 0.75.
    const float span = k.times[0] + length - k.times[a];
    f = span > 0.0f ? (t + length - k.times[a]) / span : 0.0f;
  } else if (it == k.times.end()) {
    a = n - 1;
    if (!loop || n == 1) {
      b = a;
      f = 0.0f;
      return;
    }
    b = 0;
    const float span = k.times[0] + length - k.times[a];
    // Same seam seen from its other side: with those keys, t = 0.55 gives f = 0.25. Keys at both 0
    // and the full length leave a span of 0, where the test avoids the division and the last key
    // holds.
    f = span > 0.0f ? (t - k.times[a]) / span : 0.0f;
  } else {
    b = static_cast<size_t>(it - k.times.begin());
    a = b - 1;
    const float span = k.times[b] - k.times[a];
    f = span > 0.0f ? (t - k.times[a]) / span : 0.0f;
  }
  f = std::clamp(f, 0.0f, 1.0f);
  // Smoothstep: flat at both keys and unchanged at the midpoint; 0.25 becomes 0.15625.
  if (smooth) f = f * f * (3.0f - 2.0f * f);
}

bool IsFloat(const nlohmann::json& j) {
  return j.is_number() && FitsFloat(j);
}

glm::vec3 ReadVec3(const nlohmann::json& j, const std::string& source, const std::string& where) {
  if (!j.is_array() || j.size() != 3 || !IsFloat(j[0]) || !IsFloat(j[1]) || !IsFloat(j[2]))
    ThrowJsonError(source, where, "expected [x, y, z] of numbers that fit a float");
  return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

// Appends to out and checks times against clip.length, so the length must be set before the call.
// The conv argument turns each triple into the track's value type.
template <typename V, typename Conv>
void ReadKeys(const nlohmann::json& j, const Clip& clip, const std::string& source,
              const std::string& where, KeyTrack<V>& out, Conv conv) {
  if (!j.is_array() || j.empty())
    ThrowJsonError(source, where, "expected a list of [time, [x, y, z]] keys");
  for (const auto& key : j) {
    if (!key.is_array() || key.size() != 2 || !IsFloat(key[0]))
      ThrowJsonError(source, where, "a key must be [time, [x, y, z]]");
    const float t = key[0].get<float>();
    // The small tolerance lets a last key through that lies a hair past the length.
    if (t < 0.0f || t > clip.length + 1e-4f)
      ThrowJsonError(source, where,
                     "key time " + std::to_string(t) + " lies outside the clip's length");
    // Equal times are refused too: the binary search in Bracket needs sorted keys, and each
    // neighbouring pair then has a span above 0.
    if (!out.times.empty() && t <= out.times.back())
      ThrowJsonError(source, where, "key times must ascend");
    out.times.push_back(t);
    out.values.push_back(conv(ReadVec3(key[1], source, where)));
  }
}

}  // namespace

// Elapsed time stays a double until it is reduced, so a long-running loop keeps its precision.
// With length 0.6, an elapsed 1.5 gives 0.3 when looping and 0.6 when not.
float Clip::LocalTime(double elapsed) const {
  if (elapsed <= 0.0) return 0.0f;
  if (!loop) return static_cast<float>(std::min<double>(elapsed, length));
  return static_cast<float>(std::fmod(elapsed, static_cast<double>(length)));
}

glm::quat Clip::SampleRotation(const BoneTrack& track, float t) const {
  if (track.rotation.Empty()) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  size_t a, b;
  float f;
  Bracket(track.rotation, t, length, loop, smooth, a, b, f);
  // Returns the stored key as it is when there is nothing to blend, saving the normalization.
  if (a == b || f <= 0.0f) return track.rotation.values[a];
  return Nlerp(track.rotation.values[a], track.rotation.values[b], f);
}

glm::vec3 Clip::SamplePosition(const BoneTrack& track, float t) const {
  if (track.position.Empty()) return glm::vec3(0.0f);
  size_t a, b;
  float f;
  Bracket(track.position, t, length, loop, smooth, a, b, f);
  return glm::mix(track.position.values[a], track.position.values[b], f);
}

// Linear search by name; the pointer refers into tracks and lasts only as long as the clip does
// and that list is unchanged.
const BoneTrack* Clip::FindTrack(const std::string& bone) const {
  for (const BoneTrack& t : tracks)
    if (t.bone == bone) return &t;
  return nullptr;
}

// Each clip enters out only once it is fully read. An error therefore leaves the clips before it
// in out, and a name already there is replaced while holders of the old pointer keep the old clip.
void ParseClips(const nlohmann::json& doc, const std::string& source, ClipSet& out) {
  if (!doc.is_object() || !doc.contains("clips") || !doc["clips"].is_object())
    ThrowJsonError(source, "document", "expected an object with a \"clips\" object");
  for (const auto& [name, j] : doc["clips"].items()) {
    const std::string where = "clip \"" + name + "\"";
    if (!j.is_object()) ThrowJsonError(source, where, "expected an object");
    auto clip = std::make_shared<Clip>();
    clip->name = name;
    if (!j.contains("length") || !IsFloat(j["length"]) || j["length"].get<float>() <= 0.0f)
      ThrowJsonError(source, where, "\"length\" must be a number above 0 that fits a float");
    // Set before bones and events, whose times are checked against it.
    clip->length = j["length"].get<float>();
    if (j.contains("loop")) {
      if (!j["loop"].is_boolean()) ThrowJsonError(source, where, "\"loop\" must be true or false");
      clip->loop = j["loop"].get<bool>();
    }
    if (j.contains("smooth")) {
      if (!j["smooth"].is_boolean())
        ThrowJsonError(source, where, "\"smooth\" must be true or false");
      clip->smooth = j["smooth"].get<bool>();
    }
    if (j.contains("root_velocity"))
      clip->root_velocity = ReadVec3(j["root_velocity"], source, where + " root_velocity");
    if (j.contains("bones")) {
      if (!j["bones"].is_object()) ThrowJsonError(source, where, "\"bones\" must be an object");
      for (const auto& [bone, bj] : j["bones"].items()) {
        const std::string bw = where + ", bone \"" + bone + "\"";
        if (!bj.is_object())
          ThrowJsonError(source, bw, "expected an object with \"rot\" and/or \"pos\"");
        BoneTrack track;
        track.bone = bone;
        // Unknown keys are errors, so a misspelt "rot" cannot pass as a bone that simply does not
        // move.
        for (const auto& [key, _] : bj.items())
          if (key != "rot" && key != "pos")
            ThrowJsonError(source, bw, "unknown key \"" + key + "\"");
        if (bj.contains("rot"))
          ReadKeys(bj["rot"], *clip, source, bw + " rot", track.rotation,
                   [](const glm::vec3& e) { return EulerToQuat(e); });
        if (bj.contains("pos"))
          ReadKeys(bj["pos"], *clip, source, bw + " pos", track.position,
                   [](const glm::vec3& p) { return p; });
        clip->tracks.push_back(std::move(track));
      }
    }
    if (j.contains("events")) {
      if (!j["events"].is_array()) ThrowJsonError(source, where, "\"events\" must be a list");
      for (const auto& e : j["events"]) {
        if (!e.is_object() || !e.contains("time") || !IsFloat(e["time"]) || !e.contains("name") ||
            !e["name"].is_string() || e["name"].get<std::string>().empty())
          ThrowJsonError(source, where,
                         "an event must be {\"time\": seconds, \"name\": \"Handler\"}");
        const float t = e["time"].get<float>();
        // Unlike key times, event times get no tolerance past the length; exactly the length is
        // accepted.
        if (t < 0.0f || t > clip->length)
          ThrowJsonError(source, where,
                         "event time " + std::to_string(t) + " lies outside the clip");
        clip->events.push_back({t, e["name"].get<std::string>()});
      }
      // The document may list events in any order; those at the same time keep their order from
      // the document.
      std::stable_sort(clip->events.begin(), clip->events.end(),
                       [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
    }
    out[name] = std::move(clip);
  }
}

nlohmann::json ReadJsonFile(const std::string& path) {
  std::optional<std::string> text = Files::ReadText(path);
  if (!text) throw std::runtime_error(path + ": cannot read the file");
  try {
    return ParseJson(*text);
  } catch (const JsonParseError& e) {
    // The parser sees only the text, so the path is added to its message here.
    throw std::runtime_error(path + ": " + e.what());
  }
}

void LoadClipFile(const std::string& path, ClipSet& out) {
  ParseClips(ReadJsonFile(path), path, out);
}

}  // namespace engine::anim
