// Camera maths without GL: world-to-screen pixels (bottom-left origin), rays, the main camera.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace engine::render;

namespace {

// Checks the camera maths in two layers: a bare Projection given a pose matrix and a screen size,
// and a Camera component living in an engine scene. The bare one is compared with hand-computed
// pixels, then its ray is fed back through its own projection. In the CameraTest cases the pose,
// tag and active state of scene objects and the input system's screen size decide the result. An
// unrotated camera looks along +Z.
struct Case {
  const char* what;
  glm::vec3 camera_pos;
  glm::vec3 camera_euler;
  glm::vec3 world;
  glm::vec3 expected;  // pixels x, y and depth
};

TEST(Projection, WorldToScreenOfKnownPoints) {
  const float t = std::tan(glm::radians(30.0f));  // 60 degrees vertical
  const float aspect = 1080.0f / 1920.0f;
  // At depth 10 the half-height is 10 * t, about 5.77, and the half-width 10 * t * aspect, about
  // 3.25, so these offsets land exactly on the screen's borders. The turned cases fix the signs of
  // the angles: +90 about y looks along +X, +90 about x looks straight down.
  const Case cases[] = {
      {"centre", {0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {540, 960, 10}},
      {"top edge", {0, 0, 0}, {0, 0, 0}, {0, 10 * t, 10}, {540, 1920, 10}},
      {"bottom-left corner", {0, 0, 0}, {0, 0, 0}, {-10 * t * aspect, -10 * t, 10}, {0, 0, 10}},
      {"right edge (+X is right)", {0, 0, 0}, {0, 0, 0}, {10 * t * aspect, 0, 10}, {1080, 960, 10}},
      {"moved camera", {3, 2, -5}, {0, 0, 0}, {3, 2, 5}, {540, 960, 10}},
      {"camera turned to +X", {0, 0, 0}, {0, 90, 0}, {7, 0, 0}, {540, 960, 7}},
      {"camera pitched down at the ground", {0, 10, 0}, {90, 0, 0}, {0, 0, 0}, {540, 960, 10}},
  };
  Projection p;
  p.fov_degrees = 60.0f;
  for (const Case& c : cases) {
    const glm::mat4 cam =
        glm::translate(glm::mat4(1.0f), c.camera_pos) * glm::mat4_cast(EulerToQuat(c.camera_euler));
    const glm::vec3 s = p.WorldToScreen(cam, {1080, 1920}, c.world);
    EXPECT_NEAR(s.x, c.expected.x, 0.05f) << c.what;
    EXPECT_NEAR(s.y, c.expected.y, 0.05f) << c.what;
    EXPECT_NEAR(s.z, c.expected.z, 1e-3f) << c.what;
  }
}

TEST(Projection, PointBehindTheCameraStillGivesAPosition) {
  Projection p;
  // The sign of the depth is what marks a point behind the camera; x and y need only be finite.
  const glm::vec3 s = p.WorldToScreen(glm::mat4(1.0f), {1080, 1920}, {1, 1, -5});
  EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
  EXPECT_LT(s.z, 0.0f);
}

TEST(Projection, ScreenRayGoesBackThroughThePixel) {
  Projection p;
  p.fov_degrees = 70.0f;
  const glm::mat4 cam = glm::translate(glm::mat4(1.0f), glm::vec3(1, 4, -3)) *
                        glm::mat4_cast(EulerToQuat({25, 10, 0}));
  glm::vec3 o, d;
  p.ScreenRay(cam, {540, 960}, {100, 700}, o, d);
  // Points along the ray share one pixel, so the 20 is arbitrary as long as it stays in front.
  const glm::vec3 s = p.WorldToScreen(cam, {540, 960}, o + d * 20.0f);
  EXPECT_NEAR(s.x, 100.0f, 0.05f);
  EXPECT_NEAR(s.y, 700.0f, 0.05f);
}

class CameraTest : public testing_support::EngineTest {};

TEST_F(CameraTest, UsesTheScreenSizeAndFindsTheMainCamera) {
  EXPECT_EQ(Camera::Main(eng), nullptr);
  SceneObject& other = Make("Other");
  auto& side = other.AddComponent<Camera>();
  EXPECT_EQ(Camera::Main(eng), &side);  // the only one
  SceneObject& main = Make("Main");
  main.SetTag("MainCamera");
  auto& cam = main.AddComponent<Camera>();
  EXPECT_EQ(Camera::Main(eng), &cam);
  cam.SetFieldOfView(68.0f);
  EXPECT_FLOAT_EQ(cam.FieldOfView(), 68.0f);
  eng.GetInput().SetScreenSize(750, 1334);
  main.SetPosition({0, 0, -10});
  const glm::vec3 s = cam.WorldToScreenPoint({0, 0, 0});
  EXPECT_NEAR(s.x, 375.0f, 1e-3f);
  EXPECT_NEAR(s.y, 667.0f, 1e-3f);
  main.SetActive(false);
  // An inactive camera doesn't count even with the tag, so the untagged one is chosen again.
  EXPECT_EQ(Camera::Main(eng), &side);
}

// The view volume follows the camera's pose, field of view, clip planes and screen shape.
TEST_F(CameraTest, SeesSpheresInsideItsViewVolume) {
  SceneObject& o = Make("Main");
  auto& cam = o.AddComponent<Camera>();
  cam.SetClipPlanes(0.3f, 100.0f);
  eng.GetInput().SetScreenSize(750, 1334);  // portrait: the half-width at 10 m is about 3.2 m
  o.SetPosition({0, 0, -10});
  struct Sphere {
    const char* what;
    glm::vec3 centre;
    float radius;
    bool seen;
  };
  // The sides are slanted planes: the centre at x = 5 lies about 1.7 m outside, so radius 0.5
  // misses and radius 2 reaches in. The far plane stands at z = -10 + 100 = 90, short of the last
  // sphere's nearest point at 94.5.
  const Sphere cases[] = {
      {"ahead", {0, 0, 0}, 0.5f, true},
      {"behind", {0, 0, -20}, 0.5f, false},
      {"beside, out of the narrow width", {5, 0, 0}, 0.5f, false},
      {"beside, reaching into the picture", {5, 0, 0}, 2.0f, true},
      {"above the top edge", {0, 7, 0}, 0.5f, false},
      {"past the far plane", {0, 0, 95}, 0.5f, false},
  };
  for (const Sphere& c : cases) EXPECT_EQ(cam.Sees(c.centre, c.radius), c.seen) << c.what;
  o.SetRotation(EulerToQuat({0, 180, 0}));  // turned round
  EXPECT_FALSE(cam.Sees({0, 0, 0}, 0.5f));
  EXPECT_TRUE(cam.Sees({0, 0, -20}, 0.5f));
}

}  // namespace
