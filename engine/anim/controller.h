#pragma once
// The animator's state machine, described in data: parameters (bools and triggers), states that
// play clips, and transitions with conditions, an optional exit time and a cross-fade.
//
//   {"clips": ["humanoid"],
//    "parameters": {"IsRun": "bool", "HitFly": "trigger"},
//    "default": "Idle",
//    "states": {"Idle": {"clip": "Idle"}, "Run": {"clip": "Run", "speed": 1.0},
//               "HitFly": {"clip": "HitFly"}},
//    "transitions": [
//      {"from": "Idle", "to": "Run", "when": {"IsRun": true}, "fade": 0.15},
//      {"from": "Any", "to": "HitFly", "when": {"HitFly": true}, "fade": 0.05},
//      {"from": "Land", "to": "Idle", "exit": 1.0}]}
//
// "clips" names clip files (assets/anim/<name>.clips.json). "from": "Any" transitions are tested
// before the current state's own, in file order; they do not re-enter the state they lead to
// unless "self": true. "exit" is a normalized time of the current state's clip that must be
// reached first; a transition needs a condition or an exit time.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/clip.h"

namespace engine::anim {

enum class ParamKind { Bool, Trigger };

struct Parameter {
  std::string name;
  ParamKind kind = ParamKind::Bool;
  bool initial = false;
};

struct Condition {
  int param = 0;
  bool value = true;  // a trigger condition always wants true
};

struct Transition {
  static constexpr int kAny = -1;
  int from = kAny;
  int to = 0;
  std::vector<Condition> conditions;
  float fade = 0.15f;       // cross-fade, seconds of state time
  float exit_time = -1.0f;  // normalized; < 0: none
  bool can_self = false;    // an "Any" transition may restart its own target state
};

struct State {
  std::string name;
  std::shared_ptr<const Clip> clip;
  float speed = 1.0f;
  std::vector<int> track_slots;  // per clip track: its slot in Controller::bones
};

struct Controller {
  std::string name;
  std::vector<Parameter> parameters;
  std::vector<State> states;
  std::vector<Transition> transitions;  // "Any" ones first, then the rest, each in file order
  int default_state = 0;
  std::vector<std::string> bones;  // every bone some state's clip animates
  std::vector<int> rig_bones;      // per bone: its index in the humanoid rig, or -1

  // What every animator of this controller starts from, worked out once when it is parsed:
  // whether every bone is a rig bone (their rest pose is then the rig's bind pose, below, and
  // all of it unturned), and the bones by a cheap key of their names (NameKey), so that binding
  // compares a name only with the bones whose key it shares.
  bool rig_only = false;
  bool rest_unturned = false;            // rig_only, and every bind rotation is the identity
  std::vector<glm::vec3> rest_position;  // per bone: the rig's bind pose (rig_only)
  std::vector<glm::quat> rest_rotation;
  std::vector<int32_t> name_bucket;  // first bone per key bucket (a power of two), or -1
  std::vector<int32_t> name_next;    // per bone: the next bone in its bucket, or -1

  int FindParameter(std::string_view n) const;
  int FindState(std::string_view n) const;
  // The bucket of name_bucket that `name` falls in: the rig's names differ in their first,
  // middle or last letters, and fall in buckets of their own.
  size_t NameKey(std::string_view n) const {
    if (n.empty()) return 0;
    const size_t h = static_cast<unsigned char>(n.front()) +
                     static_cast<unsigned char>(n[n.size() / 2]) * 3u +
                     static_cast<unsigned char>(n.back()) * 5u;
    return h & (name_bucket.size() - 1);
  }
  // Fills in the start data above from the bones; the parser calls it.
  void PrepareStart();
};

// Builds a controller from its document, taking clips from `clips`. Throws std::runtime_error
// naming `source` and the entry at fault.
std::shared_ptr<const Controller> ParseController(const nlohmann::json& doc,
                                                  const std::string& source, const ClipSet& clips,
                                                  std::string name = "");

// A controller that cannot be had. `first` is set for the first caller only: the one that
// reports it (every later one gets the same error without the files being read again).
struct ControllerError : std::runtime_error {
  ControllerError(const std::string& what, bool first_time)
      : std::runtime_error(what), first(first_time) {}
  bool first;
};

// Controllers and clips by resource name from an asset folder, loaded once and kept; a file that
// fails is read once too, and its error kept.
class AnimLibrary {
 public:
  explicit AnimLibrary(std::string assets_dir) : dir_(std::move(assets_dir)) {}
  // <assets>/anim/<name>.controller.json; throws ControllerError naming the file.
  std::shared_ptr<const Controller> GetController(const std::string& name);
  // The clips of <assets>/anim/<name>.clips.json; throws std::runtime_error naming the file.
  const ClipSet& GetClips(const std::string& name);
  // How many times a file was read (what the caches save).
  size_t FilesRead() const { return files_read_; }

 private:
  std::string dir_;
  std::vector<std::pair<std::string, ClipSet>> clip_files_;
  std::vector<std::pair<std::string, std::shared_ptr<const Controller>>> controllers_;
  std::vector<std::pair<std::string, std::string>> failed_clips_, failed_controllers_;
  size_t files_read_ = 0;
};

}  // namespace engine::anim
