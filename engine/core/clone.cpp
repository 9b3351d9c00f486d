/*
 * Copies a scene object in two passes inside one scene batch. Tree walks the original depth first,
 * makes the objects and their components, and leaves behind a map from originals to copies and a
 * list of component pairs. Fields then walks those pairs and carries the values over, directly or
 * as JSON, with the Cloner serving as both the reading and the writing context. References are
 * resolved last, by calls the codecs deferred, and the batch is closed after that.
 */
#include "engine/core/clone.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/platform/log.h"

namespace engine {

namespace {

// The message text is the key, so two different texts are both logged while a repeat of either is
// dropped.
void WarnOnce(const std::string& what) {
  static std::set<std::string> told;
  if (told.insert(what).second) Log::Warning(what);
}

void InfoOnce(const std::string& what) {
  static std::set<std::string> told;
  if (told.insert(what).second) Log::Info(what);
}

// Reference fields travel as "#<n>", an index into the objects the original's fields name.
struct Cloner final : FieldReadContext, FieldContext {
  std::unordered_map<const SceneObject*, SceneObject*> copy_of;
  // Filled by Name, one entry per call: a target that two fields refer to gets two numbers.
  std::vector<Ref<SceneObject>> named;
  std::vector<Callback<void()>> deferred;
  std::string field;  // for problems: "Path: Type.Field"

  std::string Name(const SceneObject& target) override {
    named.emplace_back(const_cast<SceneObject*>(&target));
    return "#" + std::to_string(named.size() - 1);
  }
  SceneObject* Resolve(const std::string& token) override {
    // Starts out of range, and from_chars leaves it alone when it cannot parse. With 3 objects
    // named, "#2" gives 2, while "abc" stays at 3 and resolves to null.
    size_t i = named.size();
    if (token.size() > 1 && token[0] == '#')
      std::from_chars(token.data() + 1, token.data() + token.size(), i);
    if (i >= named.size() || !named[i]) return nullptr;
    auto it = copy_of.find(named[i].Get());
    return it == copy_of.end() ? named[i].Get() : it->second;
  }
  void Defer(Callback<void()> fn) override { deferred.push_back(std::move(fn)); }
  void Problem(const std::string& what) override {
    Log::Warning("clone: " + field + " cannot be copied: " + what);
  }

  struct Pair {
    const Component* from;
    Component* to;
    const ComponentType* type;
  };
  std::vector<Pair> pairs;

  SceneObject& Tree(const SceneObject& from, SceneObject* parent) {
    SceneObject& to = from.GetScene().CreateObject(from.Name(), parent);
    copy_of[&from] = &to;
    to.SetTag(from.Tag());
    to.SetLayer(from.Layer());
    to.SetLocalPose(from.LocalPosition(), from.LocalRotation());
    to.SetLocalScale(from.LocalScale());
    to.SetActive(from.ActiveSelf());
    for (const auto& c : from.Components()) {
      if (!c->Alive()) continue;
      // Looked up by the component's dynamic class, not by a base it derives from.
      const ComponentType* type = ComponentRegistry::Get().Find(typeid(*c));
      if (!type) {
        WarnOnce("clone: a component of \"" + from.Path() +
                 "\" has an unregistered type and is left out of its copies");
        continue;
      }
      Component& made = type->add(to);
      // Created() has not run inside the batch, so this just records the flag.
      made.SetEnabled(c->IsEnabled());
      pairs.push_back({c.get(), &made, type});
    }
    for (const SceneObject* child : from.Children()) Tree(*child, &to);
    return to;
  }

  void Fields() {
    for (const Pair& p : pairs) {
      for (const FieldInfo& f : p.type->fields) {
        field = "\"" + p.from->Owner().Path() + "\": " + p.type->name + "." + f.name;
        if (f.copy) {
          f.copy(*p.from, *p.to);
          continue;
        }
        if (!f.get) {
          InfoOnce("clone: " + p.type->name + "." + f.name +
                   " cannot be read back; copies keep its default");
          continue;
        }
        // Getter and setter share this context: a reference to a child may be written as "#0", and
        // Resolve turns that into the child's copy.
        f.set(*p.to, f.get(*p.from, *this), *this);
      }
    }
    for (size_t i = 0; i < deferred.size(); ++i) deferred[i]();
  }
};

}  // namespace

SceneObject& CloneObject(SceneObject& original, SceneObject* parent) {
  Scene& scene = original.GetScene();
  Cloner c;
  scene.BeginBatch();  // the whole copy stands before any of it wakes
  SceneObject& copy = c.Tree(original, parent);
  // Has to come before EndBatch, so that Created() and Enabled() find the copied values in place.
  c.Fields();
  scene.EndBatch();
  return copy;
}

SceneObject& CloneObject(SceneObject& original) {
  return CloneObject(original, original.Parent());
}

}  // namespace engine
