// The progress bar's slide and the countdown bar.
#include "ui/cur_progress_bar.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "engine/assets/template.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/test_support.h"

namespace {

using engine::ui::Image;

// Builds a widget tree from template text under a fresh canvas.
engine::SceneObject* Build(engine::Engine& eng, const std::string& json) {
  // The library loads from a file, so the text takes a detour through one named after the process
  // and removed again below. The result is the canvas at the root, not the widget, and it is null
  // when the template does not load.
  const std::string path = "/tmp/ts_widget_" + std::to_string(::getpid()) + ".json";
  std::ofstream(path) << R"({"name": "Canvas", "components": {"RectTransform": {}, "Canvas": {}},
                            "children": [)"
                      << json << "]}";
  auto& lib = engine::TemplateLibrary::Of(eng);
  const engine::Template* t = lib.LoadFile(path);
  engine::SceneObject* o = t ? lib.Instantiate(*t) : nullptr;
  std::remove(path.c_str());
  return o;
}

// Builds a bar whose mask is an empty filled image, and shows it, since a bar hides itself when it
// registers. The pointers refer to components the scene owns.
class ProgressBarTest : public testing_support::EngineTest {
 protected:
  ProgressBarTest() {
    engine::SceneObject* canvas = Build(eng, R"({"name": "ProgressBar",
      "components": {"RectTransform": {}, "CUR_ProgressBar": {"MaskUIBar": "Fill"}},
      "children": [{"name": "Fill", "components": {"RectTransform": {},
                    "Image": {"Filled": true, "FillAmount": 0}}}]})");
    bar = canvas->Find("ProgressBar")->GetComponent<CUR_ProgressBar>();
    img = canvas->Find("ProgressBar/Fill")->GetComponent<Image>();
    CUR_ProgressBar::_Call();
  }
  // Frames until the running slide has finished moving the fill (at most `limit`).
  int FramesToSettle(int limit = 300) {
    // Returns the number of the last frame in which the fill changed, or 0 if it never moved. It
    // always plays `limit` frames rather than stopping at the first still one, so the limit has to
    // exceed the longest slide, 101 frames here.
    float last = img->FillAmount();
    int moving = 0;
    for (int f = 1; f <= limit; ++f) {
      Frames(1);
      if (img->FillAmount() != last) moving = f;
      last = img->FillAmount();
    }
    return moving;
  }
  CUR_ProgressBar* bar;
  Image* img;
};

TEST_F(ProgressBarTest, RegistersHiddenAndShowsWhenCalled) {
  EXPECT_EQ(CUR_ProgressBar::Instance.Get(), bar);
  EXPECT_TRUE(bar->Owner().ActiveInHierarchy());
  // Hiding only switches the object off. The instance stays registered, so the next call can show
  // it again.
  CUR_ProgressBar::_Hide();
  EXPECT_FALSE(bar->Owner().ActiveSelf());
  CUR_ProgressBar::_Call();
  EXPECT_TRUE(bar->Owner().ActiveSelf());
}

TEST_F(ProgressBarTest, ValuesAreKeptWithinZeroAndOne) {
  bar->SetValue(1.5f);
  EXPECT_FLOAT_EQ(bar->Value(), 1.0f);
  bar->SetValue(-2.0f);
  EXPECT_FLOAT_EQ(bar->Value(), 0.0f);
}

TEST_F(ProgressBarTest, TheFillSlidesOneHundredthAFrame) {
  bar->SetValue(1.0f);
  EXPECT_EQ(FramesToSettle(), 101);  // single-precision steps stop just short of 1 after 100
  // One more hundredth after frame 100 would overshoot, yet the fill reads 1: it is held at its
  // upper end.
  EXPECT_FLOAT_EQ(img->FillAmount(), 1.0f);
  bar->SetValue(0.0f);
  EXPECT_EQ(FramesToSettle(), 101);
  EXPECT_NEAR(img->FillAmount(), 0.0f, 1e-5f);
  bar->SetValue(0.505f);
  // Fifty steps reach 0.50, still short of 0.505, so the 51st goes to 0.51.
  EXPECT_EQ(FramesToSettle(), 51);  // passes the target by up to a step: not snapped
  EXPECT_NEAR(img->FillAmount(), 0.51f, 1e-4f);
}

