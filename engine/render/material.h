#pragma once
// Materials: a shader (by name), a colour and named float parameters. Colour materials and the
// levels' materials are data under assets/materials/<Name>.json, loaded by resource name and
// shared by everything that loads them.
//
//   {"shader": "Lit", "colour": [0.95, 0.2, 0.25, 1.0], "floats": {"_Gloss": 0.4}}
//
// Shaders: "Lit" (the default: sun, sky light, shadows, fog), "Unlit" (flat colour, fog) and the
// post passes "Copy" and "RadialBlur".
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::render {

class Material {
 public:
  Material() = default;
  Material(std::string name, std::string shader)
      : name_(std::move(name)), shader_(std::move(shader)) {}

  const std::string& Name() const { return name_; }
  const std::string& Shader() const { return shader_; }
  void SetShader(std::string s) { shader_ = std::move(s); }

  const glm::vec4& Colour() const { return colour_; }
  void SetColour(const glm::vec4& c) { colour_ = c; }

  // Named float parameters ("_Level", "_Gloss"). Reading a name never set gives `fallback`.
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name, float fallback = 0.0f) const;
  bool HasFloat(std::string_view name) const;
  const std::vector<std::pair<std::string, float>>& Floats() const { return floats_; }

  // Drawn after the opaque objects with alpha blending (colour alpha, particles, trails).
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on) { transparent_ = on; }

  // Does not cast shadows (decals, glowing strips).
  bool CastsShadows() const { return casts_shadows_; }
  void SetCastsShadows(bool on) { casts_shadows_ = on; }
  // Drawn only where something nearer hides it, over what hides it (a silhouette seen through
  // a crowd); transparent, front faces only.
  bool SeeThrough() const { return see_through_; }
  void SetSeeThrough(bool on) { see_through_ = on; }

 private:
  std::string name_;
  std::string shader_ = "Lit";
  glm::vec4 colour_{1.0f};
  std::vector<std::pair<std::string, float>> floats_;
  bool transparent_ = false;
  bool casts_shadows_ = true;
  bool see_through_ = false;
};

using MaterialPtr = std::shared_ptr<Material>;

// A material made from a shader by name, not shared with anyone.
MaterialPtr MakeMaterial(std::string shader, glm::vec4 colour = glm::vec4(1.0f),
                         std::string name = "");

// The material resource `name` from the running engine's assets folder, loaded once and shared.
// Null (and nothing logged) when there is no such resource; a broken file is logged as an
// error naming the file and what is wrong, and also gives null.
MaterialPtr LoadMaterial(std::string_view name);
// Same from a given assets folder (tests).
MaterialPtr LoadMaterialFrom(const std::string& assets_dir, std::string_view name);
// Parses material JSON text; throws std::runtime_error saying what is wrong.
MaterialPtr ParseMaterial(std::string_view text, std::string name);
// Forgets the loaded materials (a new level set, tests).
void ClearMaterialCache();

}  // namespace engine::render
