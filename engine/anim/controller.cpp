/*
 * Turns JSON descriptions of animation state machines into immutable Controller objects and caches
 * them by name. GetController reads the document, gathers the clip sets it names through GetClips,
 * and hands both to ParseController. Parsing resolves names to indices stage by stage: parameters
 * and states first, then bone tables through PrepareStart, then the default state and the
 * transitions, which look up what came before. A problem at any stage throws, so no half-built
 * controller gets out; the library keeps the error text and throws it again for later requests.
 */
#include "engine/anim/controller.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/anim/skeleton.h"
#include "engine/core/json_read.h"

namespace engine::anim {

namespace {

// The kind is tested first, so FitsFloat only sees numbers and a string or null simply fails.
// Callers use it the same way, to guard their get<float>().
bool IsFloat(const nlohmann::json& j) {
  return j.is_number() && FitsFloat(j);
}

}  // namespace

// Linear scan for an exact match. The -1 for an unknown name is what ParseController tests before
// it uses the result as an index.
int Controller::FindParameter(std::string_view n) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == n) return static_cast<int>(i);
  return -1;
}

int Controller::FindState(std::string_view n) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == n) return static_cast<int>(i);
  return -1;
}

// Needs bones and rig_bones filled in with one entry each per bone. Everything is assigned afresh,
// so a second call replaces the earlier tables.
void Controller::PrepareStart() {
  const size_t n = bones.size();
  // Doubles until there are at least two buckets per bone: 12 bones need 24, so 8 goes to 16, then
  // 32. The size must stay a power of two because NameKey masks with size - 1.
  size_t buckets = 8;
  while (buckets < n * 2) buckets *= 2;
  // Sized before the loop below, since NameKey takes its mask from name_bucket.size().
  name_bucket.assign(buckets, -1);
  name_next.assign(n, -1);
  // Bones are chained in slot order within a bucket.
  for (size_t i = n; i-- > 0;) {
    // With 32 buckets, "Hips" gives 72 + 3 * 112 + 5 * 115 = 983, and 983 & 31 is bucket 23. Each
    // bone is put in front of the chain, so going through the slots backwards leaves the lowest
    // one at the head.
    int32_t& head = name_bucket[NameKey(bones[i])];
    name_next[i] = head;
    head = static_cast<int32_t>(i);
  }
  const Skeleton& rig = Skeleton::Humanoid();
  // The size test keeps a rig_bones list that does not match the bones from passing. With no bones
  // at all both tests hold and rig_only is true.
  rig_only = rig_bones.size() == n &&
             std::all_of(rig_bones.begin(), rig_bones.end(), [](int r) { return r >= 0; });
  // Zero offset and identity rotation stand for every bone unless all of them are in the rig; one
  // foreign bone leaves the whole table at these values.
  rest_position.assign(n, glm::vec3(0.0f));
  rest_rotation.assign(n, glm::quat(1, 0, 0, 0));
  if (rig_only)
    for (size_t i = 0; i < n; ++i) {
      rest_position[i] = rig.Bone(static_cast<size_t>(rig_bones[i])).bind_position;
      rest_rotation[i] = rig.Bone(static_cast<size_t>(rig_bones[i])).bind_rotation;
    }
  // rig_only has to be tested too: without it the identity placeholders above would pass as a real
  // unturned rest pose. The comparison is exact, with no tolerance.
  rest_unturned =
      rig_only && std::all_of(rest_rotation.begin(), rest_rotation.end(),
                              [](const glm::quat& q) { return q == glm::quat(1, 0, 0, 0); });
}

