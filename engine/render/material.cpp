/*
 * Turns material files into shared objects and remembers them by assets folder and name. A load
 * checks the name, looks in the folder's cache, and only on a miss reads and parses the JSON; the
 * outcome is stored even when it is null. Those who load the same name get the same object, so a
 * change made through one pointer is seen by the others. The cache is one per process and takes no
 * lock, so loading and clearing must not run at the same time on different threads.
 */
#include "engine/render/material.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/engine.h"
#include "engine/core/json_read.h"
#include "engine/platform/files.h"
#include "engine/platform/log.h"

namespace engine::render {

// Replaces a value in place, so a name occurs once in the list and keeps the position it was first
// given.
void Material::SetFloat(std::string_view name, float value) {
  for (auto& [n, v] : floats_)
    if (n == name) {
      v = value;
      return;
    }
  floats_.emplace_back(std::string(name), value);
}

float Material::GetFloat(std::string_view name, float fallback) const {
  for (auto& [n, v] : floats_)
    if (n == name) return v;
  return fallback;
}

// Tells a parameter set to 0 from one never set, which GetFloat with its default fallback cannot.
bool Material::HasFloat(std::string_view name) const {
  for (auto& [n, v] : floats_)
    if (n == name) return true;
  return false;
}

MaterialPtr MakeMaterial(std::string shader, glm::vec4 colour, std::string name) {
  auto m = std::make_shared<Material>(std::move(name), std::move(shader));
  m->SetColour(colour);
  return m;
}

// Every key is optional: an empty object gives a white, opaque "Lit" material that casts shadows.
// A wrong type for the shader, colour or floats throws, while "transparent" and "shadows" count
// only when they are booleans. Other keys are ignored.
MaterialPtr ParseMaterial(std::string_view text, std::string name) {
  nlohmann::json j;
  try {
    j = ParseJson(text);
  } catch (const JsonParseError& e) {
    // Rethrown so that callers meet the one exception type the header promises.
    throw std::runtime_error(e.what());
  }
  if (!j.is_object()) throw std::runtime_error("expected a JSON object");
  auto m = std::make_shared<Material>(std::move(name), "Lit");
  if (auto it = j.find("shader"); it != j.end()) {
    if (!it->is_string()) throw std::runtime_error("\"shader\" must be a string");
    m->SetShader(it->get<std::string>());
  }
  if (auto it = j.find("colour"); it != j.end()) {
    if (!it->is_array() || (it->size() != 3 && it->size() != 4))
      throw std::runtime_error("\"colour\" must be an array of 3 or 4 numbers");
    // Starts at ones so that three numbers leave alpha at 1: [0.95, 0.2, 0.25] becomes (0.95, 0.2,
    // 0.25, 1).
    glm::vec4 c(1.0f);
    for (size_t i = 0; i < it->size(); ++i) {
      if (!(*it)[i].is_number() || !FitsFloat((*it)[i]))
        throw std::runtime_error("$.colour[" + std::to_string(i) +
                                 "]: expected a number that fits a float");
      c[static_cast<int>(i)] = (*it)[i].get<float>();
    }
    m->SetColour(c);
  }
  if (auto it = j.find("floats"); it != j.end()) {
    if (!it->is_object()) throw std::runtime_error("\"floats\" must be an object of numbers");
    for (auto& [k, v] : it->items()) {
      if (!v.is_number() || !FitsFloat(v))
        throw std::runtime_error("$.floats." + k + ": expected a number that fits a float");
      m->SetFloat(k, v.get<float>());
    }
  }
  if (auto it = j.find("transparent"); it != j.end() && it->is_boolean())
    m->SetTransparent(it->get<bool>());
  if (auto it = j.find("shadows"); it != j.end() && it->is_boolean())
    m->SetCastsShadows(it->get<bool>());
  return m;
}

namespace {
// Assets folder -> resource name -> material; looked up with views, so a hit allocates nothing.
// Every crowd member looks up its materials as a level is placed: the names are hashed, and the
// folder looked in last is found again without a search.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const {  // FNV-1a: the names are a few letters long
    uint64_t h = 14695981039346656037ull;
    // The cast keeps bytes above 127 positive; a signed char would spread its sign over the upper
    // bits and make the hash depend on the platform.
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};
using FolderCache = std::unordered_map<std::string, MaterialPtr, NameHash, std::equal_to<>>;
// The two pointers refer to an entry inside the map. Map entries stay where they are when others
// are added, so the pointers hold until the map is cleared.
struct MaterialCache {
  std::map<std::string, FolderCache, std::less<>> folders;
  const std::string* last_dir = nullptr;  // a key of `folders`
  FolderCache* last = nullptr;
};
MaterialCache& Cache() {
  static MaterialCache cache;
  return cache;
}

// Finds or creates the cache of one folder. The reference stays good until ClearMaterialCache.
FolderCache& FolderOf(const std::string& assets_dir) {
  MaterialCache& c = Cache();
  if (c.last && *c.last_dir == assets_dir) return *c.last;
  auto folder = c.folders.find(assets_dir);
  if (folder == c.folders.end()) folder = c.folders.emplace(assets_dir, FolderCache{}).first;
  c.last_dir = &folder->first;
  c.last = &folder->second;
  return folder->second;
}

// The name becomes a single file name in a path, so separators and the two dot names are refused:
// "Red" passes, "a/b" and ".." do not.
bool ValidName(std::string_view n) {
  if (n.empty()) return false;
  for (char c : n)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return n != "." && n != "..";
}
}  // namespace

MaterialPtr LoadMaterialFrom(const std::string& assets_dir, std::string_view name) {
  if (!ValidName(name)) return nullptr;
  FolderCache& cache = FolderOf(assets_dir);
  // A hit may be null, for a name whose file was missing or broken before.
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  const std::string path = assets_dir + "/materials/" + std::string(name) + ".json";
  MaterialPtr m;
  if (const auto text = Files::ReadText(path)) {
    try {
      m = ParseMaterial(*text, std::string(name));
    } catch (const std::exception& e) {
      // The pointer is still null here and is cached below, so a broken file logs its error once,
      // not on every lookup.
      Log::Error(path + ": " + e.what());
    }
  }
  cache.emplace(std::string(name), m);  // a missing resource is looked up once
  return m;
}

MaterialPtr LoadMaterial(std::string_view name) {
  Engine* e = Engine::CurrentOrNull();
  // Used when no engine is running: the assets of the source tree.
  static const std::string source_assets = std::string(TS_SOURCE_DIR) + "/assets";
  return LoadMaterialFrom(e ? e->AssetsDir() : source_assets, name);
}

// Both pointers must go with the map, or FolderOf would read a freed entry. Materials still held
// elsewhere live on, but the next load of their name makes a new object.
void ClearMaterialCache() {
  MaterialCache& c = Cache();
  c.folders.clear();
  c.last_dir = nullptr;
  c.last = nullptr;
}

}  // namespace engine::render
