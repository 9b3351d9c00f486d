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
#include <vector>

#include "engine/core/engine.h"

namespace engine {

class SceneObject;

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
  std::string name_, file_;
  nlohmann::ordered_json root_;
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
  std::vector<TemplateProblem> problems_;
  std::map<std::string, std::vector<TemplateProblem>> broken_;  // why a file is unusable
};

}  // namespace engine