std::shared_ptr<const Controller> ParseController(const nlohmann::json& doc,
                                                  const std::string& source, const ClipSet& clips,
                                                  std::string name) {
  if (!doc.is_object()) ThrowJsonError(source, {}, "expected an object");
  auto c = std::make_shared<Controller>();
  c->name = std::move(name);

  if (doc.contains("parameters")) {
    if (!doc["parameters"].is_object())
      ThrowJsonError(source, {}, "\"parameters\" must be an object");
    for (const auto& [pname, kind] : doc["parameters"].items()) {
      Parameter p;
      p.name = pname;
      // Comparing the json value directly means a kind that is not a string equals neither word
      // and ends in the error below.
      if (kind == "bool") {
        p.kind = ParamKind::Bool;
      } else if (kind == "trigger") {
        p.kind = ParamKind::Trigger;
      } else {
        ThrowJsonError(source, {}, "parameter \"" + pname + "\" must be \"bool\" or \"trigger\"");
      }
      c->parameters.push_back(std::move(p));
    }
  }

  // contains comes before each [] because indexing a const json object needs the key to exist.
  if (!doc.contains("states") || !doc["states"].is_object() || doc["states"].empty())
    ThrowJsonError(source, {}, "\"states\" must be an object with at least one state");
  for (const auto& [sname, sj] : doc["states"].items()) {
    const std::string where = "state \"" + sname + "\"";
    if (!sj.is_object() || !sj.contains("clip") || !sj["clip"].is_string())
      ThrowJsonError(source, {}, where + " needs a \"clip\" name");
    State s;
    s.name = sname;
    const std::string clip = sj["clip"].get<std::string>();
    auto it = clips.find(clip);
    if (it == clips.end())
      ThrowJsonError(source, {}, where + " plays the unknown clip \"" + clip + "\"");
    s.clip = it->second;
    if (sj.contains("speed")) {
      if (!IsFloat(sj["speed"]) || sj["speed"].get<float>() < 0.0f)
        ThrowJsonError(source, {},
                       where + ": \"speed\" must be a number of at least 0 that fits a float");
      s.speed = sj["speed"].get<float>();
    }
    for (const BoneTrack& t : s.clip->tracks) {
      // Gives each bone name one slot, shared by all states. If the first state animates Hips and
      // Spine and the next Spine and Head, bones becomes Hips, Spine, Head and the second state's
      // track_slots are 1, 2.
      auto b = std::find(c->bones.begin(), c->bones.end(), t.bone);
      if (b == c->bones.end()) {
        c->bones.push_back(t.bone);
        // push_back may have moved the storage, so the iterator is taken again before the slot is
        // computed from it.
        b = c->bones.end() - 1;
      }
      s.track_slots.push_back(static_cast<int>(b - c->bones.begin()));
    }
    c->states.push_back(std::move(s));
  }

  // Animators bind to these by name, every one of them: the rig's own are known at once.
  for (const std::string& b : c->bones) c->rig_bones.push_back(Skeleton::Humanoid().IndexOf(b));
  // Runs only once rig_bones is complete, as rig_only and the rest pose are derived from it.
  c->PrepareStart();

  // Without this entry default_state stays 0, the first state by sorted name, since nlohmann::json
  // iterates object keys in sorted order, not file order.
  if (doc.contains("default")) {
    if (!doc["default"].is_string()) ThrowJsonError(source, {}, "\"default\" must be a state name");
    c->default_state = c->FindState(doc["default"].get<std::string>());
    if (c->default_state < 0)
      ThrowJsonError(source, {},
                     "the default state \"" + doc["default"].get<std::string>() + "\" is unknown");
  }

  // Collected apart and joined at the end: own A, Any B, own C, Any D in the document become B, D,
  // A, C.
  std::vector<Transition> any, own;
  if (doc.contains("transitions")) {
    if (!doc["transitions"].is_array())
      ThrowJsonError(source, {}, "\"transitions\" must be a list");
    int index = 0;
    for (const auto& tj : doc["transitions"]) {
      // Entries have no name, so messages count them from 0.
      const std::string where = "transition " + std::to_string(index++);
      if (!tj.is_object() || !tj.contains("from") || !tj["from"].is_string() ||
          !tj.contains("to") || !tj["to"].is_string())
        ThrowJsonError(source, {}, where + " needs \"from\" and \"to\" state names");
      Transition t;
      const std::string from = tj["from"].get<std::string>(), to = tj["to"].get<std::string>();
      // kAny and FindState's "not found" are both -1, so the check below must look at the text as
      // well. "Any" is taken as the wildcard even if a state has that name.
      t.from = from == "Any" ? Transition::kAny : c->FindState(from);
      if (from != "Any" && t.from < 0)
        ThrowJsonError(source, {}, where + " comes from the unknown state \"" + from + "\"");
      t.to = c->FindState(to);
      if (t.to < 0)
        ThrowJsonError(source, {}, where + " leads to the unknown state \"" + to + "\"");
      if (tj.contains("when")) {
        if (!tj["when"].is_object())
          ThrowJsonError(source, {}, where + ": \"when\" must be an object");
        for (const auto& [pname, v] : tj["when"].items()) {
          const int p = c->FindParameter(pname);
          if (p < 0)
            ThrowJsonError(source, {}, where + " tests the unknown parameter \"" + pname + "\"");
          if (!v.is_boolean())
            ThrowJsonError(source, {},
                           where + ": the value for \"" + pname + "\" must be true or false");
          if (c->parameters[static_cast<size_t>(p)].kind == ParamKind::Trigger && !v.get<bool>())
            ThrowJsonError(source, {},
                           where + ": the trigger \"" + pname + "\" can only be tested for true");
          t.conditions.push_back({p, v.get<bool>()});
        }
      }
      if (tj.contains("fade")) {
        if (!IsFloat(tj["fade"]) || tj["fade"].get<float>() < 0.0f)
          ThrowJsonError(source, {},
                         where + ": \"fade\" must be a number of at least 0 that fits a float");
        t.fade = tj["fade"].get<float>();
      }
      if (tj.contains("exit")) {
        if (!IsFloat(tj["exit"]) || tj["exit"].get<float>() < 0.0f)
          ThrowJsonError(source, {},
                         where + ": \"exit\" must be a number of at least 0 that fits a float");
        t.exit_time = tj["exit"].get<float>();
      }
      if (tj.contains("self")) {
        if (!tj["self"].is_boolean())
          ThrowJsonError(source, {}, where + ": \"self\" must be true or false");
        t.can_self = tj["self"].get<bool>();
      }
      // An empty "when" object counts as no condition. An "exit" of 0 does count as given, because
      // only the negative default means none.
      if (t.conditions.empty() && t.exit_time < 0.0f)
        ThrowJsonError(source, {}, where + " needs a \"when\" condition or an \"exit\" time");
      (t.from == Transition::kAny ? any : own).push_back(std::move(t));
    }
  }
  c->transitions = std::move(any);
  c->transitions.insert(c->transitions.end(), own.begin(), own.end());
  return c;
}

