/*
 * Turns camera settings into view and projection matrices, screen points, rays and culling planes.
 * Projection and Frustum hold the maths and know nothing of a scene; Camera feeds them its
 * object's world matrix and the input's screen size. Cameras and lights add themselves to the
 * render system's lists when enabled and leave them when disabled, and the Main lookups search
 * those lists. The registrations at the end expose the settings as named fields, with the lens
 * values going through the clamping setters.
 */
#include "engine/render/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/scene_object.h"
#include "engine/render/render_system.h"

namespace engine::render {

glm::mat4 Projection::View(const glm::mat4& camera_to_world) const {
  // Drop any scale of the camera's object: only its position and axes matter.
  glm::mat4 m(1.0f);
  // Columns 0 to 2 are the object's axes. An object scaled by 2 has a first column such as (2, 0,
  // 0), which becomes (1, 0, 0), so view depth stays in world units.
  for (int i = 0; i < 3; ++i) m[i] = glm::vec4(glm::normalize(glm::vec3(camera_to_world[i])), 0.0f);
  m[3] = camera_to_world[3];
  return glm::inverse(m);
}

glm::mat4 Projection::Proj(float aspect) const {
  // Left-handed because the camera looks along +Z; `aspect` is width over height, since the field
  // of view is vertical.
  return glm::perspectiveLH_NO(glm::radians(fov_degrees), aspect, near_clip, far_clip);
}

glm::vec3 Projection::WorldToScreen(const glm::mat4& camera_to_world, glm::vec2 screen,
                                    glm::vec3 p) const {
  const glm::vec4 view = View(camera_to_world) * glm::vec4(p, 1.0f);
  const glm::vec4 clip = Proj(screen.x / screen.y) * view;
  // In this projection clip.w equals the view depth, so a point level with the camera would divide
  // by zero. Negative values are kept, which is what mirrors points behind the camera.
  const float w = std::abs(clip.w) < 1e-12f ? 1e-12f : clip.w;
  const glm::vec2 ndc = glm::vec2(clip) / w;
  // Maps -1..1 to pixels: on a 1080 by 1920 screen, ndc (0, 0) gives (540, 960). The returned z is
  // negative behind the camera, so callers can test its sign.
  return {(ndc.x * 0.5f + 0.5f) * screen.x, (ndc.y * 0.5f + 0.5f) * screen.y, view.z};
}

void Projection::ScreenRay(const glm::mat4& camera_to_world, glm::vec2 screen, glm::vec2 pixel,
                           glm::vec3& origin, glm::vec3& direction) const {
  const glm::vec2 ndc = pixel / screen * 2.0f - 1.0f;
  const float t = std::tan(glm::radians(fov_degrees) * 0.5f);
  // The point under the pixel at depth 1. At 60 degrees t is about 0.577, so the top centre pixel
  // gives (0, 0.577, 1).
  const glm::vec3 local(ndc.x * t * screen.x / screen.y, ndc.y * t, 1.0f);
  const glm::mat4 cam = glm::inverse(View(camera_to_world));
  // A w of 0 leaves out the camera's position, as a direction needs; the origin below uses 1 to
  // include it. Because local.z is exactly 1, scaling by near_clip lands on the near plane.
  direction = glm::normalize(glm::vec3(cam * glm::vec4(local, 0.0f)));
  origin = glm::vec3(cam * glm::vec4(local * near_clip, 1.0f));
}

// Transposing makes t[i] the matrix's row i. A point is inside when -w <= x <= w, and likewise for
// y and z, so w + x >= 0 gives the left plane and w - x >= 0 the right; then come bottom, top,
// near and far.
Frustum::Frustum(const glm::mat4& m) {
  const glm::mat4 t = glm::transpose(m);
  planes[0] = t[3] + t[0];
  planes[1] = t[3] - t[0];
  planes[2] = t[3] + t[1];
  planes[3] = t[3] - t[1];
  planes[4] = t[3] + t[2];
  planes[5] = t[3] - t[2];
  // Dividing all four components by the normal's length makes the plane equation yield a world
  // distance, which Sees compares with a radius.
  for (auto& p : planes) p /= glm::length(glm::vec3(p));
}

// Rejects a sphere only when it lies wholly outside one plane: with its centre 2 units outside,
// radius 1 is rejected and radius 3 is kept.
bool Frustum::Sees(glm::vec3 c, float r) const {
  for (const auto& p : planes)
    if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
  return true;
}

void Camera::SetFieldOfView(float degrees) {
  // Keeps the half angle's tangent above zero and finite; it would blow up at 180 degrees.
  projection_.fov_degrees = glm::clamp(degrees, 1.0f, 179.0f);
}

// Near is settled first because far is held to at least twice its value, so the depth range is
// never empty. Near 0.3 with far 0.1 gives far 0.6.
void Camera::SetClipPlanes(float n, float f) {
  projection_.near_clip = std::max(n, 1e-3f);
  projection_.far_clip = std::max(f, projection_.near_clip * 2.0f);
}

// At least one pixel each way, so the aspect ratio never divides by zero.
static glm::vec2 ScreenSize(const Component& c) {
  const Input& in = c.Owner().GetScene().GetEngine().GetInput();
  return {static_cast<float>(std::max(in.ScreenWidth(), 1)),
          static_cast<float>(std::max(in.ScreenHeight(), 1))};
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  return projection_.WorldToScreen(Owner().LocalToWorld(), ScreenSize(*this), world);
}

void Camera::ScreenPointToRay(glm::vec2 pixel, glm::vec3& origin, glm::vec3& direction) const {
  projection_.ScreenRay(Owner().LocalToWorld(), ScreenSize(*this), pixel, origin, direction);
}

glm::mat4 Camera::ViewMatrix() const {
  return projection_.View(Owner().LocalToWorld());
}

Frustum Camera::ViewFrustum() const {
  const glm::vec2 screen = ScreenSize(*this);
  return Frustum(projection_.Proj(screen.x / screen.y) * ViewMatrix());
}

// Rebuilds the frustum on each call; to test many spheres, take ViewFrustum once and query that.
bool Camera::Sees(const glm::vec3& centre, float radius) const {
  return ViewFrustum().Sees(centre, radius);
}

Camera* Camera::Main(Engine& engine) {
  RenderSystem* rs = engine.FindSystem<RenderSystem>();
  if (!rs) return nullptr;
  Camera* first = nullptr;
  // A tagged camera wins wherever it stands in the list; `first` only remembers the fallback.
  for (Camera* c : rs->Lists().cameras) {
    if (!c->IsActiveAndEnabled()) continue;
    if (c->CompareTag("MainCamera")) return c;
    if (!first) first = c;
  }
  return first;
}

Camera* Camera::Main() {
  Engine* e = Engine::CurrentOrNull();
  return e ? Main(*e) : nullptr;
}

void Camera::Enabled() {
  RenderLists::Add(RenderSystem::Of(GetScene().GetEngine()).Lists().cameras, this);
}
void Camera::Disabled() {
  // The render system may be absent here, and then there is no list to leave.
  if (auto* rs = GetScene().GetEngine().FindSystem<RenderSystem>())
    RenderLists::Remove(rs->Lists().cameras, this);
}

DirectionalLight* DirectionalLight::Main(Engine& engine) {
  RenderSystem* rs = engine.FindSystem<RenderSystem>();
  if (!rs) return nullptr;
  // Unlike the camera lookup, no tag is considered: the first active light in the list is the sun.
  for (DirectionalLight* l : rs->Lists().lights)
    if (l->IsActiveAndEnabled()) return l;
  return nullptr;
}

glm::vec3 DirectionalLight::Direction(Engine& engine) {
  return Direction(Main(engine));
}

// A null sun gives a fixed slanting downward light, about (0.39, -0.87, 0.30) once normalized.
glm::vec3 DirectionalLight::Direction(const DirectionalLight* sun) {
  return sun ? glm::normalize(sun->Owner().Forward())
             : glm::normalize(glm::vec3(0.45f, -1.0f, 0.35f));
}

void DirectionalLight::Enabled() {
  RenderLists::Add(RenderSystem::Of(GetScene().GetEngine()).Lists().lights, this);
}
void DirectionalLight::Disabled() {
  if (auto* rs = GetScene().GetEngine().FindSystem<RenderSystem>())
    RenderLists::Remove(rs->Lists().lights, this);
}

TS_REGISTER_COMPONENT(Camera) {
  type.Field(
      "FieldOfView", "float",
      [](Camera& c, const nlohmann::json& j, FieldContext& ctx) {
        // A value of the wrong type is reported and the current setting stays.
        if (!j.is_number()) return ctx.Problem("expected a number");
        c.SetFieldOfView(j.get<float>());
      },
      [](const Camera& c) -> nlohmann::json { return c.FieldOfView(); });
  type.Field(
      "NearClip", "float",
      [](Camera& c, const nlohmann::json& j, FieldContext& ctx) {
        if (!j.is_number()) return ctx.Problem("expected a number");
        // Passes the current far plane along, which the setter may raise: near 300 with far at 500
        // moves far to 600.
        c.SetClipPlanes(j.get<float>(), c.FarClip());
      },
      [](const Camera& c) -> nlohmann::json { return c.NearClip(); });
  type.Field(
      "FarClip", "float",
      [](Camera& c, const nlohmann::json& j, FieldContext& ctx) {
        if (!j.is_number()) return ctx.Problem("expected a number");
        c.SetClipPlanes(c.NearClip(), j.get<float>());
      },
      [](const Camera& c) -> nlohmann::json { return c.FarClip(); });
  type.Field("SkyTop", &Camera::sky_top).Field("SkyHorizon", &Camera::sky_horizon);
  type.Field("FogStart", &Camera::fog_start).Field("FogEnd", &Camera::fog_end);
}

TS_REGISTER_COMPONENT(DirectionalLight) {
  type.Field("Colour", &DirectionalLight::colour).Field("Intensity", &DirectionalLight::intensity);
  type.Field("AmbientSky", &DirectionalLight::ambient_sky)
      .Field("AmbientGround", &DirectionalLight::ambient_ground);
  type.Field("ShadowStrength", &DirectionalLight::shadow_strength)
      .Field("ShadowDistance", &DirectionalLight::shadow_distance);
}

}  // namespace engine::render
