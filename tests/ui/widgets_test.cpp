// The start button, the retry button and the widgets' class-wide show and hide.
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/platform/log.h"
#include "engine/ui/ui.h"
#include "tests/support/test_support.h"
#include "ui/re_game_btn.h"
#include "ui/tap_to_start.h"

namespace {

using namespace engine::ui;

class WidgetTest : public testing_support::EngineTest {
 protected:
  Canvas& canvas = CreateCanvas(scene());
};

TEST_F(WidgetTest, AWidgetRegistersAndHidesItselfAndIsShownClassWide) {
  engine::LogCapture log;
  ReGameBTN::Call();  // nothing registered in this scene yet
  ASSERT_EQ(log.Count(engine::LogLevel::Error), 1u);
  EXPECT_EQ(log.Lines()[0].text, "没有对应实例,检查场景中是否有本脚本,或者脚本未能Awake");

  for (bool auto_call : {false, true}) {
    log.Clear();
    scene().BeginBatch();  // the fields are set before the widget's creation step
    RectTransform& rt = CreateElement(canvas.Owner(), "ReGameBTN");
    rt.Owner().AddComponent<Button>();
    rt.Owner().AddComponent<ReGameBTN>().isAutoCall = auto_call;
    scene().EndBatch();
    EXPECT_EQ(ReGameBTN::Instance.Get(), rt.Owner().GetComponent<ReGameBTN>());
    EXPECT_EQ(rt.Owner().ActiveSelf(), auto_call);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "ReGameBTN"));
    ReGameBTN::Call();
    ReGameBTN::Call();
    EXPECT_TRUE(rt.Owner().ActiveSelf());
    ReGameBTN::Hide();
    EXPECT_FALSE(rt.Owner().ActiveSelf());
    scene().Destroy(rt.Owner());
    ReGameBTN::Hide();
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
  }
}

class TapToStartTest : public WidgetTest {
 protected:
  TapToStartTest() {
    scene().BeginBatch();
    RectTransform& rt = CreateElement(canvas.Owner(), "TapToStart", {400, 120});
    obj = &rt.Owner();
    button = &obj->AddComponent<Button>();
    obj->AddComponent<TapToStart>().button = engine::Ref<Button>(button);
    scene().EndBatch();
  }
  engine::SceneObject* obj;
  Button* button;
};

TEST_F(TapToStartTest, ATapPopsTheButtonOutRunsTheCallbackOnceAndTheNextShowingIsFresh) {
  EXPECT_FALSE(obj->ActiveSelf());
  int runs = 0;
  for (int showing = 1; showing <= 2; ++showing) {
    TapToStart::CallTapToStart([&runs] { ++runs; });
    EXPECT_TRUE(obj->ActiveSelf());
    EXPECT_TRUE(button->Interactable());
    EXPECT_EQ(obj->LocalScale(), glm::vec3(1.0f));
    button->Click();
    EXPECT_EQ(runs, showing);  // at once, while the pop-out plays
    EXPECT_FALSE(button->Interactable());
    button->Click();  // a tap during the pop-out does nothing
    Frames(6, 0.05);
    EXPECT_TRUE(obj->ActiveSelf());
    EXPECT_GT(obj->LocalScale().x, 0.1f);
    Frames(3, 0.05);  // 0.45 s: hidden at normal size, only the tap listener left
    EXPECT_FALSE(obj->ActiveSelf());
    EXPECT_EQ(obj->LocalScale(), glm::vec3(1.0f));
    EXPECT_TRUE(button->Interactable());
    EXPECT_EQ(button->OnClick().Count(), 1u);
  }
  // Without a callback a tap only pops it out.
  TapToStart::CallTapToStart({});
  button->Click();
  Frames(10, 0.05);
  EXPECT_FALSE(obj->ActiveSelf());
  EXPECT_EQ(runs, 2);
}

TEST_F(TapToStartTest, ShownAgainDuringThePopOutItStaysWithOnlyTheNewCallback) {
  int first = 0, second = 0;
  TapToStart::CallTapToStart([&first] { ++first; });
  button->Click();
  Frames(4, 0.05);  // halfway through the pop-out
  TapToStart::CallTapToStart([&second] { ++second; });
  EXPECT_EQ(obj->LocalScale(), glm::vec3(1.0f));
  EXPECT_TRUE(button->Interactable());
  Frames(20, 0.05);
  EXPECT_TRUE(obj->ActiveSelf());
  button->Click();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST_F(TapToStartTest, ShownAgainBeforeATapOnlyTheNewestCallbackRuns) {
  // Levels placed over the start screen (the next-level key, a retry) show it again untapped.
  int first = 0, second = 0, third = 0;
  TapToStart::CallTapToStart([&first] { ++first; });
  TapToStart::CallTapToStart([&second] { ++second; });
  TapToStart::CallTapToStart([&third] { ++third; });
  button->Click();
  EXPECT_EQ(first + second, 0);
  EXPECT_EQ(third, 1);
  Frames(10, 0.05);
  EXPECT_EQ(button->OnClick().Count(), 1u);  // only the tap listener left
}

TEST_F(WidgetTest, CallingTheStartButtonWithoutOneIsReported) {
  engine::LogCapture log;
  bool ran = false;
  TapToStart::CallTapToStart([&ran] { ran = true; });
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                           "没有对应实例,检查场景中是否有本脚本,或者脚本未能Awake"));
  EXPECT_FALSE(ran);
}

}  // namespace
