// Scene queries by tag, and the vector text form of log lines.
#include <cmath>
#include <limits>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/vector_text.h"
#include "tests/support/test_support.h"

using namespace engine;
using SceneQueries = testing_support::EngineTest;

TEST_F(SceneQueries, FindWithTagTakesTheFirstActiveObjectInTreeOrder) {
  EXPECT_EQ(scene().FindWithTag("Player"), nullptr);
  SceneObject& level = Make("Level");
  SceneObject& hidden = Make("Hidden", &level);
  hidden.SetTag("Player");
  SceneObject& off_parent = Make("Off", &level);
  SceneObject& under_off = Make("UnderOff", &off_parent);
  under_off.SetTag("Player");
  // The inner Make gives back "Group", whose address becomes the parent, so "Deep" lies two levels
  // below "Level".
  SceneObject& deep = Make("Deep", &Make("Group", &level));
  deep.SetTag("Player");
  // Active and nearer the top than "Deep", but it comes after the whole "Level" tree.
  SceneObject& later_root = Make("Later");
  later_root.SetTag("Player");
  hidden.SetActive(false);
  off_parent.SetActive(false);

  // Inactive ones (itself or through a parent) are skipped; depth first beats a later root.
  EXPECT_EQ(scene().FindWithTag("Player"), &deep);
  hidden.SetActive(true);
  EXPECT_EQ(scene().FindWithTag("Player"), &hidden);
  // No frame is run before the next query: a destroyed object must drop out of the search at once.
  scene().Destroy(hidden);
  EXPECT_EQ(scene().FindWithTag("Player"), &deep);
  EXPECT_EQ(scene().FindWithTag("player"), nullptr);  // tags are case-sensitive
  // An object whose tag was never set answers to "Untagged", and "Level" is the first of them.
  EXPECT_EQ(scene().FindWithTag("Untagged"), &level);
}

TEST(VectorTextForm, TwoDecimalsInParenthesesWithoutNegativeZero) {
  EXPECT_EQ(VectorText(glm::vec3(1, -0.5f, 12.25f)), "(1.00, -0.50, 12.25)");
  // -0.001 rounds to zero at two decimals, so its minus sign has to go as well.
  EXPECT_EQ(VectorText(glm::vec3(-0.001f, 0.004f, -0.0f)), "(0.00, 0.00, 0.00)");
  // -0.006 rounds to -0.01, which isn't zero, so here the sign stays.
  EXPECT_EQ(VectorText(glm::vec3(0.006f, -0.006f, 1234567.0f)), "(0.01, -0.01, 1234567.00)");
  EXPECT_EQ(VectorText(glm::vec2(3, -4)), "(3.00, -4.00)");
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(VectorText(glm::vec3(inf, -inf, std::nanf(""))), "(inf, -inf, nan)");
}
