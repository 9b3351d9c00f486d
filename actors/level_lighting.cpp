/*
 * Copies the level's light settings onto the main directional light, once, as the component is
 * created; a field changed after that does not reach the light until a level is created again.
 */
#include "actors/level_lighting.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"

void LevelLighting::Created() {
  engine::render::DirectionalLight* sun =
      engine::render::DirectionalLight::Main(GetScene().GetEngine());
  if (!sun) return;  // a scene without a sun is drawn in the renderer's own light
  sun->colour = Colour;
  sun->intensity = Intensity;
  sun->ambient_sky = AmbientSky;
  sun->ambient_ground = AmbientGround;
}

TS_REGISTER_COMPONENT(LevelLighting) {
  type.Field("Colour", &LevelLighting::Colour)
      .Field("Intensity", &LevelLighting::Intensity)
      .Field("AmbientSky", &LevelLighting::AmbientSky)
      .Field("AmbientGround", &LevelLighting::AmbientGround);
}
