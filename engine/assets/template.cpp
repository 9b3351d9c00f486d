#include "engine/assets/template.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <utility>

#include "engine/core/json_read.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/platform/files.h"
#include "engine/platform/log.h"

namespace engine {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

std::string TemplateProblem::Text() const {
  return file + ": " + where + ": " + what;
}

namespace {

std::string Quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// Extends a problem's place by an array index: base "$.children" and i = 2 give "$.children[2]".
std::string Element(const std::string& base, size_t i) {
  return base + "[" + std::to_string(i) + "]";
}

// An object's members in file order, walked without the JSON iterator's checks at every step.
const ojson::object_t& Members(const ojson& object) {
  return object.get_ref<const ojson::object_t&>();
}

const char* KindOf(const ojson& j) {
  return j.type_name();
}

// Index scans these folders below the assets folder; a .json file elsewhere cannot be found by
// name, though LoadFile still takes its path.
constexpr const char* kTemplateFolders[] = {"scenes", "levels", "prefabs"};

// Used for the text of the unknown-key message; the chain of tests in Apply decides what is
// accepted, so a new key has to be added in both places.
constexpr const char* kNodeKeys[] = {"name",     "tag",      "layer",     "active",
                                     "position", "rotation", "scale",     "components",
                                     "children", "template", "overrides", "comment"};

}  // namespace

// --- one instantiation ---

namespace {
// Items that keep their address while more are added, taken in blocks of many: a level's build
// makes thousands (a place for every key, a context for every field).
template <typename T, size_t N>
class Blocks {
 public:
  template <typename... A>
  T& Add(A&&... a) {
    if (used_ == N || blocks_.empty()) {
      blocks_.push_back(std::make_unique<Block>());
      used_ = 0;
    }
    T* slot = reinterpret_cast<T*>(&blocks_.back()->items[used_++]);
    return *new (slot) T(std::forward<A>(a)...);
  }
  ~Blocks() {
    for (size_t b = 0; b < blocks_.size(); ++b) {
      const size_t n = b + 1 == blocks_.size() ? used_ : N;
      for (size_t i = 0; i < n; ++i)
        std::launder(reinterpret_cast<T*>(&blocks_[b]->items[i]))->~T();
    }
  }

 private:
  struct Block {
    struct alignas(T) Raw {
      unsigned char bytes[sizeof(T)];
    };
    Raw items[N];
  };
  std::vector<std::unique_ptr<Block>> blocks_;
  size_t used_ = 0;
};
}  // namespace

struct TemplateLibrary::Build {
  TemplateLibrary& lib;
  Scene& scene;
  std::vector<TemplateProblem>& problems;
  std::vector<std::string> stack;  // templates being placed, to catch a template inside itself
  int depth = 0;                   // objects being made, one inside the other

  // A place in a template file ("$.children[2].components.Gate"), kept as a chain of steps and
  // made into text only for a problem: every key of every node has a place, few a problem. The
  // keys are the template's own (it outlives the build), the steps live in `places`.
  struct Place {
    const Place* up = nullptr;  // none: the file's root, "$"
    std::string_view key;       // a member's key, unless it is an element
    size_t index = kNoIndex;    // an element's index
    // Its copy kept past the walk, once one was needed (the places above it are shared).
    mutable const Place* kept = nullptr;
    std::string Text() const {
      if (!up) return "$";
      const std::string base = up->Text();
      return index != kNoIndex ? Element(base, index) : JsonMember(base, key);
    }
  };
  static constexpr size_t kNoIndex = ~size_t{0};
  Blocks<Place, 64> places;  // the places of work deferred past the walk
  // Places live on the stack of the walk that names them; work deferred past the walk keeps a
  // copy of its chain (Stable).
  static Place Member(const Place* up, std::string_view key) { return Place{up, key, kNoIndex}; }
  static Place Item(const Place* up, size_t i) { return Place{up, {}, i}; }
  const Place* Stable(const Place* p) {
    if (!p) return nullptr;
    if (p->kept) return p->kept;
    Place& copy = places.Add(Place{Stable(p->up), p->key, p->index});
    p->kept = &copy;
    return &copy;
  }