TEST_F(ProgressBarTest, TheDirectionComesFromTheValuesNotFromTheFill) {
  // The same value again counts as falling: a fill above it comes down, one below stays.
  img->SetFillAmount(0.8f);
  // This sets the bar's previous value to 0, which makes the 0.5 that follows a rise. The fill of
  // 0.8 is already above that target, so it stays put for the five frames.
  bar->SetValue(0.0f);
  bar->SetValue(0.5f);
  Frames(5);
  bar->SetValue(0.5f);
  // The repeated 0.5 counts as a fall, and from 0.8 that takes 30 steps of 0.01. Rounding may add
  // or drop one.
  EXPECT_NEAR(FramesToSettle(), 30, 1);
  EXPECT_NEAR(img->FillAmount(), 0.5f, 0.011f);
  img->SetFillAmount(0.2f);
  bar->SetValue(0.5f);
  EXPECT_EQ(FramesToSettle(), 0);
  // 0 -> 1, then 0.9 before the bar arrives: falling, and the fill is already below 0.9.
  img->SetFillAmount(0.0f);
  bar->SetValue(0.0f);
  bar->SetValue(1.0f);
  // Thirty steps bring the fill to 0.30, where the fall to 0.9 then leaves it.
  Frames(30);
  bar->SetValue(0.9f);
  EXPECT_EQ(FramesToSettle(), 0);
  EXPECT_NEAR(img->FillAmount(), 0.30f, 1e-4f);
}

// Building the bar is a separate step that each test calls itself. `calls` counts how often the
// completion callback ran.
class ProcessBarTest : public testing_support::EngineTest {
 protected:
  void Register() {
    engine::SceneObject* canvas = Build(eng, R"({"name": "ProcessBar",
      "components": {"RectTransform": {}, "Image": {"Color": [0.2, 0.3, 0.4, 1]},
                     "ProcessBar": {"Fades": ["", "Fill"], "processImg": "Fill"}},
      "children": [{"name": "Fill", "components": {"RectTransform": {},
                    "Image": {"Filled": true}}}]})");
    frame = canvas->Find("ProcessBar")->GetComponent<Image>();
    img = canvas->Find("ProcessBar/Fill")->GetComponent<Image>();
  }
  Image *frame = nullptr, *img = nullptr;
  int calls = 0;
};

TEST_F(ProcessBarTest, FadesInThenEmptiesInPortionsAndHidesWithTheCallback) {
  Register();
  ASSERT_NE(ProcessBar::Registered(), nullptr);
  EXPECT_FALSE(ProcessBar::Registered()->Owner().ActiveSelf());
  EXPECT_FLOAT_EQ(frame->Alpha(), 0.0f);
  // The fade touches only the alpha, so the colour given in the template survives.
  EXPECT_FLOAT_EQ(frame->Color().r, 0.2f);
  ProcessBar::CallProcessBar();
  Frames(20);  // 0.33 s
  EXPECT_FLOAT_EQ(frame->Alpha(), 1.0f);
  ProcessBar::BeginProcessBar([this] { ++calls; }, 0.25f, 1.0f);
  // Three ticks of one second have passed, each taking a quarter: 1 - 3 * 0.25 = 0.25.
  Frames(39, 0.1);  // 3.9 s
  EXPECT_NEAR(img->FillAmount(), 0.25f, 1e-5f);
  EXPECT_EQ(calls, 0);
  // The fourth tick, at 4 s, empties the bar. In that same step the callback runs, the image is
  // filled again for the next use, and the bar hides.
  Frames(2, 0.1);
  EXPECT_EQ(calls, 1);
  EXPECT_FLOAT_EQ(img->FillAmount(), 1.0f);
  EXPECT_FALSE(ProcessBar::Registered()->Owner().ActiveSelf());
}