// The reference points into a vector that grows when another clip file is loaded, so use or copy
// the set before asking for a different name.
const ClipSet& AnimLibrary::GetClips(const std::string& name) {
  for (auto& [n, set] : clip_files_)
    if (n == name) return set;
  for (auto& [n, error] : failed_clips_)
    if (n == name) throw std::runtime_error(error);
  ClipSet set;
  // Counted before loading, so a failed read counts as well.
  ++files_read_;
  try {
    LoadClipFile(dir_ + "/anim/" + name + ".clips.json", set);
  } catch (const std::exception& e) {
    // The first caller gets the original exception; later ones get a runtime_error with the same
    // text.
    failed_clips_.emplace_back(name, e.what());
    throw;
  }
  clip_files_.emplace_back(name, std::move(set));
  return clip_files_.back().second;
}

std::shared_ptr<const Controller> AnimLibrary::GetController(const std::string& name) {
  for (auto& [n, c] : controllers_)
    if (n == name) return c;
  for (auto& [n, error] : failed_controllers_)
    if (n == name) throw ControllerError(error, false);
  const std::string path = dir_ + "/anim/" + name + ".controller.json";
  try {
    ++files_read_;
    const nlohmann::json doc = ReadJsonFile(path);
    ClipSet clips;
    if (doc.is_object() && doc.contains("clips")) {
      if (!doc["clips"].is_array())
        ThrowJsonError(path, {}, "\"clips\" must be a list of clip file names");
      for (const auto& f : doc["clips"]) {
        if (!f.is_string()) ThrowJsonError(path, {}, "\"clips\" must be a list of clip file names");
        // Copied into the local set at once, before the next GetClips call can move the cached
        // one. A clip file that fails makes this controller fail too, with the clip file's
        // message.
        const ClipSet& set = GetClips(f.get<std::string>());
        clips.insert(set.begin(), set.end());
      }
    }
    auto c = ParseController(doc, path, clips, name);
    // Reached only after a successful parse, so a name ends up either here or among the failures.
    controllers_.emplace_back(name, c);
    return c;
  } catch (const std::exception& e) {
    // Any failure above, in reading, clips or parsing, lands here. The true flag marks the first
    // report for this controller name; the lookup at the top passes false from then on.
    failed_controllers_.emplace_back(name, e.what());
    throw ControllerError(e.what(), true);
  }
}

}  // namespace engine::anim