  // The context of one field: where it is, for problems found now or once the tree stands.
  struct FieldCtx : FieldContext {
    Build* b;
    const std::string* file;
    const Place* up;       // the component's place
    std::string_view key;  // the field's key in it (the template's own string)
    Ref<SceneObject> holder;
    SceneObject* Resolve(const std::string& path) override {
      SceneObject* h = holder.Get();
      if (!h) return nullptr;
      if (!path.empty() && path[0] == '/') return b->scene.Find(std::string_view(path).substr(1));
      return h->Find(path);
    }
    void Defer(Callback<void()> fn) override { b->deferred.push_back(std::move(fn)); }
    FieldContext& Keep() override {
      FieldCtx& kept = b->contexts.Add(*this);
      kept.up = b->Stable(up);
      return kept;
    }
    void Problem(const std::string& what) override {
      std::string on = holder ? " (on " + Quoted(holder->Path()) + ")" : std::string();
      b->problems.push_back({*file, JsonMember(up->Text(), key), what + on});
    }
  };
  Blocks<FieldCtx, 128> contexts;  // kept for deferred work, which reports through them
  std::vector<Callback<void()>> deferred;
  // The template being instantiated (a level): its nodes are met once a build, so what the
  // templates it places keep per node (read once for many instances) is worked out for it on
  // the spot.
  const Template* root = nullptr;
  std::vector<Template::FieldSlot> scratch_fields;  // the level's, one component at a time

  void Problem(const Template& t, const Place* where, const std::string& what) {
    problems.push_back({t.File(), where->Text(), what});
  }
  void Problem(const Template& t, const Place& where, const std::string& what) {
    Problem(t, &where, what);
  }

  bool Vec3(const Template& t, const ojson& j, const Place* where, glm::vec3& out) {
    const ojson::array_t* a = j.is_array() ? &j.get_ref<const ojson::array_t&>() : nullptr;
    if (!a || a->size() != 3 || !(*a)[0].is_number() || !(*a)[1].is_number() ||
        !(*a)[2].is_number() || !FitsFloat((*a)[0]) || !FitsFloat((*a)[1]) || !FitsFloat((*a)[2])) {
      Problem(t, where, "expected an array of 3 numbers, got " + JsonExcerpt(j));
      return false;
    }
    out = {(*a)[0].get<float>(), (*a)[1].get<float>(), (*a)[2].get<float>()};
    return true;
  }

  // A node's own keys, looked up once per node of the file.
  static void Read(Template::NodeSlot& s, const ojson& node) {
    // One pass over the keys; the first of a name counts, as a search would find it.
    bool tmpl = false, name = false, comps = false, kids = false;
    for (const auto& [key, v] : Members(node)) {
      const std::string_view k = key;
      if (k == "template" && !tmpl) {
        tmpl = true;
        s.tmpl = &v;
      } else if (k == "name" && !name) {
        name = true;
        if (v.is_string()) s.name = &v;
      } else if (k == "components" && !comps) {
        comps = true;
        if (v.is_object()) s.components = v.size();
      } else if (k == "children" && !kids) {
        kids = true;
        if (v.is_array()) s.children = v.size();
      }
    }
  }
  Template::NodeSlot scratch_node;
  const Template::NodeSlot& NodeOf(const Template& t, const ojson& node) {
    if (&t == root) {
      scratch_node = {};
      Read(scratch_node, node);
      return scratch_node;
    }
    auto [it, made] = t.nodes_.try_emplace(&node);
    if (made) Read(it->second, node);
    return it->second;
  }

