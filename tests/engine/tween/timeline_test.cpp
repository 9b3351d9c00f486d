// Timelines: placement of appended, joined, inserted steps and pauses, the timeline-wide ease,
// loops, completion, pause and kill, and the liveness of their targets.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/tween/tween.h"
#include "tests/support/test_support.h"

using engine::Ease;
using engine::LoopType;
using engine::SceneObject;
using engine::Timeline;
using engine::Tween;
namespace tween = engine::tween;

namespace {

constexpr double kDt = 0.25;

class TimelineTest : public testing_support::EngineTest {
 protected:
  void Step(int n = 1) { Frames(n, kDt); }
  SceneObject& o = Make("Button");
  Tween X(float to, float d, Ease e = Ease::Linear) {
    return tween::LocalScaleX(o, to, d).SetEase(e);
  }
  Tween Y(float to, float d, Ease e = Ease::Linear) {
    return tween::LocalScaleY(o, to, d).SetEase(e);
  }
  Tween Z(float to, float d, Ease e = Ease::Linear) {
    return tween::LocalScaleZ(o, to, d).SetEase(e);
  }
};

// The lengths of the UI presets' cycles, built step for step.
TEST_F(TimelineTest, PresetShapesHaveTheirLengths) {
  struct Case {
    const char* name;
    Timeline t;
    float length;
  };
  auto bounce = [&] {
    return tween::NewTimeline()
        .Append(X(0.9f, 0.25f, Ease::OutQuad))
        .Join(Y(1.2f, 0.25f, Ease::OutQuad))
        .Append(X(1.1f, 0.25f, Ease::OutBack))
        .Join(Y(0.95f, 0.25f, Ease::OutBack))
        .Append(X(0.9f, 0.3f, Ease::OutQuad))
        .Join(Y(1.2f, 0.3f, Ease::OutQuad))
        .Append(X(1.1f, 0.3f, Ease::OutBack))
        .Join(Y(0.95f, 0.3f, Ease::OutBack))
        .Append(X(1.0f, 0.2f))
        .Join(Y(1.0f, 0.2f))
        .AppendPause(0.7f);
  };
  auto shake = [&] {
    Timeline t = tween::NewTimeline();
    t.Append(tween::LocalY(o, 57.6f, 0.1f))
        .Join(tween::LocalRotation(o, glm::vec3(0, 0, -8), 0.1f));
    for (int i = 0; i < 7; ++i)
      t.Append(tween::LocalRotation(o, glm::vec3(0, 0, i % 2 ? -8 : 8), 0.1f));
    return t.Append(tween::LocalY(o, 0.0f, 0.2f)).AppendPause(0.7f);
  };
  auto pop_in = [&] {
    return tween::NewTimeline()
        .Append(tween::LocalScale(o, 1.3f, 0.5f))
        .Append(tween::LocalScale(o, 1.0f, 0.3f))
        .SetEase(Ease::InCubic);
  };
  for (Case c :
       {Case{"bounce", bounce(), 2.0f}, Case{"jump and shake", shake(), 1.7f},
        Case{"pop in", pop_in(), 0.8f},
        Case{"join after a pause",
             tween::NewTimeline().Append(X(1, 0.5f)).AppendPause(1.0f).Join(Y(1, 0.25f)), 1.5f},
        Case{"insert", tween::NewTimeline().Append(X(1, 0.5f)).Insert(2.0f, Y(1, 0.5f)), 2.5f},
        Case{"delayed and looping step",
             tween::NewTimeline().Append(X(1, 0.5f).SetDelay(0.25f).SetLoops(2)), 1.25f},
        Case{"empty", tween::NewTimeline(), 0.0f}}) {
    EXPECT_NEAR(c.t.Length(), c.length, 1e-5f) << c.name;
    EXPECT_NEAR(c.t.Duration(), c.length, 1e-5f) << c.name;
    c.t.Kill();
  }
}

TEST_F(TimelineTest, AppendStartsAfterEverythingBeforeAndJoinWithTheStepBefore) {
  o.SetLocalScale(glm::vec3(0.0f));
  tween::NewTimeline().Append(X(1, 0.5f)).Join(Y(1, 0.5f)).AppendPause(0.5f).Append(Z(1, 0.5f));
  struct Sample {
    glm::vec3 scale;  // after each 0.25 s
  };
  const Sample samples[] = {{{0.5f, 0.5f, 0}}, {{1, 1, 0}},    {{1, 1, 0}},
                            {{1, 1, 0}},       {{1, 1, 0.5f}}, {{1, 1, 1}}};
  for (size_t i = 0; i < std::size(samples); ++i) {
    Step();
    EXPECT_EQ(o.LocalScale(), samples[i].scale) << "after " << (i + 1) * kDt << " s";
  }
}

TEST_F(TimelineTest, StepStartValuesAreReadWhenTheStepFirstPlays) {
  // Step 2 was built while y was 1, but plays from step 1's end.
  Timeline t = tween::NewTimeline().Append(Y(3, 0.5f)).Append(Y(5, 0.5f));
  Step(3);
  EXPECT_FLOAT_EQ(o.LocalScale().y, 4.0f);
  t.Kill();
}

TEST_F(TimelineTest, TimelineEaseWarpsTimeWhileStepsKeepTheirOwnEases) {
  struct Case {
    const char* name;
    Ease timeline_ease;
    Ease step_ease;
    float at_half;  // of a 0 -> 2 move made of two 0.5 s steps (0 -> 1, 1 -> 2)
  };
  for (Case c : {Case{"linear timeline, linear steps", Ease::Linear, Ease::Linear, 1.0f},
                 Case{"out-quad timeline", Ease::OutQuad, Ease::Linear, 1.5f},
                 Case{"in-cubic timeline", Ease::InCubic, Ease::Linear, 0.25f},
                 Case{"out-quad steps", Ease::Linear, Ease::OutQuad, 1.0f}}) {
    o.SetLocalScale(glm::vec3(0.0f));
    Timeline t = tween::NewTimeline()
                     .Append(X(1, 0.5f, c.step_ease))
                     .Append(X(2, 0.5f, c.step_ease))
                     .SetEase(c.timeline_ease);
    Step(1);
    if (c.step_ease == Ease::OutQuad) {
      EXPECT_FLOAT_EQ(o.LocalScale().x, 0.75f) << c.name;
    }
    Step(1);
    EXPECT_FLOAT_EQ(o.LocalScale().x, c.at_half) << c.name;
    Step(2);
    EXPECT_FLOAT_EQ(o.LocalScale().x, 2.0f) << c.name;
    EXPECT_FALSE(t.IsActive());
  }
}

TEST_F(TimelineTest, LoopsRestartFromTheFirstStepOrYoyoAndCompleteOnce) {
  struct Case {
    LoopType type;
    int loops;
    std::vector<float> samples;  // y after each 0.5 s; steps 0 -> 1 -> 2 of 0.5 s each
  };
  for (const Case& c :
       {Case{LoopType::Restart, 3, {1, 0, 1, 0, 1, 2}}, Case{LoopType::Yoyo, 2, {1, 2, 1, 0}},
        Case{LoopType::Yoyo, 3, {1, 2, 1, 0, 1, 2}}}) {
    o.SetLocalScale(glm::vec3(0.0f));
    int completions = 0, step_completions = 0, calls = 0;
    Timeline t = tween::NewTimeline()
                     .Append(Y(1, 0.5f).OnComplete([&] { ++step_completions; }))
                     .AppendCallback([&] { ++calls; })
                     .Append(Y(2, 0.5f))
                     .SetLoops(c.loops, c.type)
                     .OnComplete([&] { ++completions; });
    for (size_t i = 0; i < c.samples.size(); ++i) {
      EXPECT_EQ(completions, 0);
      Step(2);
      EXPECT_NEAR(o.LocalScale().y, c.samples[i], 1e-6f) << c.loops << " loops, sample " << i;
    }
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(t.IsActive());
    // Steps' completions and callbacks run once per forward cycle.
    const int forward = c.type == LoopType::Restart ? c.loops : (c.loops + 1) / 2;
    EXPECT_EQ(step_completions, forward);
    EXPECT_EQ(calls, forward);
  }
}

TEST_F(TimelineTest, OneFrameSpanningSeveralCyclesPlaysEveryStep) {
  std::string order;
  Timeline t = tween::NewTimeline()
                   .AppendCallback([&] { order += "a"; })
                   .Append(Y(2, 0.08f))
                   .AppendCallback([&] { order += "b"; })
                   .SetLoops(3);
  Step();  // 0.25 s: three cycles of 0.08 s
  EXPECT_EQ(order, "ababab");
  EXPECT_FLOAT_EQ(o.LocalScale().y, 2.0f);
  EXPECT_FALSE(t.IsActive());
}

TEST_F(TimelineTest, CompletionActionIsReplacedByALaterOne) {
  std::string done;
  Timeline t = tween::NewTimeline().Append(X(1.3f, 0.1f)).Append(X(0.1f, 0.3f));
  t.OnComplete([&] { done += "preset"; });
  t.OnComplete([&] { done += "caller"; });
  Step(2);
  EXPECT_EQ(done, "caller");
}

TEST_F(TimelineTest, KillDoesNotCompleteAndPauseResumesWhereItWas) {
  bool done = false;
  Timeline t = tween::NewTimeline().Append(X(2, 1.0f)).OnComplete([&] { done = true; });
  Step();
  t.Pause();
  Step(4);
  EXPECT_FLOAT_EQ(o.LocalScale().x, 1.25f);
  t.Resume();
  Step();
  EXPECT_FLOAT_EQ(o.LocalScale().x, 1.5f);
  t.Kill();
  Step(4);
  EXPECT_FALSE(done);
  EXPECT_FLOAT_EQ(o.LocalScale().x, 1.5f);
  EXPECT_EQ(eng.GetSystem<engine::TweenSystem>().LiveCount(), 0u);
}

TEST_F(TimelineTest, EndlessTimelineKilledFromItsOwnStep) {
  Timeline t;
  int cycles = 0;
  t = tween::NewTimeline()
          .Append(Y(2, 0.25f).OnComplete([&] {
            if (++cycles == 3) t.Kill();
          }))
          .Append(Y(1, 0.25f))
          .SetLoops(-1);
  Step(20);
  EXPECT_EQ(cycles, 3);
  EXPECT_FLOAT_EQ(o.LocalScale().y, 2.0f);  // killed where it stood
  EXPECT_FALSE(t.IsActive());
}

TEST_F(TimelineTest, DestroyedTargetKillsTheTimelineAndADeadStepIsSkipped) {
  SceneObject& panel = Make("Panel");
  SceneObject& extra = Make("Extra");
  bool panel_done = false, mixed_done = false;
  Timeline a = tween::NewTimeline().Append(tween::LocalScale(panel, 2.0f, 0.5f)).OnComplete([&] {
    panel_done = true;
  });
  Timeline b = tween::NewTimeline()
                   .Append(X(2, 0.5f))
                   .Join(tween::LocalScale(extra, 3.0f, 0.5f))
                   .OnComplete([&] { mixed_done = true; });
  Step();
  scene().Destroy(panel);
  scene().Destroy(extra);  // not b's target (its first step's object is): only that step stops
  EXPECT_FALSE(a.IsActive());
  EXPECT_TRUE(b.IsActive());
  Step(3);
  EXPECT_FALSE(panel_done);
  EXPECT_TRUE(mixed_done);
  EXPECT_FLOAT_EQ(o.LocalScale().x, 2.0f);
}

// A paused tween or timeline whose object is destroyed gives its slot back: a thousand of them
// fit in the pool's first chunk.
TEST_F(TimelineTest, PausedTweensOfDestroyedObjectsGiveTheirSlotsBack) {
  auto& tweens = eng.GetSystem<engine::TweenSystem>();
  for (int i = 0; i < 1000; ++i) {
    SceneObject& gone = Make("Gone");
    tween::LocalScale(gone, 2.0f, 1.0f).SetLoops(-1).Pause();
    tween::NewTimeline().Append(tween::LocalScaleX(gone, 2.0f, 1.0f)).SetLoops(-1).Pause();
    scene().Destroy(gone);
    Step();
  }
  EXPECT_LE(tweens.PoolSize(), 256u);
}

// The census accounts for every slot: played timelines and their steps, the free ones, and none
// lost, while timelines are built, killed mid-play, completed and left to die with their object.
TEST_F(TimelineTest, TheCensusFindsEverySlotAndLosesNone) {
  auto& tweens = eng.GetSystem<engine::TweenSystem>();
  SceneObject& gone = Make("Gone");
  Timeline killed = tween::NewTimeline().Append(X(2.0f, 1.0f)).Join(Y(2.0f, 1.0f));
  tween::NewTimeline().Append(Z(2.0f, 0.5f)).AppendCallback([] {});
  tween::NewTimeline().Append(tween::LocalScaleX(gone, 3.0f, 1.0f)).SetLoops(-1);
  tween::LocalScale(gone, 2.0f, 5.0f);
  auto check = [&](size_t top, size_t steps) {
    const engine::TweenSystem::Census c = tweens.TakeCensus();
    EXPECT_EQ(c.top, top);
    EXPECT_EQ(c.steps, steps);
    EXPECT_EQ(c.lost, 0u);
    EXPECT_EQ(c.free + c.top + c.steps + c.lost, tweens.PoolSize());
  };
  check(4, 4);
  Step();
  killed.Kill();
  check(4, 4);  // killed, waiting for the sweep with its steps
  Step(3);      // swept; the short one completed
  check(2, 1);
  scene().Destroy(gone);
  Step();
  check(0, 0);
}

TEST_F(TimelineTest, KillAllOfATargetFindsItsTimelines) {
  Timeline t = tween::NewTimeline().Append(X(2, 1.0f));
  SceneObject& holder = Make("Holder");
  Timeline u = tween::NewTimeline().Append(X(2, 1.0f)).SetTarget(holder);
  EXPECT_EQ(tween::KillAll(o), 1);
  EXPECT_FALSE(t.IsActive());
  EXPECT_TRUE(u.IsActive());
}

TEST_F(TimelineTest, MisuseIsRefusedWithAWarning) {
  engine::LogCapture log;
  Tween started = X(2, 1.0f);
  Step();
  Timeline t = tween::NewTimeline().Append(started);  // already playing on its own
  EXPECT_EQ(t.Length(), 0.0f);
  Tween step = Y(2, 0.5f);
  t.Append(step).Append(step);  // once only
  EXPECT_FLOAT_EQ(t.Length(), 0.5f);
  step.Kill();  // a step goes with its timeline
  step.Pause();
  EXPECT_TRUE(step.IsActive());
  Step();
  t.Append(Z(2, 0.5f));  // the timeline has started
  EXPECT_FLOAT_EQ(t.Length(), 0.5f);
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 5u);
  t.Kill();
  EXPECT_FALSE(step.IsActive());
}

}  // namespace

// A yoyo timeline's end-of-cycle callback and its last step's completion run once per forward
// pass, whether or not a frame lands exactly on the turn.
TEST_F(TimelineTest, YoyoRunsEndCallbacksOncePerForwardPassAtAnyFrameRate) {
  struct Case {
    float length;
    double dt;
    int cycles;
  };
  const Case cases[] = {
      {1.0f, 0.125, 8},         // frames land on every turn
      {1.0f, 0.13, 8},          // frames never land on a turn
      {1.7f, 1.0 / 60.0, 300},  // the turn lands on a frame through rounding
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " s at dt " << c.dt);
    int callbacks = 0, completions = 0;
    Timeline t = tween::NewTimeline()
                     .Append(X(2.0f, c.length).OnComplete([&] { ++completions; }))
                     .AppendCallback([&] { ++callbacks; })
                     .SetLoops(c.cycles, LoopType::Yoyo);
    bool done = false;
    t.OnComplete([&] { done = true; });
    for (int i = 0; i < 100000 && !done; ++i) Frames(1, c.dt);
    EXPECT_TRUE(done);
    EXPECT_EQ(callbacks, c.cycles / 2);
    EXPECT_EQ(completions, c.cycles / 2);
  }
}
