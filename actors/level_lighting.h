#pragma once
// A level's light: when the level is placed, the scene's sun (the main scene's, which stays
// across levels) takes this level's colour, strength and ambient light, so each visual theme
// lights its level its own way and the next level sets its own again.
#include <glm/glm.hpp>

#include "engine/core/component.h"

class LevelLighting : public engine::Component {
 public:
  glm::vec3 Colour{1.0f, 0.97f, 0.92f};
  float Intensity = 0.7f;
  glm::vec3 AmbientSky{0.47f, 0.53f, 0.68f};
  glm::vec3 AmbientGround{0.36f, 0.34f, 0.36f};

 protected:
  void Created() override;
};
