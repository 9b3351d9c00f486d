/*
 * Checks how scene objects turn local positions, Euler angles and scales into world poses. Each
 * test builds a small tree through the fixture, sets a pose on one object and reads the result
 * back from it or from a relative. Angles are in degrees, forward at rest is +Z and up is +Y.
 */
#include <glm/gtc/epsilon.hpp>

#include "engine/core/scene_object.h"
#include "tests/support/test_support.h"

using namespace engine;
using Transforms = testing_support::EngineTest;

namespace {
// The tolerance is absolute and applies to each axis by itself, so a failure names the axis that
// is off.
void ExpectVec(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST_F(Transforms, EulerConventionTable) {
  struct Case {
    glm::vec3 set;
    glm::vec3 forward, up, read_back;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}},
      {{0, 90, 0}, {1, 0, 0}, {0, 1, 0}, {0, 90, 0}},  // yaw right
      {{0, 350, 0}, {-0.173648f, 0, 0.984808f}, {0, 1, 0}, {0, 350, 0}},
      {{0, -10, 0}, {-0.173648f, 0, 0.984808f}, {0, 1, 0}, {0, 350, 0}},  // wraps into [0, 360)
      {{30, 0, 0},
       {0, -0.5f, 0.866025f},
       {0, 0.866025f, 0.5f},
       {30, 0, 0}},                                     // pitch tips nose down
      {{0, 0, 90}, {0, 0, 1}, {-1, 0, 0}, {0, 0, 90}},  // roll turns up to the left
      {{10, 20, 30},
       {0.336824f, -0.173648f, 0.925417f},
       {-0.418412f, 0.852869f, 0.312325f},
       {10, 20, 30}},  // applied roll, pitch, then yaw
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.set.x << "," << c.set.y << "," << c.set.z);
    SceneObject& o = Make("o");
    o.SetEulerAngles(c.set);
    ExpectVec(o.Forward(), c.forward);
    ExpectVec(o.Up(), c.up);
    // Angles are recovered from the rotation in degrees, so they get a wider tolerance than the
    // unit vectors.
    ExpectVec(o.EulerAngles(), c.read_back, 2e-3f);
  }
}

TEST_F(Transforms, WorldPoseComposesThroughParents) {
  SceneObject& parent = Make("parent");
  SceneObject& child = Make("child", &parent);
  parent.SetPosition({10, 0, 0});
  parent.SetEulerAngles({0, 90, 0});
  parent.SetLocalScale({2, 2, 2});
  child.SetLocalPosition({0, 0, 1});  // one unit forward of the parent, scaled by 2
  // Scale comes first, then rotation, then translation: (0, 0, 1) grows to (0, 0, 2), yaw 90 turns
  // it to (2, 0, 0), and the parent's position makes it (12, 0, 0).
  ExpectVec(child.Position(), {12, 0, 0});
  ExpectVec(child.Forward(), {1, 0, 0});
  ExpectVec(parent.InverseTransformPoint(child.Position()), {0, 0, 1});
  // Moving the parent moves the cached child pose too.
  parent.SetPosition({0, 5, 0});
  ExpectVec(child.Position(), {2, 5, 0});
  child.SetPosition({0, 0, 0});
  // The offset from the parent is (0, -5, 0); yaw leaves y alone and undoing the scale of 2 gives
  // -2.5.
  ExpectVec(child.LocalPosition(), {0, -2.5f, 0});
}

TEST_F(Transforms, SetParentKeepsWorldPoseOrLocalPose) {
  SceneObject& a = Make("a");
  a.SetPosition({1, 2, 3});
  a.SetEulerAngles({0, 45, 0});
  SceneObject& b = Make("b");
  b.SetPosition({5, 0, 0});
  b.SetEulerAngles({0, 30, 0});

  b.SetParent(&a, true);
  ExpectVec(b.Position(), {5, 0, 0});
  EXPECT_NEAR(b.EulerAngles().y, 30.0f, 1e-3f);

  SceneObject& c = Make("c");
  c.SetLocalPosition({0, 0, 1});
  // With false the local numbers stay, so the world position changes with the new parent.
  c.SetParent(&a, false);
  ExpectVec(c.LocalPosition(), {0, 0, 1});
  ExpectVec(c.Position(), a.TransformPoint({0, 0, 1}));

  // Parenting under a descendant is refused.
  LogCapture log;
  // b is already a child of a, so accepting this would close a loop in the tree.
  a.SetParent(&b);
  EXPECT_EQ(a.Parent(), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(Transforms, FaceTowardsKeepsWorldUp) {
  SceneObject& o = Make("o");
  o.SetPosition({0, 0, 0});
  o.FaceTowards({3, 0, 3});
  ExpectVec(o.Forward(), glm::normalize(glm::vec3(1, 0, 1)));
  ExpectVec(o.Up(), {0, 1, 0});
  EXPECT_NEAR(o.EulerAngles().y, 45.0f, 1e-3f);
  o.FaceTowards({0, 5, 5});  // looking up keeps no roll
  EXPECT_NEAR(o.Right().y, 0.0f, 1e-5f);
}

TEST_F(Transforms, FindByPathAndChildOrder) {
  SceneObject& root = Make("Level");
  SceneObject& crowd = Make("Crowd", &root);
  Make("A", &crowd);
  SceneObject& b = Make("B", &crowd);
  EXPECT_EQ(root.Find("Crowd/B"), &b);
  // A was made first, so it holds index 0 until B is moved there below.
  EXPECT_EQ(b.Find("../A"), crowd.Child(0));
  EXPECT_EQ(root.Find("Crowd/Nope"), nullptr);
  EXPECT_EQ(root.Find(""), &root);
  EXPECT_EQ(scene().Find("Level/Crowd/B"), &b);
  EXPECT_EQ(b.Path(), "Level/Crowd/B");
  b.SetSiblingIndex(0);
  EXPECT_EQ(crowd.Child(0), &b);
}

TEST_F(Transforms, PoseVersionTellsDescendantsMoved) {
  SceneObject& p = Make("p");
  SceneObject& c = Make("c", &p);
  const uint64_t before = c.PoseVersion();
  (void)c.Position();
  // Only the parent moves, yet the child's version must grow, since its world pose depends on the
  // parent's.
  p.SetLocalPosition({1, 0, 0});
  EXPECT_GT(c.PoseVersion(), before);
}