  // A node placing another template, or a plain object.
  SceneObject* Node(const Template& t, const ojson& node, const Place* where, SceneObject* parent) {
    if (!node.is_object()) {
      Problem(t, where, std::string("expected an object, got ") + KindOf(node));
      return nullptr;
    }
    // One file nests only so deep (the JSON reader's bound); templates placing templates could
    // go on: the objects of one instance nest no deeper than a file may.
    if (depth >= kMaxJsonDepth) {
      Problem(t, where,
              "objects nested deeper than " + std::to_string(kMaxJsonDepth) +
                  " (templates placing templates): not made");
      return nullptr;
    }
    ++depth;
    struct Leave {
      int& d;
      ~Leave() { --d; }
    } leave{depth};
    const Template::NodeSlot& slot = NodeOf(t, node);
    const ojson* tmpl = slot.tmpl;
    if (!tmpl) {
      const size_t components = slot.components, children = slot.children;
      SceneObject& o = scene.CreateObject(
          slot.name ? slot.name->get_ref<const std::string&>() : std::string("GameObject"), parent);
      // The node says what the object will hold: its lists grow once.
      o.Reserve(components, children);
      Apply(t, node, where, o, false);
      return &o;
    }
    if (!tmpl->is_string()) {
      Problem(t, Member(where, "template"), "expected a resource name");
      return nullptr;
    }
    const std::string& name = tmpl->get_ref<const std::string&>();
    const Template* inner = lib.Find(name);
    // Find replaces the library's problem list with its own: keep ours.
    if (!inner) {
      Problem(t, Member(where, "template"), "no usable template named " + Quoted(name));
      return nullptr;
    }
    if (std::find(stack.begin(), stack.end(), inner->File()) != stack.end()) {
      Problem(t, Member(where, "template"), Quoted(name) + " places itself");
      return nullptr;
    }
    stack.push_back(inner->File());
    const Place top;
    SceneObject* o = Node(*inner, inner->Root(), &top, parent);
    stack.pop_back();
    if (!o) return nullptr;
    Apply(t, node, where, *o, true);
    if (auto ov = node.find("overrides"); ov != node.end()) {
      const Place overrides_at = Member(where, "overrides");
      const Place* overrides = &overrides_at;
      if (!ov->is_object()) {
        Problem(t, overrides, "expected an object of paths");
      } else {
        for (const auto& it : Members(*ov)) {
          const Place w_at = Member(overrides, it.first);
          const Place* w = &w_at;
          SceneObject* target = o->Find(it.first);
          if (!target) {
            Problem(t, w, "no object " + Quoted(it.first) + " inside " + Quoted(name));
            continue;
          }
          if (!it.second.is_object()) {
            Problem(t, w, "expected an object");
            continue;
          }
          Apply(t, it.second, w, *target, true);
        }
      }
    }
    return o;
  }

  // Applies a node's own keys onto an object: made from the node, or (overriding) made from a
  // template and changed where the node says.
  void Apply(const Template& t, const ojson& node, const Place* where, SceneObject& o,
             bool overriding) {
    bool active = o.ActiveSelf();
    for (const auto& it : Members(node)) {
      const std::string_view k = it.first;  // compared by length first
      const ojson& v = it.second;
      const Place w_at = Member(where, k);
      const Place* w = &w_at;
      if (k == "name") {
        if (v.is_string())
          o.SetName(v.get<std::string>());
        else
          Problem(t, w, "expected a string");
      } else if (k == "tag") {
        if (v.is_string())
          o.SetTag(v.get<std::string>());
        else
          Problem(t, w, "expected a string");
      } else if (k == "layer") {
        if (v.is_number_integer() && v.get<int>() >= 0 && v.get<int>() <= 31)
          o.SetLayer(v.get<int>());
        else
          Problem(t, w, "expected a layer number 0..31, got " + JsonExcerpt(v));
      } else if (k == "active") {
        if (v.is_boolean())
          active = v.get<bool>();
        else
          Problem(t, w, "expected true or false");
      } else if (k == "position") {
        glm::vec3 p;
        if (Vec3(t, v, w, p)) o.SetLocalPosition(p);
      } else if (k == "rotation") {
        glm::vec3 e;
        if (Vec3(t, v, w, e)) o.SetLocalEulerAngles(e);
      } else if (k == "scale") {
        glm::vec3 s;
        if (Vec3(t, v, w, s)) o.SetLocalScale(s);
      } else if (k == "components") {
        Components(t, v, w, o, overriding);
      } else if (k == "children") {
        if (!v.is_array()) {
          Problem(t, w, "expected an array of objects");
          continue;
        }
        for (size_t i = 0; i < v.size(); ++i) {
          const Place at = Item(w, i);
          Node(t, v[i], &at, &o);
        }
      } else if (k == "template" || k == "comment") {
      } else if (k == "overrides") {
        if (!NodeOf(t, node).tmpl)
          Problem(t, w, "overrides belong to a node that places a template");
      } else {
        std::string known;
        for (const char* n : kNodeKeys) known += (known.empty() ? "" : ", ") + std::string(n);
        Problem(t, w, "unknown key " + Quoted(k) + " (an object has: " + known + ")");
      }
    }
    if (active != o.ActiveSelf()) o.SetActive(active);
  }