TEST_F(ProcessBarTest, TicksNeededFollowSinglePrecision) {
  Register();
  // 0.25 is exact in binary, so four ticks end at zero. 0.02 and 0.01 are not: after 50 and 100
  // subtractions a tiny rest above zero remains and costs one more tick.
  for (auto [portion, ticks] : {std::pair{0.25f, 4}, {0.02f, 51}, {0.01f, 101}}) {
    // The previous round ended by hiding the bar, so it has to be shown again before the next
    // countdown.
    ProcessBar::CallProcessBar();
    calls = 0;
    ProcessBar::BeginProcessBar([this] { ++calls; }, portion, 0.05f);
    int frames = 0;
    // The cap turns a countdown that never ends into a failed check instead of a hanging test.
    while (calls == 0 && frames < 1000) {
      // A frame is as long as a tick, so the number of frames is the number of ticks.
      Frames(1, 0.05);
      ++frames;
    }
    EXPECT_EQ(frames, ticks) << portion;
  }
}

TEST_F(ProcessBarTest, APauseKeepsTheFillAndDropsTheCallback) {
  Register();
  ProcessBar::CallProcessBar();
  ProcessBar::BeginProcessBar([this] { ++calls; }, 0.25f, 1.0f);
  // 2.5 s hold two ticks, which leaves half the bar.
  Frames(25, 0.1);
  ProcessBar::PauseProcessBar();
  Frames(50, 0.1);
  EXPECT_NEAR(img->FillAmount(), 0.5f, 1e-5f);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(ProcessBar::Registered()->Owner().ActiveSelf());
  // A new countdown goes on from there; a second one beside it empties the half in one tick
  // instead of two. The one that empties it hides the bar, which ends the other.
  ProcessBar::BeginProcessBar([this] { ++calls; }, 0.25f, 1.0f);
  ProcessBar::BeginProcessBar([this] { ++calls; }, 0.25f, 1.0f);
  // At 0.9 s neither countdown has ticked. By 1.1 s both have, and 2 * 0.25 empties the remaining
  // half.
  Frames(9, 0.1);
  EXPECT_NEAR(img->FillAmount(), 0.5f, 1e-5f);
  Frames(2, 0.1);
  // Only the countdown that emptied the bar reports back, although both were given a callback.
  EXPECT_EQ(calls, 1);
  EXPECT_FLOAT_EQ(img->FillAmount(), 1.0f);
  EXPECT_FALSE(ProcessBar::Registered()->Owner().ActiveSelf());
}

TEST_F(ProcessBarTest, AStepThatWouldNeverEndIsRefused) {
  Register();
  ProcessBar::CallProcessBar();
  engine::LogCapture log;
  // Zero and a negative portion would never bring the fill down to empty. NaN compares false with
  // every number, so a check written as portion <= 0 would let it through.
  for (float bad : {0.0f, -0.1f, std::nanf("")})
    ProcessBar::BeginProcessBar([this] { ++calls; }, bad, 0.1f);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 3u);
  Frames(50, 0.1);
  // A refused call must leave the bar full and must not run the callback, even after 5 s.
  EXPECT_FLOAT_EQ(img->FillAmount(), 1.0f);
  EXPECT_EQ(calls, 0);
}

TEST_F(ProcessBarTest, CallsBeforeABarRegisteredAreLoggedAndDoNothing) {
  Register();
  // Destroying the registered bar brings back the state in which there is none, whatever earlier
  // tests registered.
  scene().Destroy(ProcessBar::Registered()->Owner());
  engine::LogCapture log;
  ProcessBar::CallProcessBar();
  ProcessBar::BeginProcessBar([this] { ++calls; }, 0.5f, 0.1f);
  ProcessBar::PauseProcessBar();
  Frames(20, 0.1);
  // One error for each of the three calls, and none from the frames that follow.
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 3u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                           "ProcessBar: no bar has registered, so BeginProcessBar does nothing"));
  EXPECT_EQ(calls, 0);
}

}  // namespace
