/*
 * Turns material JSON into Material objects and keeps them in one cache for the whole process, by
 * assets folder and then by name. A load checks the name, then the cache, then reads and parses
 * the file; a parse error becomes a log line and a null result, and nulls are cached like
 * materials. Everyone who loads a name gets the same object, so changing it changes it for all of
 * them. The cache has no lock, so loads and clears must not run at the same time on different
 * threads.
 */
#include "engine/render/material.h"

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/json_read.h"
#include "engine/platform/files.h"
#include "engine/platform/log.h"

namespace engine::render {

// Overwrites an existing name in place, so names stay unique and keep the order in which they were
// first set. The search is linear, meant for a handful of parameters.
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

// Tells a parameter that was set to the fallback value from one never set, which GetFloat cannot.
bool Material::HasFloat(std::string_view name) const {
  for (auto& [n, v] : floats_)
    if (n == name) return true;
  return false;
}

// Bypasses the cache, so the caller may change the result without affecting loaded materials, even
// one of the same name.
MaterialPtr MakeMaterial(std::string shader, glm::vec4 colour, std::string name) {
  auto m = std::make_shared<Material>(std::move(name), std::move(shader));
  m->SetColour(colour);
  return m;
}

// Missing keys keep the defaults and unknown keys are ignored. A wrong type throws for shader,
// colour and floats, but is passed over for the two boolean flags.
MaterialPtr ParseMaterial(std::string_view text, std::string name) {
  nlohmann::json j;
  try {
    j = ParseJson(text);
  } catch (const JsonParseError& e) {
    // Rethrown so that bad syntax and bad content reach the caller as the same exception type.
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
    // Starting from ones gives a three-number colour an alpha of 1: [0.95, 0.2, 0.25] becomes
    // (0.95, 0.2, 0.25, 1).
    glm::vec4 c(1.0f);
    for (size_t i = 0; i < it->size(); ++i) {
      // The range is tested before narrowing, as JSON allows numbers such as 1e300 that a float
      // cannot hold.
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
using MaterialCache =
    std::map<std::string, std::map<std::string, MaterialPtr, std::less<>>, std::less<>>;
MaterialCache& Cache() {
  static MaterialCache cache;
  return cache;
}

// Keeps the name a single path component: "Red" passes, "sub/Red" does not. An embedded null
// character would cut the path short in C file functions.
bool ValidName(std::string_view n) {
  if (n.empty()) return false;
  for (char c : n)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return n != "." && n != "..";
}
}  // namespace

MaterialPtr LoadMaterialFrom(const std::string& assets_dir, std::string_view name) {
  // A malformed name is refused before the cache is touched, so it leaves no entry and no log
  // line.
  if (!ValidName(name)) return nullptr;
  auto folder = Cache().find(assets_dir);
  if (folder == Cache().end())
    folder = Cache().emplace(assets_dir, MaterialCache::mapped_type{}).first;
  auto& cache = folder->second;
  // A hit may be a stored null, which means that an earlier attempt found no file or a broken one.
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  const std::string path = assets_dir + "/materials/" + std::string(name) + ".json";
  MaterialPtr m;
  if (const auto text = Files::ReadText(path)) {
    try {
      m = ParseMaterial(*text, std::string(name));
    } catch (const std::exception& e) {
      // The assignment above did not happen, so m is still null and is cached that way: a broken
      // file is logged once, not on every load.
      Log::Error(path + ": " + e.what());
    }
  }
  cache.emplace(std::string(name), m);  // a missing resource is looked up once
  return m;
}

MaterialPtr LoadMaterial(std::string_view name) {
  Engine* e = Engine::CurrentOrNull();
  static const std::string source_assets = std::string(TS_SOURCE_DIR) + "/assets";
  // Without a running engine the source tree's assets are used. The folder is part of the cache
  // key, so the two sources never mix unless their paths are the same string.
  return LoadMaterialFrom(e ? e->AssetsDir() : source_assets, name);
}

// Holders of a MaterialPtr keep their old object, while the next load of that name makes a new
// one. Remembered failures go too, so a file added or mended since is picked up.
void ClearMaterialCache() {
  Cache().clear();
}

}  // namespace engine::render