  // "components": {"Type": {fields}, "Type#2": {...}}: in order; when overriding, a type the
  // object already has is changed instead of added ("#2" names the second of a type).
  void Components(const Template& t, const ojson& comps, const Place* where, SceneObject& o,
                  bool overriding) {
    if (!comps.is_object()) {
      Problem(t, where, "expected an object of component types");
      return;
    }
    for (const auto& it : Members(comps)) {
      const Place w_at = Member(where, it.first);
      const Place* w = &w_at;
      Template::ComponentSlot scratch;
      Template::ComponentSlot& slot = &t == root ? scratch : t.components_[&it.second];
      if (!slot.type) {
        std::string_view type_name = it.first;
        if (size_t hash = type_name.find('#'); hash != std::string_view::npos) {
          slot.nth = static_cast<size_t>(std::max(1, std::atoi(it.first.c_str() + hash + 1)));
          type_name = type_name.substr(0, hash);
        }
        slot.type = ComponentRegistry::Get().Find(type_name);
        if (!slot.type) {
          Problem(t, w, "unknown component " + Quoted(type_name));
          continue;
        }
      }
      const ComponentType* type = slot.type;
      const size_t nth = slot.nth;
      if (!it.second.is_object()) {
        Problem(t, w, "expected an object of field values");
        continue;
      }
      Component* c = nullptr;
      if (overriding) {
        size_t seen = 0;
        for (auto& existing : o.Components())
          if (existing->Alive() && existing->TypeName() == type->name && ++seen == nth) {
            c = existing.get();
            break;
          }
      }
      if (!c) c = &type->add(o);
      // A placed template's slots, one per field in file order, are filled at its first
      // instance; the level's own are filled for this build only.
      std::vector<Template::FieldSlot>& slots = &t == root ? scratch_fields : slot.fields;
      if (&slots == &scratch_fields || slots.size() != it.second.size())
        slots.assign(it.second.size(), {});
      Fields(t, it.second, w, *type, *c, slots);
    }
  }

