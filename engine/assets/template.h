#pragma once
// Object templates: JSON trees of scene objects with components and their field values, loaded
// by resource name from the assets folder and instantiated into the scene. A node may place
// another template (a prefab) and override what it needs; references between objects are
// relative paths, resolved once the whole instance stands. The format is in docs/levels.md.
//
//   engine::TemplateLibrary& lib = engine::TemplateLibrary::Of(engine);
//   if (const engine::Template* t = lib.Find("Meadow"))
//     engine::SceneObject* level = lib.Instantiate(*t, level_root);
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/string_hash.h"

namespace engine {

class SceneObject;
struct FieldInfo;
struct ComponentType;

// One thing wrong in a template: the file (relative to the assets folder when inside it), the
// place inside it ("$.children[2].components.Gate.Colour") and what is wrong.
struct TemplateProblem {
  std::string file;
  std::string where;
  std::string what;
  std::string Text() const;  // "levels/Meadow.json: $.children[2]...: what"
};

// A rule about the game's data that the checker applies to every template: it looks at the
// built instance (fields set, references resolved, no lifecycle call run) and reports each thing
// wrong together with the object it is about. Game modules add theirs as they load.
struct RuleFinding {
  const SceneObject* at = nullptr;
  std::string what;
};
using TemplateRule = std::function<void(const SceneObject& root, std::vector<RuleFinding>& out)>;

// A parsed template file.
class Template {
 public:
  const std::string& Name() const { return name_; }  // resource name ("Meadow")
  const std::string& File() const { return file_; }  // as shown in problems
  const nlohmann::ordered_json& Root() const { return root_; }

 private:
  friend class TemplateLibrary;
  // What a build reads again for every instance, read once per node of the file: a field's
  // value converted and the field it sets, a component entry's type, a node's own keys.
  struct FieldSlot {
    const FieldInfo* field = nullptr;  // the field the value sets (null: not looked up yet)
    nlohmann::json value;
  };
  struct ComponentSlot {
    const ComponentType* type = nullptr;  // the type named
    size_t nth = 1;                       // "Type#2": the second of its type
    std::vector<FieldSlot> fields;        // its fields, in file order
  };
  struct NodeSlot {
    const nlohmann::ordered_json* tmpl = nullptr;  // its "template" key, if any
    const nlohmann::ordered_json* name = nullptr;  // its "name", if a string
    size_t components = 0, children = 0;           // room its object's lists take
  };
  std::string name_, file_;
  nlohmann::ordered_json root_;
  mutable std::unordered_map<const nlohmann::ordered_json*, ComponentSlot> components_;
  mutable std::unordered_map<const nlohmann::ordered_json*, NodeSlot> nodes_;
};

// What an instance of a template would hold, counted from the files without building it.
// Counts stop growing past `limit` (prefabs placing prefabs multiply).
struct TemplateCensus {
  size_t objects = 0;         // scene objects, prefab instances' own included
  size_t with_component = 0;  // of them, those whose node adds the component asked about
};

class TemplateLibrary : public System {
 public:
  SystemSlot Slot() const override { return SystemSlot::Templates; }
  explicit TemplateLibrary(Engine& engine);
  // The library of an engine (made on first use).
  static TemplateLibrary& Of(Engine& engine);
  static TemplateLibrary& Current() { return Of(Engine::Current()); }

  // The template of a resource name: "Meadow" is .../Meadow.json in any template folder;
  // "prefabs/Crate" names the folder. Null and silent when there is no
  // such file; null after logging the problem when the file is broken. Templates live in the
  // assets folder's sub-folders scenes/, levels/ and prefabs/.
  const Template* Find(std::string_view name);
  // The template in a file given by its path (e.g. the --scene file).
  const Template* LoadFile(const std::string& path);

  // Makes an instance: the whole tree, field values and references first, then Created and
  // Enabled per component in tree order. With a parent the instance goes under it, keeping the
  // world pose stored in the template (or the local pose, when keep_world is false). Problems
  // are logged as errors, one line each, and the rest is built. Null when nothing could be made.
  SceneObject* Instantiate(const Template& t, SceneObject* parent = nullptr,
                           bool keep_world = true);

  // Builds the instance only to find its problems: no lifecycle call runs and nothing remains.
  // Besides the template's own problems, every rule added with AddRule reports on the instance
  // (a finding's place is the object it names: `object "Meadow/Herd_0/Sheep_3/Body"`).
  std::vector<TemplateProblem> Check(const Template& t);
  // Adds a rule for Check, in every library from now on; a rule of the same name is replaced,
  // and an empty rule takes it away. Returns true, so a module can add one from a static
  // initialiser.
  static bool AddRule(const std::string& name, TemplateRule rule);
  // Check builds no template of more objects than this (counted from the files first): it
  // reports it instead ("more than N objects"), so an absurd file costs no memory. 0: no limit.
  static void SetCheckLimit(size_t max_objects);

  // Counts the objects an instance of t would have, and those given `component` by their node
  // ("Type" or "Type#2"), without making anything; cheap next to a build, so a caller can refuse
  // an absurd template before it takes the memory. Counts past `limit` read as limit + 1.
  TemplateCensus Count(const Template& t, std::string_view component, size_t limit);
  // Problems found by the last Find/LoadFile/Instantiate/Check.
  const std::vector<TemplateProblem>& LastProblems() const { return problems_; }

  // Every resource name in the assets folder (sorted), and the file each comes from.
  std::vector<std::pair<std::string, std::string>> Catalogue();
  // Forgets parsed files and the folder index (files changed on disk).
  void Clear();

 private:
  struct Build;
  const Template* Load(const std::string& name, const std::string& path);
  void Index();
  SceneObject* Make(const Template& t, SceneObject* parent, bool keep_world, bool dry);
  void Report();

  Engine& engine_;
  std::map<std::string, std::unique_ptr<Template>> by_path_;  // parsed files (null: broken)
  std::map<std::string, std::vector<std::string>> index_;     // resource name -> files
  std::vector<std::pair<std::string, std::string>> files_;    // every file, by full name
  bool indexed_ = false;
  bool quiet_ = false;  // counting: nothing is reported
  std::vector<TemplateProblem> problems_;
  std::map<std::string, std::vector<TemplateProblem>> broken_;  // why a file is unusable
  // Names found usable since the folder was last indexed: a level places the same prefab by
  // name for every crowd member.
  StringMap<const Template*> found_;
};

}  // namespace engine
