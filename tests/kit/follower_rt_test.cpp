// The screen-space follower and its projection, and followers made from template values.
#include "kit/follower_rt.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/test_support.h"

namespace {

using engine::ui::RectTransform;

class ScreenFollowerTest : public testing_support::EngineTest {
 protected:
  ScreenFollowerTest() {
    Follower::ResetAll();
    eng.GetInput().SetScreenSize(1080, 1920);
    cam = &Make("Camera").AddComponent<engine::render::Camera>();
    canvas = &Make("Canvas").AddComponent<RectTransform>();
    canvas->SetSizeDelta({750, 1334});  // a canvas root of the reference size
    element = &Make("Bar", &canvas->Owner()).AddComponent<RectTransform>();
  }
  ~ScreenFollowerTest() override { Follower::ResetAll(); }
  // A world point that the camera sees at the given pixel.
  glm::vec3 Seen(glm::vec2 pixel) {
    glm::vec3 o, d;
    cam->ScreenPointToRay(pixel, o, d);
    return o + d * 20.0f;
  }
  engine::render::Camera* cam;
  RectTransform* canvas;
  RectTransform* element;
};

TEST_F(ScreenFollowerTest, ProjectionOntoTheCanvas) {
  struct Case {
    glm::vec2 pixel, anchored;
  };
  const Case cases[] = {{{540, 960}, {0, 0}}, {{1080, 1920}, {375, 667}}, {{0, 0}, {-375, -667}}};
  for (const Case& c : cases) {
    const glm::vec2 a = QoTools::US_WorldToOrviAnchoredPos(Seen(c.pixel), *cam, *canvas);
    EXPECT_NEAR(a.x, c.anchored.x, 0.05f);
    EXPECT_NEAR(a.y, c.anchored.y, 0.05f);
  }
}

TEST_F(ScreenFollowerTest, KeepsTheElementOverItsTarget) {
  auto& target = Make("Runner");
  target.SetPosition(Seen({1080, 1920}));
  auto f = FollowTargetExtend::FollowTarget(*element, target, *cam, *canvas);
  Frames(1);
  EXPECT_NEAR(glm::length(element->AnchoredPosition() - glm::vec2(375, 667)), 0.0f, 0.05f);
  f->Pause();
  target.SetPosition(Seen({540, 960}));
  Frames(1);
  EXPECT_NEAR(element->AnchoredPosition().x, 375.0f, 0.05f);
  f->Continue(true);  // the flag makes no difference: back over the target
  Frames(1);
  EXPECT_NEAR(glm::length(element->AnchoredPosition()), 0.0f, 0.05f);
  // Follow layers mean nothing here; approach modes and integer layers are not offered.
  f->SetFollowLayer("100", "0");
  EXPECT_THROW(f->SetFollowLayer(4), NotImplementedError);
  EXPECT_THROW(f->SetApproachMode(Follower::ApproachMode::Lerp, 7, 0.1f), NotImplementedError);
}

TEST_F(ScreenFollowerTest, EasyUseWorldFollowerOnTheVerticalAxis) {
  auto& target = Make("Target");
  auto& self = Make("Label");
  auto& easy = self.AddComponent<Follower_EasyUse>();  // FollowInAwake false: nothing yet
  easy.Target = engine::Ref<engine::SceneObject>(&target);
  easy.FollowLayer = "010";
  EXPECT_TRUE(Follower::followersList.empty());
  easy.StartFollow();
  ASSERT_EQ(Follower::followersList.size(), 1u);
  target.SetPosition({3, 4, 5});
  Frames(1);
  EXPECT_EQ(self.Position(), glm::vec3(0, 4, 0));  // at once, y only
}

}  // namespace