  void Fields(const Template& t, const ojson& fields, const Place* where, const ComponentType& type,
              Component& c, std::vector<Template::FieldSlot>& slots) {
    // One context goes from field to field; a field that defers work keeps a copy (Keep).
    FieldCtx ctx;
    ctx.b = this;
    ctx.file = &t.File();
    ctx.up = where;
    ctx.holder = Ref<SceneObject>(&c.Owner());
    size_t i = 0;
    for (const auto& it : Members(fields)) {
      Template::FieldSlot& slot = slots[i++];
      const std::string& key = it.first;
      if (std::string_view(key) == "enabled") {
        if (it.second.is_boolean())
          c.SetEnabled(it.second.get<bool>());
        else
          Problem(t, Member(where, key), "expected true or false");
        continue;
      }
      if (!slot.field) {
        slot.field = type.FindField(key);
        if (slot.field) slot.value = nlohmann::json(it.second);
      }
      const FieldInfo* f = slot.field;
      if (!f) {
        const Place w_at = Member(where, key);
        const Place* w = &w_at;
        std::string known;
        for (auto& fi : type.fields) known += (known.empty() ? "" : ", ") + fi.name;
        Problem(t, w,
                "unknown field " + Quoted(it.first) + " of " + type.name +
                    (known.empty() ? " (it has no fields)" : " (fields: " + known + ")"));
        continue;
      }
      ctx.key = key;
      try {
        f->set(c, slot.value, ctx);
      } catch (const std::exception& e) {
        ctx.Problem(e.what());
      }
    }
  }
};

// --- the library ---

TemplateLibrary::TemplateLibrary(Engine& engine) : engine_(engine) {}

TemplateLibrary& TemplateLibrary::Of(Engine& engine) {
  return engine.GetSystem<TemplateLibrary>();
}

void TemplateLibrary::Clear() {
  found_.clear();
  by_path_.clear();
  index_.clear();
  indexed_ = false;
}

void TemplateLibrary::Index() {
  found_.clear();
  index_.clear();
  files_.clear();
  indexed_ = true;
  const fs::path root = engine_.AssetsDir();
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  std::vector<fs::path> files;
  // Templates are the .json files inside the template folders; the rest of the assets folder
  // holds other data (materials, curves, the physics layers).
  for (const char* folder : kTemplateFolders) {
    if (!fs::is_directory(root / folder, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root / folder, ec); !ec && it != fs::end(it);
         it.increment(ec))
      if (it->is_regular_file(ec) && it->path().extension() == ".json") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    // Found under root, so the name is the path below it (no need to resolve links on disk).
    fs::path rel = p.lexically_relative(root);
    rel.replace_extension();
    const std::string full = rel.generic_string();
    index_[full].push_back(p.string());
    files_.emplace_back(full, p.string());
    const std::string stem = rel.filename().string();
    if (stem != full) index_[stem].push_back(p.string());
  }
}

std::vector<std::pair<std::string, std::string>> TemplateLibrary::Catalogue() {
  Index();
  return files_;
}

const Template* TemplateLibrary::Find(std::string_view name) {
  problems_.clear();
  if (auto f = found_.find(name); f != found_.end()) return f->second;
  const std::string key(name);
  if (!indexed_ || index_.find(key) == index_.end()) Index();
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  if (it->second.size() > 1) {
    std::string files;
    for (auto& f : it->second) files += " " + f;
    problems_.push_back({it->second.front(), "$",
                         "the resource name " + Quoted(key) + " is ambiguous: it names" + files});
    Report();
    return nullptr;
  }
  const Template* t = Load(key, it->second.front());
  if (t) found_.emplace(key, t);
  return t;
}

const Template* TemplateLibrary::LoadFile(const std::string& path) {
  problems_.clear();
  fs::path p(path);
  if (!Files::Exists(path)) {
    problems_.push_back({path, "$", "no such file"});
    Report();
    return nullptr;
  }
  return Load(p.stem().string(), path);
}

const Template* TemplateLibrary::Load(const std::string& name, const std::string& path) {
  auto cached = by_path_.find(path);
  if (cached != by_path_.end() && cached->second) return cached->second.get();
  // Shown from the assets folder when it is in it (the folder itself may be given relative to
  // the working folder); links on disk are not followed.
  const std::string shown =
      fs::path(path).is_relative() || engine_.AssetsDir().empty() ? path : [&] {
        const std::string r =
            fs::path(path)
                .lexically_normal()
                .lexically_relative(fs::absolute(engine_.AssetsDir()).lexically_normal())
                .generic_string();
        return r.empty() || r.rfind("..", 0) == 0 ? path : r;
      }();
  if (cached == by_path_.end()) {
    auto t = std::make_unique<Template>();
    t->name_ = name;
    t->file_ = shown;
    std::optional<std::string> text = Files::ReadText(path);
    if (!text) {
      problems_.push_back({shown, "$", "cannot be read"});
      t.reset();
    } else {
      try {
        t->root_ = ParseOrderedJson(*text);
        if (!t->root_.is_object()) {
          problems_.push_back(
              {shown, "$",
               std::string("a template is a JSON object, this is ") + KindOf(t->root_)});
          t.reset();
        }
      } catch (const JsonParseError& e) {
        if (e.at_value)
          problems_.push_back({shown, e.path, e.detail + " (" + e.where + ")"});
        else
          problems_.push_back({shown, "$", "not valid JSON at " + e.where + ": " + e.detail});
        t.reset();
      }
    }
    cached = by_path_.emplace(path, std::move(t)).first;
    if (!cached->second) {
      Report();
      broken_[path] = problems_;
    }
  } else if (!cached->second) {
    problems_ = broken_[path];
    Report();
  }
  return cached->second.get();
}

namespace {
// A function-local static is built on first use, so AddRule works from another file's static
// initialiser, whatever order those run in.
std::vector<std::pair<std::string, TemplateRule>>& Rules() {
  static std::vector<std::pair<std::string, TemplateRule>> rules;
  return rules;
}
}  // namespace

bool TemplateLibrary::AddRule(const std::string& name, TemplateRule rule) {
  auto& rules = Rules();
  // Erasing first serves both cases: a replacement goes to the end of the list, and an empty rule
  // leaves the name removed.
  std::erase_if(rules, [&](const auto& r) { return r.first == name; });
  if (rule) rules.emplace_back(name, std::move(rule));
  return true;
}

namespace {
struct Counter {
  TemplateLibrary& lib;
  std::string_view component;
  size_t limit;
  std::map<const Template*, TemplateCensus> done;  // each prefab counted once
  std::vector<const Template*> open;               // being counted: one placing itself adds 0
  int depth = 0;

