// The arc bend: the worked example, the edge cases, and text bent on the canvas.
#include <cmath>

#include "engine/ui/ui.h"
#include "tests/support/test_support.h"
#include "ui/ui_radius.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Quads of side 10 centred on the given points; optional extra vertices after them.
VertexList Quads(std::initializer_list<glm::vec2> centres, int extra = 0) {
  VertexList vh;
  for (glm::vec2 c : centres) {
    UIVertex q[4];
    const glm::vec2 corners[4] = {{-5, -5}, {-5, 5}, {5, 5}, {5, -5}};
    for (int k = 0; k < 4; ++k) {
      q[k].position = glm::vec3(c + corners[k], 0.0f);
      q[k].uv = corners[k];
      q[k].color = {0.1f, 0.2f, 0.3f, 0.4f};
    }
    vh.AddQuad(q);
  }
  for (int i = 0; i < extra; ++i) {
    UIVertex v;
    v.position = {7.0f + i, 3.0f, 0.0f};
    vh.AddVertex(v);
  }
  return vh;
}

glm::vec3 Pos(const VertexList& vh, size_t i) {
  UIVertex v;
  vh.Read(i, v);
  return v.position;
}
glm::vec3 Centre(const VertexList& vh, size_t q) {
  return (Pos(vh, 4 * q) + Pos(vh, 4 * q + 2)) * 0.5f;
}
// The quad's turn in degrees, from its bottom edge.
float Turn(const VertexList& vh, size_t q) {
  const glm::vec3 e = Pos(vh, 4 * q + 3) - Pos(vh, 4 * q);
  return std::atan2(e.y, e.x) * 180.0f / 3.14159265f;
}

class UIRadiusTest : public testing_support::EngineTest {
 protected:
  UIRadius& mod = Make("Caption").AddComponent<UIRadius>();
};

}  // namespace

TEST_F(UIRadiusTest, WorkedExample) {
  VertexList vh = Quads({{0, 0}, {50, 0}, {-50, 0}});
  mod.ModifyMesh(vh);
  struct Expect {
    glm::vec2 centre;
    float turn;
  } expect[] = {{{0, 0}, 0}, {{47.94f, -12.24f}, -28.65f}, {{-47.94f, -12.24f}, 28.65f}};
  for (size_t q = 0; q < 3; ++q) {
    EXPECT_NEAR(Centre(vh, q).x, expect[q].centre.x, 0.01f) << q;
    EXPECT_NEAR(Centre(vh, q).y, expect[q].centre.y, 0.01f) << q;
    EXPECT_NEAR(Turn(vh, q), expect[q].turn, 0.01f) << q;
  }
  // Only positions change, and the quad keeps its shape.
  UIVertex v;
  vh.Read(6, v);
  EXPECT_EQ(v.color, glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(v.uv, glm::vec2(5, 5));
  EXPECT_NEAR(glm::length(Pos(vh, 6) - Pos(vh, 4)), std::sqrt(200.0f), 1e-3f);
}

TEST_F(UIRadiusTest, EdgeCases) {
  const VertexList straight = Quads({{0, 0}, {50, 20}, {-30, 20}}, 3);
  struct Case {
    const char* what;
    int radius;
    float space;
    bool enabled;
    // Expected centres of the three quads; NAN: unchanged.
    glm::vec2 c1, c2;
    float turn1;
  } cases[] = {
      {"radius 0 does nothing", 0, 1, true, {50, 20}, {-30, 20}, 0},
      {"disabled does nothing", 100, 1, false, {50, 20}, {-30, 20}, 0},
      // Every quad collapses onto the pivot, unturned, each on its own line.
      {"no spacing", 100, 0, true, {0, 20}, {0, 20}, 0},
      // The ends rise instead of falling.
      {"negative radius sags", -100, 1, true, {47.94f, 32.24f}, {-29.55f, 24.47f}, 28.65f},
      // A quarter of the circle along the arc stands on the horizontal diameter.
      {"quarter circle", 100, 3.14159265f, true, {100, -80}, {-80.90f, -21.22f}, -90},
  };
  for (const Case& c : cases) {
    mod.radius = c.radius;
    mod.spaceCoff = c.space;
    mod.SetEnabled(c.enabled);
    VertexList vh = straight;
    mod.ModifyMesh(vh);
    EXPECT_NEAR(Centre(vh, 0).x, 0.0f, 1e-3f) << c.what;  // the pivot's quad stays
    EXPECT_NEAR(Centre(vh, 0).y, 0.0f, 1e-3f) << c.what;
    EXPECT_NEAR(Turn(vh, 0), 0.0f, 1e-3f) << c.what;
    EXPECT_NEAR(Centre(vh, 1).x, c.c1.x, 0.02f) << c.what;
    EXPECT_NEAR(Centre(vh, 1).y, c.c1.y, 0.02f) << c.what;
    EXPECT_NEAR(Turn(vh, 1), c.turn1, 0.02f) << c.what;
    EXPECT_NEAR(Centre(vh, 2).x, c.c2.x, 0.02f) << c.what;
    EXPECT_NEAR(Centre(vh, 2).y, c.c2.y, 0.02f) << c.what;
    // The last three vertices are not a quad and stay.
    for (size_t i = 12; i < 15; ++i) EXPECT_EQ(Pos(vh, i), Pos(straight, i)) << c.what;
    EXPECT_EQ(vh.Count(), straight.Count());
    EXPECT_EQ(vh.Indices(), straight.Indices());
  }
}

TEST_F(UIRadiusTest, ASingleImageQuadOnItsPivotIsUnchangedOffCentreItBends) {
  Canvas& canvas = CreateCanvas(scene());
  RectTransform& rt = CreateElement(canvas.Owner(), "Badge", {40, 40});
  Image& im = rt.Owner().AddComponent<Image>();
  UIRadius& bend = rt.Owner().AddComponent<UIRadius>();
  EXPECT_NEAR(glm::distance(Pos(im.Geometry(), 0), glm::vec3(-20, -20, 0)), 0.0f, 1e-4f);
  rt.SetPivot({0, 0.5f});  // the quad's centre now lies 20 units right of the pivot
  bend.SetVerticesDirty();
  EXPECT_NEAR(Centre(im.Geometry(), 0).x, 100 * std::sin(0.2f), 1e-3f);
  EXPECT_NEAR(Turn(im.Geometry(), 0), -0.2f * 180 / 3.14159265f, 1e-3f);
}

TEST_F(UIRadiusTest, TextFollowsTheArc) {
  Canvas& canvas = CreateCanvas(scene());
  RectTransform& rt = CreateElement(canvas.Owner(), "Caption", {600, 100});
  Text& t = rt.Owner().AddComponent<Text>();
  t.SetText("LEVEL");
  t.SetFontSize(60);
  rt.Owner().AddComponent<UIRadius>().radius = 200;
  const VertexList& vh = t.Geometry();
  ASSERT_EQ(vh.Count(), 20u);
  // The middle letter stays on top, the outer ones fall and lean outwards symmetrically.
  EXPECT_GT(Centre(vh, 2).y, Centre(vh, 0).y + 5);
  EXPECT_GT(Centre(vh, 2).y, Centre(vh, 4).y + 5);
  EXPECT_LT(Turn(vh, 4), -5.0f);
  EXPECT_GT(Turn(vh, 0), 5.0f);
}
