#pragma once
// Cameras: a vertical field of view, clip planes, the sky and fog the scene is drawn in, an
// optional full-screen post pass, and the projection of world points to screen pixels
// (origin at the bottom-left, like the pointer).
#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/render/material.h"

namespace engine {
class Engine;
}

namespace engine::render {

// The maths without a scene: a camera at `camera_to_world` (its own axes: +X right, +Y up,
// +Z forward), looking at a screen of `screen` pixels.
struct Projection {
  float fov_degrees = 60.0f;  // vertical
  float near_clip = 0.3f;
  float far_clip = 500.0f;
  glm::mat4 View(const glm::mat4& camera_to_world) const;
  glm::mat4 Proj(float aspect) const;  // GL clip space, depth -1..1
  // x, y in pixels (bottom-left origin), z = depth in front of the camera in world units.
  // A point behind the camera still gives a position (mirrored through the centre).
  glm::vec3 WorldToScreen(const glm::mat4& camera_to_world, glm::vec2 screen, glm::vec3 p) const;
  // The world-space ray through a screen pixel: origin on the near plane, unit direction.
  void ScreenRay(const glm::mat4& camera_to_world, glm::vec2 screen, glm::vec2 pixel,
                 glm::vec3& origin, glm::vec3& direction) const;
};

// The six planes of a view-projection matrix's volume (GL clip space), for culling.
struct Frustum {
  glm::vec4 planes[6];  // inward normals, unit length: dot(n, p) + w >= 0 inside
  explicit Frustum(const glm::mat4& view_proj);
  // A sphere at least partly inside (conservative near the corners, as culling wants).
  bool Sees(glm::vec3 centre, float radius) const;
};

class Camera : public Component {
 public:
  // The main camera: the first enabled camera on an active object tagged "MainCamera", or
  // failing that the first enabled camera; null when there is none.
  static Camera* Main();
  static Camera* Main(Engine& engine);

  float FieldOfView() const { return projection_.fov_degrees; }
  void SetFieldOfView(float degrees);
  float NearClip() const { return projection_.near_clip; }
  float FarClip() const { return projection_.far_clip; }
  void SetClipPlanes(float near_clip, float far_clip);
  const Projection& GetProjection() const { return projection_; }

  // Screen pixels of a world point for the current screen size (the input's screen size).
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  void ScreenPointToRay(glm::vec2 pixel, glm::vec3& origin, glm::vec3& direction) const;
  glm::mat4 ViewMatrix() const;
  // The view volume for the current screen size, and whether a sphere is at least partly in it.
  Frustum ViewFrustum() const;
  bool Sees(const glm::vec3& centre, float radius) const;

  // Background: a vertical gradient from the horizon to the zenith; the ground below the
  // horizon fades into `horizon` with distance fog from fog_start to fog_end metres.
  glm::vec3 sky_top{0.36f, 0.62f, 0.97f};
  glm::vec3 sky_horizon{0.80f, 0.90f, 1.0f};
  float fog_start = 45.0f;
  float fog_end = 140.0f;

  // An offset in the camera's own axes added to the drawn view only, not to its object (a
  // shake): game code that moves the camera never sees it.
  glm::vec3 shake{0.0f};

  // The full-screen pass drawn over the rendered image; null draws the image unchanged.
  MaterialPtr post_material;

 protected:
  void Enabled() override;
  void Disabled() override;

 private:
  Projection projection_;
};

// The sun: a directional light along its object's forward axis, casting the shadows.
class DirectionalLight : public Component {
 public:
  static DirectionalLight* Main(Engine& engine);
  // The direction the scene's light travels (unit length): the main sun's forward axis, or the
  // light a scene without a sun is drawn in.
  static glm::vec3 Direction(Engine& engine);
  static glm::vec3 Direction(const DirectionalLight* sun);  // of this sun, or of none
  glm::vec3 colour{1.0f, 0.97f, 0.92f};
  float intensity = 0.66f;
  glm::vec3 ambient_sky{0.47f, 0.53f, 0.68f};     // light from above
  glm::vec3 ambient_ground{0.36f, 0.34f, 0.36f};  // bounced light from below
  float shadow_strength = 0.55f;                  // 0: no shadows, 1: black shadows
  float shadow_distance = 40.0f;                  // metres of view the shadow map covers

 protected:
  void Enabled() override;
  void Disabled() override;
};

}  // namespace engine::render