  static void Add(size_t& to, size_t n, size_t limit) { to = std::min(limit + 1, to + n); }
  void Add(TemplateCensus& to, const TemplateCensus& n) const {
    Add(to.objects, n.objects, limit);
    Add(to.with_component, n.with_component, limit);
  }
  bool Holds(const ojson& node) const {
    auto comps = node.find("components");
    if (comps == node.end() || !comps->is_object()) return false;
    for (const auto& it : Members(*comps)) {
      const std::string& k = it.first;
      if (k.compare(0, component.size(), component) == 0 &&
          (k.size() == component.size() || k[component.size()] == '#'))
        return true;
    }
    return false;
  }
  TemplateCensus Of(const Template& t) {
    if (auto it = done.find(&t); it != done.end()) return it->second;
    if (std::find(open.begin(), open.end(), &t) != open.end()) return {};
    open.push_back(&t);
    TemplateCensus c = Node(t.Root());
    open.pop_back();
    done[&t] = c;
    return c;
  }
  // Nesting is bounded as the build bounds it (a file's depth; templates inside templates).
  TemplateCensus Node(const ojson& node) {
    TemplateCensus c;
    if (!node.is_object() || depth >= kMaxJsonDepth) return c;
    ++depth;
    auto tmpl = node.find("template");
    if (tmpl != node.end()) {
      if (tmpl->is_string())
        if (const Template* inner = lib.Find(tmpl->get<std::string>())) c = Of(*inner);
    } else {
      c.objects = 1;
    }
    if (Holds(node)) Add(c.with_component, 1, limit);
    if (auto kids = node.find("children"); kids != node.end() && kids->is_array())
      for (const ojson& kid : *kids) {
        if (c.objects > limit) break;
        Add(c, Node(kid));
      }
    --depth;
    return c;
  }
};
}  // namespace

TemplateCensus TemplateLibrary::Count(const Template& t, std::string_view component, size_t limit) {
  // Broken prefabs are the build's to report; the count passes them over quietly.
  std::vector<TemplateProblem> kept = std::move(problems_);
  quiet_ = true;
  Counter counter{*this, component, limit, {}, {}, 0};
  const TemplateCensus c = counter.Of(t);
  quiet_ = false;
  problems_ = std::move(kept);
  return c;
}

SceneObject* TemplateLibrary::Make(const Template& t, SceneObject* parent, bool keep_world,
                                   bool dry) {
  std::vector<TemplateProblem> found;
  Scene& scene = engine_.GetScene();
  Build b{*this, scene, found, {t.File()}, 0, {}, {}};
  b.root = &t;
  scene.BeginBatch();
  const Build::Place top;
  SceneObject* root = b.Node(t, t.Root(), &top, nullptr);
  if (root && parent) root->SetParent(parent, keep_world);
  // References need every object of the instance to stand (and its place in the scene).
  for (size_t i = 0; i < b.deferred.size(); ++i) b.deferred[i]();
  if (dry && root) {
    std::vector<RuleFinding> findings;
    for (const auto& [name, rule] : Rules()) {
      try {
        rule(*root, findings);
      } catch (const std::exception& e) {
        findings.push_back({nullptr, "rule \"" + name + "\" failed: " + e.what()});
      }
    }
    for (const RuleFinding& f : findings)
      found.push_back({t.File(), f.at ? "object \"" + f.at->Path() + "\"" : "$", f.what});
    scene.Destroy(*root);  // inside the batch: no lifecycle call has run, none will
    root = nullptr;
  }
  scene.EndBatch();
  problems_ = std::move(found);
  if (!dry) Report();
  return root;
}

SceneObject* TemplateLibrary::Instantiate(const Template& t, SceneObject* parent, bool keep_world) {
  return Make(t, parent, keep_world, false);
}

namespace {
size_t& CheckLimit() {
  static size_t limit = 0;
  return limit;
}
}  // namespace

void TemplateLibrary::SetCheckLimit(size_t max_objects) {
  CheckLimit() = max_objects;
}

std::vector<TemplateProblem> TemplateLibrary::Check(const Template& t) {
  if (const size_t limit = CheckLimit(); limit > 0 && Count(t, {}, limit).objects > limit) {
    problems_ = {{t.File(), "$",
                  "more than " + std::to_string(limit) + " objects: a level holds at most " +
                      std::to_string(limit) + " (not built)"}};
    return problems_;
  }
  Make(t, nullptr, true, true);
  return problems_;
}

void TemplateLibrary::Report() {
  if (quiet_) return;
  for (const TemplateProblem& p : problems_) Log::Error(p.Text());
}

}  // namespace engine
