// The capsule-box contact test against Bullet's general one: the same pair, posed the same way,
// goes through both dispatchers, and the contact each writes must agree (distance, normal,
// points), in both orders of the pair. Deep overlaps are left to Bullet's own test: the same
// numbers, bit for bit. A capsule lying along a face gets a point at each end of its core.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "engine/physics/capsule_box.h"

using engine::CapsuleBoxAlgorithm;

namespace {

struct Point {
  float distance;
  btVector3 normal_on_b, on_a, on_b;
};

// One pass of the dispatcher's algorithm for the pair: the deepest point it wrote, if any.
std::optional<Point> Contact(btCollisionDispatcher& d, btCollisionObject& o0,
                             btCollisionObject& o1) {
  btCollisionObjectWrapper w0(nullptr, o0.getCollisionShape(), &o0, o0.getWorldTransform(), -1, -1);
  btCollisionObjectWrapper w1(nullptr, o1.getCollisionShape(), &o1, o1.getWorldTransform(), -1, -1);
  btCollisionAlgorithm* algo = d.findAlgorithm(&w0, &w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
  btManifoldResult result(&w0, &w1);
  btDispatcherInfo info;
  algo->processCollision(&w0, &w1, info, &result);
  btManifoldArray manifolds;
  algo->getAllContactManifolds(manifolds);
  std::optional<Point> out;
  for (int m = 0; m < manifolds.size(); ++m)
    for (int i = 0; i < manifolds[m]->getNumContacts(); ++i) {
      const btManifoldPoint& p = manifolds[m]->getContactPoint(i);
      if (!out || p.getDistance() < out->distance)
        out = Point{p.getDistance(), p.m_normalWorldOnB, p.getPositionWorldOnA(),
                    p.getPositionWorldOnB()};
    }
  algo->~btCollisionAlgorithm();
  d.freeCollisionAlgorithm(algo);
  return out;
}

struct Pose {
  const char* name;
  btVector3 capsule_at;
  btQuaternion capsule_turn;
  btQuaternion box_turn = btQuaternion::getIdentity();
  btVector3 box_scale{1, 1, 1};
  bool expect_contact = true;
  bool along_a_line = false;  // parallel to a face: any point of a line is the closest
  bool bullets = false;       // left to Bullet's test
};

btQuaternion Turn(float x, float y, float z, float degrees) {
  return btQuaternion(btVector3(x, y, z).normalized(), degrees * SIMD_PI / 180.0f);
}

const btQuaternion kUpright = btQuaternion::getIdentity();

// The box is 10 x 1 x 6 at the origin (its top at y = 0.5); the capsule has radius 0.3 and
// height 1.8 (its core segment 1.2 long).
const Pose kPoses[] = {
    {"StandingSunk", {0.3f, 0.5f + 0.9f - 0.01f, -1.0f}, kUpright},
    {"StandingJustAbove", {0.3f, 0.5f + 0.9f + 0.012f, -1.0f}, kUpright},
    {"StandingOutOfReach",
     {0.3f, 0.5f + 0.9f + 0.08f, -1.0f},
     kUpright,
     kUpright,
     {1, 1, 1},
     false},
    {"Tilted", {1.0f, 0.5f + 0.75f, 2.0f}, Turn(0, 0, 1, 30)},
    {"LyingFlat",
     {-2.0f, 0.5f + 0.3f - 0.005f, 0.0f},
     Turn(1, 0, 0, 90),
     kUpright,
     {1, 1, 1},
     true,
     true},
    {"LeaningOnOneEnd", {-2.0f, 0.5f + 0.3f + 0.1f, 0.0f}, Turn(1, 0.2f, 0, 80)},
    {"LyingNearlyFlat",
     {-2.0f, 0.5f + 0.3f - 0.005f, 0.0f},
     Turn(1, 0, 0.2f, 89),
     kUpright,
     {1, 1, 1},
     true},
    {"OverTheSideEdge", {5.0f + 0.25f, 0.5f + 0.7f, 0.0f}, Turn(0, 0, 1, -40)},
    {"AtACorner", {5.2f, 0.5f + 0.8f, 3.2f}, Turn(1, 0, -1, 35)},
    {"BesideTheSide", {5.0f + 0.3f + 0.01f, 0.0f, 1.0f}, kUpright, kUpright, {1, 1, 1}, true, true},
    {"TurnedBox", quatRotate(Turn(1, 1, 0, 20), btVector3(0.5f, 1.39f, 0.5f)),
     Turn(1, 1, 0, 20) * Turn(0, 0, 1, 10), Turn(1, 1, 0, 20)},
    {"ScaledBox", {0.0f, 1.0f + 0.9f - 0.02f, 0.0f}, Turn(0, 1, 1, 12), kUpright, {0.5f, 2, 1}},
    {"SunkDeep", {0.0f, 0.5f, 0.0f}, kUpright, kUpright, {1, 1, 1}, true, false, true},
    {"LyingSunk", {1.0f, 0.6f, 1.0f}, Turn(0, 0, 1, 90), kUpright, {1, 1, 1}, true, true},
    {"SunkDeepTilted",
     {1.0f, 0.4f, 1.0f},
     Turn(0, 0, 1, 30),
     kUpright,
     {1, 1, 1},
     true,
     false,
     true},
};

class CapsuleBoxTest : public testing::TestWithParam<Pose> {
 protected:
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher bullets{&config};
  btCollisionDispatcher ours{&config};
  btCapsuleShape capsule_shape{0.3f, 1.2f};
  btBoxShape box_shape{btVector3(5, 0.5f, 3)};
  btCollisionObject capsule, box;

  void SetUp() override {
    engine::UseCapsuleBoxAlgorithm(ours);
    const Pose& pose = GetParam();
    box_shape.setLocalScaling(pose.box_scale);
    capsule.setCollisionShape(&capsule_shape);
    box.setCollisionShape(&box_shape);
    capsule.setWorldTransform(btTransform(pose.capsule_turn, pose.capsule_at));
    box.setWorldTransform(btTransform(pose.box_turn, btVector3(0, 0, 0)));
  }
};

TEST_P(CapsuleBoxTest, AgreesWithBulletsGeneralTestInBothOrders) {
  const Pose& pose = GetParam();
  for (const bool box_first : {false, true}) {
    SCOPED_TRACE(box_first ? "box first" : "capsule first");
    btCollisionObject& o0 = box_first ? box : capsule;
    btCollisionObject& o1 = box_first ? capsule : box;
    const auto want = Contact(bullets, o0, o1);
    const auto got = Contact(ours, o0, o1);
    ASSERT_EQ(want.has_value(), pose.expect_contact);
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) continue;
    if (pose.bullets) {  // handed to Bullet's own test: the same numbers
      EXPECT_EQ(got->distance, want->distance);
      EXPECT_EQ(got->normal_on_b, want->normal_on_b);
      EXPECT_EQ(got->on_b, want->on_b);
      continue;
    }
    EXPECT_NEAR(got->distance, want->distance, 2e-4f);
    EXPECT_GT(got->normal_on_b.dot(want->normal_on_b), 0.9999f);
    // Along a line of closest points both tests may land anywhere on it: the same line.
    if (pose.along_a_line) {
      const btVector3& n = want->normal_on_b;
      EXPECT_NEAR((got->on_b - want->on_b).dot(n), 0.0f, 1e-4f);
      EXPECT_NEAR((got->on_a - want->on_a).dot(n), 0.0f, 1e-4f);
    } else {
      EXPECT_LT(got->on_b.distance(want->on_b), 2e-3f);
      EXPECT_LT(got->on_a.distance(want->on_a), 2e-3f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Poses, CapsuleBoxTest, testing::ValuesIn(kPoses),
                         [](const testing::TestParamInfo<Pose>& i) { return i.param.name; });

// The engine's dispatcher alone, with the capsule of the poses above (radius 0.3, core 1.2)
// and a box of the given half extents.
struct Ours {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btCapsuleShape capsule_shape{0.3f, 1.2f};
  btBoxShape box_shape;
  btCollisionObject capsule, box;
  explicit Ours(const btVector3& half) : box_shape(half) {
    engine::UseCapsuleBoxAlgorithm(dispatcher);
    capsule.setCollisionShape(&capsule_shape);
    box.setCollisionShape(&box_shape);
  }
};

// Lying along the top face, a capsule touches it at both ends of its core segment in one test
// (Bullet's test finds one point somewhere on the line): flat, the two points are equally deep;
// tilted a little, the lower end is the deeper; turned box first, the same points.
TEST(CapsuleBoxLying, TouchesAtBothEndsOfItsCore) {
  Ours pair(btVector3(5, 0.5f, 3));
  btCollisionDispatcher& ours = pair.dispatcher;
  btCollisionObject &capsule = pair.capsule, &box = pair.box;
  for (const float tilt : {0.0f, 1.0f})
    for (const bool box_first : {false, true}) {
      SCOPED_TRACE(std::string(box_first ? "box first" : "capsule first") +
                   (tilt != 0.0f ? ", tilted" : ", flat"));
      capsule.setWorldTransform(
          btTransform(Turn(0, 0, 1, 90 + tilt), btVector3(1.0f, 0.5f + 0.3f - 0.01f, 1.0f)));
      btCollisionObject& o0 = box_first ? box : capsule;
      btCollisionObject& o1 = box_first ? capsule : box;
      btCollisionObjectWrapper w0(nullptr, o0.getCollisionShape(), &o0, o0.getWorldTransform(), -1,
                                  -1);
      btCollisionObjectWrapper w1(nullptr, o1.getCollisionShape(), &o1, o1.getWorldTransform(), -1,
                                  -1);
      btCollisionAlgorithm* algo =
          ours.findAlgorithm(&w0, &w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
      btManifoldResult result(&w0, &w1);
      btDispatcherInfo info;
      algo->processCollision(&w0, &w1, info, &result);
      btManifoldArray manifolds;
      algo->getAllContactManifolds(manifolds);
      ASSERT_EQ(manifolds.size(), 1);
      const btPersistentManifold& m = *manifolds[0];
      ASSERT_EQ(m.getNumContacts(), 2);
      const btManifoldPoint& p0 = m.getContactPoint(0);
      const btManifoldPoint& p1 = m.getContactPoint(1);
      auto x = [&](const btManifoldPoint& p) {
        return (box_first ? p.getPositionWorldOnB() : p.getPositionWorldOnA()).x();
      };
      EXPECT_NEAR(std::abs(x(p0) - x(p1)), 1.2f * std::cos(tilt * SIMD_PI / 180.0f), 1e-3f);
      EXPECT_NEAR(std::min(x(p0), x(p1)), 0.4f, 0.02f);
      for (const btManifoldPoint* p : {&p0, &p1})
        EXPECT_NEAR(std::abs(p->m_normalWorldOnB.y()), 1.0f, 1e-5f);
      const float deeper_x = p0.getDistance() < p1.getDistance() ? x(p0) : x(p1);
      if (tilt == 0.0f)
        EXPECT_NEAR(p0.getDistance(), p1.getDistance(), 1e-5f);
      else
        EXPECT_LT(deeper_x, 1.0f);  // turned past 90 degrees, the -x end hangs lower
      EXPECT_NEAR(std::min(p0.getDistance(), p1.getDistance()),
                  tilt == 0.0f ? -0.01f : -0.01f - 0.6f * std::sin(SIMD_PI / 180.0f), 1e-4f);
      algo->~btCollisionAlgorithm();
      ours.freeCollisionAlgorithm(algo);
    }
}

// Deep inside a trigger box (a crowd's waking box a ragdoll's limb flies through), a capsule
// touches it, measured from the box's nearest face, without Bullet's penetration test: the same
// pose in a solid box is Bullet's case ("SunkDeep" above).
TEST(CapsuleBoxTrigger, ACoreInsideATriggerBoxTouchesItAtTheNearestFace) {
  Ours pair(btVector3(5, 1.5f, 3));
  btCollisionDispatcher& ours = pair.dispatcher;
  btCollisionObject &capsule = pair.capsule, &box = pair.box;
  box.setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  // Lying along x, 0.4 below the top face and 1.5 in from the +z side.
  capsule.setWorldTransform(btTransform(Turn(0, 0, 1, 90), btVector3(1.0f, 1.1f, 1.5f)));
  for (const bool box_first : {false, true}) {
    SCOPED_TRACE(box_first ? "box first" : "capsule first");
    btCollisionObject& o0 = box_first ? box : capsule;
    btCollisionObject& o1 = box_first ? capsule : box;
    const auto got = Contact(ours, o0, o1);
    ASSERT_TRUE(got.has_value());
    // 0.4 to the top face, plus the two margins (the capsule's radius and the box's 0.04).
    EXPECT_NEAR(got->distance, -(0.4f - 0.04f) - 0.3f - 0.04f, 1e-4f);
    EXPECT_NEAR(std::abs(got->normal_on_b.y()), 1.0f, 1e-5f);
  }
}

// The segment's closest points: the lowest place of the piecewise quadratic, wherever it lies.
TEST(CapsuleBoxClosestPoints, SegmentAgainstBoxCases) {
  const btVector3 h(1, 1, 1);
  struct Case {
    const char* name;
    btVector3 a, b;
    float dist2;
    btVector3 on_segment;
  } cases[] = {
      {"AboveTheFace", {0.2f, 3, 0}, {0.2f, 2, 0}, 1.0f, {0.2f, 2, 0}},
      {"AcrossAnEdge", {3, 0, 2}, {-3, 0, 2}, 1.0f, {0, 0, 2}},  // any x in [-1, 1]: the middle
      {"AlongAFaceOverTheEnd", {0, 2, -0.5f}, {0, 2, 3}, 1.0f, {0, 2, 0.25f}},
      {"PastACorner", {2, 2, 2}, {3, 3, 3}, 3.0f, {2, 2, 2}},
      {"ThroughTheBox", {-2, 0.5f, 0}, {2, 0.5f, 0}, 0.0f, {-1, 0.5f, 0}},
      {"APoint", {1, 2, 1}, {1, 2, 1}, 1.0f, {1, 2, 1}},
      {"SlantedOverAnEdge", {2, 3, 0}, {3, 1, 0}, 3.2f, {2.6f, 1.8f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    btVector3 p, q;
    EXPECT_NEAR(CapsuleBoxAlgorithm::ClosestPoints(c.a, c.b, h, p, q), c.dist2, 1e-5f);
    if (c.dist2 > 0.0f) {
      EXPECT_LT(p.distance(c.on_segment), 1e-4f) << p.x() << " " << p.y() << " " << p.z();
      EXPECT_NEAR((p - q).length2(), c.dist2, 1e-5f);
    }
  }
}

}  // namespace
