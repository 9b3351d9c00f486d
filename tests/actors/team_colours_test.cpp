// The five team colours read apart at a glance: from each other and from the track, by
// lightness as well as by hue, for everyone and under a simulation of the two red-green colour
// vision deficiencies (deuteranopia and protanopia, full strength: Machado, Oliveira and
// Fernandes 2009, on linear RGB). Distances are CIE 1976 L*a*b* (D65).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <glm/glm.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/procedural.h"
#include "levelflow/npc_type.h"

namespace {

float ToLinear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float ToSrgb(float c) {
  return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

glm::vec3 Lab(glm::vec3 srgb) {
  const glm::vec3 l(ToLinear(srgb.r), ToLinear(srgb.g), ToLinear(srgb.b));
  const glm::vec3 xyz(0.4124f * l.r + 0.3576f * l.g + 0.1805f * l.b,
                      0.2126f * l.r + 0.7152f * l.g + 0.0722f * l.b,
                      0.0193f * l.r + 0.1192f * l.g + 0.9505f * l.b);
  const auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; };
  const float fx = f(xyz.x / 0.95047f), fy = f(xyz.y), fz = f(xyz.z / 1.08883f);
  return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

// A colour as seen with a deficiency: the simulation's matrix (rows) on linear RGB.
glm::vec3 Seen(glm::vec3 srgb, const glm::mat3& rows) {
  const glm::vec3 l(ToLinear(srgb.r), ToLinear(srgb.g), ToLinear(srgb.b));
  const glm::vec3 o = glm::clamp(l * rows, 0.0f, 1.0f);  // row vector times columns = rows x l
  return {ToSrgb(o.r), ToSrgb(o.g), ToSrgb(o.b)};
}

const glm::mat3 kNormal(1.0f);
// Rows of the matrices, written as the columns of glm's column-major mat3 (so l * m = rows x l).
const glm::mat3 kDeuteranopia(0.367322f, 0.860646f, -0.227968f,  //
                              0.280085f, 0.672501f, 0.047413f,   //
                              -0.011820f, 0.042940f, 0.968881f);
const glm::mat3 kProtanopia(0.152286f, 1.052583f, -0.204868f,  //
                            0.114503f, 0.786281f, 0.099216f,   //
                            -0.003882f, -0.048116f, 1.051998f);

struct Swatch {
  std::string name;
  glm::vec3 colour;
};

std::vector<Swatch> TeamColours() {
  std::vector<Swatch> out;
  for (NpcType t : {NpcType::Red, NpcType::Blue, NpcType::Yellow, NpcType::White, NpcType::None}) {
    const auto m = engine::render::LoadMaterialFrom(TS_SOURCE_DIR "/assets", NpcTypeName(t));
    EXPECT_TRUE(m) << NpcTypeName(t);
    if (m) out.push_back({NpcTypeName(t), glm::vec3(m->Colour())});
  }
  return out;
}

// The least distances a figure keeps: in L*a*b* overall, and in lightness alone (a little less
// under the simulations, which darken red and shift yellow).
constexpr float kMinDistance = 20.0f;
constexpr float kMinLightness = 9.0f;
constexpr float kMinLightnessSimulated = 6.0f;

TEST(TeamColours, EveryPairDiffersInHueAndLightnessAlsoForRedGreenDeficiencies) {
  const std::vector<Swatch> team = TeamColours();
  ASSERT_EQ(team.size(), 5u);
  for (const auto& [vision, rows, least] : {std::tuple{"normal", kNormal, kMinLightness},
                                            {"deuteranopia", kDeuteranopia, kMinLightnessSimulated},
                                            {"protanopia", kProtanopia, kMinLightnessSimulated}})
    for (size_t i = 0; i < team.size(); ++i)
      for (size_t j = i + 1; j < team.size(); ++j) {
        const glm::vec3 a = Lab(Seen(team[i].colour, rows)), b = Lab(Seen(team[j].colour, rows));
        EXPECT_GE(glm::distance(a, b), kMinDistance)
            << team[i].name << "/" << team[j].name << " " << vision;
        EXPECT_GE(std::abs(a.x - b.x), least)
            << team[i].name << "/" << team[j].name << " " << vision;
      }
}

TEST(TeamColours, EveryFigureStandsOutFromBothTilesOfTheTrackInEveryTheme) {
  const std::vector<Swatch> team = TeamColours();
  // Both tiles under every theme's tint.
  std::vector<glm::vec3> tiles;
  for (const char* theme : {"TrackLagoon", "TrackMeadow", "TrackDusk"}) {
    const auto tint = engine::render::LoadMaterialFrom(TS_SOURCE_DIR "/assets", theme);
    ASSERT_TRUE(tint) << theme;
    for (const glm::vec3 tile :
         {engine::render::procedural::kTrackTileLight, engine::render::procedural::kTrackTileDark})
      tiles.push_back(tile * glm::vec3(tint->Colour()));
  }
  for (const glm::vec3 tile : tiles)
    for (const auto& [vision, rows, least] :
         {std::tuple{"normal", kNormal, kMinLightness},
          {"deuteranopia", kDeuteranopia, kMinLightnessSimulated},
          {"protanopia", kProtanopia, kMinLightnessSimulated}})
      for (const Swatch& s : team) {
        const glm::vec3 a = Lab(Seen(s.colour, rows)), b = Lab(Seen(tile, rows));
        EXPECT_GE(glm::distance(a, b), kMinDistance) << s.name << " " << vision;
        EXPECT_GE(std::abs(a.x - b.x), least) << s.name << " " << vision;
      }
}

}  // namespace
