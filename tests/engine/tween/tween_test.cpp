// Single tweens: timing, eases, start values, loops, callbacks, pause and kill, dead targets and
// rotations. Frames of 0.25 s keep the arithmetic exact.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/tween/tween.h"
#include "tests/support/test_support.h"

using engine::Ease;
using engine::LoopType;
using engine::SceneObject;
using engine::Tween;
namespace tween = engine::tween;

namespace {

constexpr double kDt = 0.25;

class TweenTest : public testing_support::EngineTest {
 protected:
  void Step(int n = 1) { Frames(n, kDt); }
  float Y(const SceneObject& o) const { return o.Position().y; }
  engine::TweenSystem& Sys() { return eng.GetSystem<engine::TweenSystem>(); }
};

TEST_F(TweenTest, DefaultEaseIsOutQuadAndPlayStartsAtTheNextTweenStep) {
  SceneObject& o = Make("Girl");
  Tween t = tween::Height(o, 10.0f, 1.0f);
  EXPECT_TRUE(t.IsActive());
  EXPECT_FALSE(t.IsPlaying());  // built, not yet played
  EXPECT_EQ(Y(o), 0.0f);
  Step();  // the frame's tween step advances it by the frame's time
  EXPECT_FLOAT_EQ(Y(o), 10.0f * 0.4375f);
  Step();
  EXPECT_FLOAT_EQ(Y(o), 7.5f);  // out-quad(0.5) = 0.75
  Step(2);
  EXPECT_FLOAT_EQ(Y(o), 10.0f);
  EXPECT_FALSE(t.IsActive());  // discarded when complete
  EXPECT_EQ(Sys().LiveCount(), 0u);
}

TEST_F(TweenTest, RunsOnScaledTime) {
  SceneObject& o = Make("Runner");
  tween::Height(o, 1.0f, 1.0f).SetEase(Ease::Linear);
  eng.GetClock().SetTimeScale(0.5f);
  Step(2);
  EXPECT_FLOAT_EQ(Y(o), 0.25f);
}

// End values are fixed when the tween is built; the start value is read when it first plays.
TEST_F(TweenTest, StartValueIsReadWhenTheTweenFirstPlays) {
  struct Case {
    float delay;
    int frames_before_move;  // the object is moved from 0 to 4 after these frames
    float start_seen;
  };
  // Moved before the first play (at once, or during the delay): the tween starts from 4.
  // Moved after it started: the tween keeps the start it read, 0, and overwrites the move.
  for (Case c : {Case{0.0f, 0, 4.0f}, Case{0.5f, 1, 4.0f}, Case{0.5f, 3, 0.0f}}) {
    SceneObject& o = Make("Column");
    Tween t = tween::Height(o, 8.0f, 1.0f).SetEase(Ease::Linear).SetDelay(c.delay);
    Step(c.frames_before_move);
    o.SetPosition({0, 4, 0});
    Step(static_cast<int>((c.delay + 0.5f) / kDt) - c.frames_before_move);  // to the middle
    EXPECT_FLOAT_EQ(2.0f * Y(o) - 8.0f, c.start_seen) << "delay " << c.delay;
    t.Kill();
  }
}

TEST_F(TweenTest, RelativeEndCountsFromTheStartValue) {
  SceneObject& o = Make("Car");
  o.SetLocalPosition({1, 0, 0});
  tween::LocalPosition(o, {0, 0, -50}, 1.0f).SetEase(Ease::Linear).SetRelative();
  Step(4);
  EXPECT_EQ(o.LocalPosition(), glm::vec3(1, 0, -50));
}

// A linear 0 -> 1 tween of 1 s with three cycles, sampled across the cycles.
TEST_F(TweenTest, LoopsRestartOrYoyoAndCompleteOnceAfterTheLast) {
  struct Case {
    LoopType type;
    int loops;
    std::vector<float> samples;  // after each 0.5 s
  };
  for (const Case& c : {Case{LoopType::Restart, 3, {0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 1.0f}},
                        Case{LoopType::Yoyo, 3, {0.5f, 1.0f, 0.5f, 0.0f, 0.5f, 1.0f}},
                        Case{LoopType::Yoyo, 2, {0.5f, 1.0f, 0.5f, 0.0f}}}) {
    SceneObject& o = Make("Pulse");
    int completions = 0;
    Tween t = tween::LocalScale(o, 1.0f, 1.0f).SetEase(Ease::Linear).SetLoops(c.loops, c.type);
    o.SetLocalScale(glm::vec3(0.0f));
    t.OnComplete([&] { ++completions; });
    for (size_t i = 0; i < c.samples.size(); ++i) {
      EXPECT_EQ(completions, 0);
      Step(2);
      EXPECT_NEAR(o.LocalScale().x, c.samples[i], 1e-6f) << "loops " << c.loops << " sample " << i;
    }
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(t.IsActive());
    Step(4);
    EXPECT_EQ(completions, 1);
  }
}

TEST_F(TweenTest, YoyoRunsTheEaseBackwards) {
  SceneObject& o = Make("Label");
  tween::LocalScale(o, 2.0f, 1.0f).SetLoops(-1, LoopType::Yoyo);  // out-quad from 1 to 2
  Step(6);  // 1.5 s: half-way back, mirrored in time
  EXPECT_FLOAT_EQ(o.LocalScale().x, 1.75f);
}

TEST_F(TweenTest, EndlessLoopsNeverComplete) {
  SceneObject& o = Make("Car");
  bool done = false;
  Tween t =
      tween::LocalPosition(o, {0, 0, -50}, 4.0f).SetEase(Ease::Linear).SetLoops(-1).OnComplete([&] {
        done = true;
      });
  Step(16 * 40 + 2);  // forty cycles and half a second
  EXPECT_FALSE(done);
  EXPECT_TRUE(t.IsActive());
  EXPECT_EQ(t.CompletedLoops(), 40);
  EXPECT_FLOAT_EQ(o.LocalPosition().z, -50.0f * 0.5f / 4.0f);
}

TEST_F(TweenTest, KillDoesNotCompleteAndKeepsThePose) {
  SceneObject& o = Make("Widget");
  bool done = false;
  Tween t = tween::Height(o, 4.0f, 1.0f).SetEase(Ease::Linear).OnComplete([&] { done = true; });
  Step(2);
  t.Kill();
  EXPECT_FALSE(t.IsActive());
  Step(4);
  EXPECT_FALSE(done);
  EXPECT_FLOAT_EQ(Y(o), 2.0f);
  // Every call on a dead or empty handle is ignored.
  t.Pause().Resume().SetEase(Ease::InQuad).OnComplete([&] { done = true; }).Kill();
  Tween empty;
  empty.Pause().SetLoops(3).Kill();
  EXPECT_FALSE(empty.IsActive());
  EXPECT_EQ(empty.Duration(), 0.0f);
}

TEST_F(TweenTest, PauseHoldsAndResumeGoesOnWherePaused) {
  SceneObject& o = Make("Bar");
  Tween t = tween::Height(o, 4.0f, 1.0f).SetEase(Ease::Linear);
  Step();
  t.Pause();
  EXPECT_TRUE(t.IsPaused());
  EXPECT_FALSE(t.IsPlaying());
  Step(8);
  EXPECT_FLOAT_EQ(Y(o), 1.0f);
  t.Resume();
  Step();
  EXPECT_FLOAT_EQ(Y(o), 2.0f);
  Step(2);
  EXPECT_FALSE(t.IsActive());
  EXPECT_FLOAT_EQ(Y(o), 4.0f);
}

TEST_F(TweenTest, UpdateRunsEveryStepAndTheLastCompletionActionWins) {
  SceneObject& o = Make("Runner");
  int updates = 0;
  std::string done;
  tween::Height(o, 1.0f, 0.5f)
      .SetDelay(0.3f)
      .OnUpdate([&] { ++updates; })
      .OnComplete([&] { done += "first"; })
      .OnComplete([&] { done += "second"; });
  Step(5);
  EXPECT_EQ(updates, 3);  // not during the delay: at 0.5, 0.75 and 1 s
  EXPECT_EQ(done, "second");
}

TEST_F(TweenTest, DestroyedTargetKillsTheTweenSilently) {
  SceneObject& o = Make("NPC");
  bool done = false;
  int updates = 0;
  Tween t = tween::Position(o, {0, 0, 10}, 1.0f).OnUpdate([&] { ++updates; }).OnComplete([&] {
    done = true;
  });
  Step();
  scene().Destroy(o);
  EXPECT_FALSE(t.IsActive());
  Step(8);  // the object's memory is gone after the first of these frames
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(done);
  EXPECT_EQ(Sys().LiveCount(), 0u);
}

TEST_F(TweenTest, KillAllOfATargetKeysOnItsIdentity) {
  SceneObject& a = Make("A");
  SceneObject& b = Make("B");
  Tween a1 = tween::Height(a, 1.0f, 1.0f);
  Tween a2 = tween::LocalScale(a, 2.0f, 1.0f);
  Tween b1 = tween::Height(b, 1.0f, 1.0f);
  glm::vec4 colour(1.0f);
  auto& comp = a.AddComponent<engine::Component>();
  Tween fade = tween::Alpha(comp, colour, 0.0f, 1.0f);
  EXPECT_TRUE(tween::IsTweening(a));
  EXPECT_EQ(tween::KillAll(a), 2);
  EXPECT_FALSE(a1.IsActive() || a2.IsActive());
  EXPECT_TRUE(b1.IsActive() && fade.IsActive());
  EXPECT_FALSE(tween::IsTweening(a));
  EXPECT_EQ(tween::KillAll(comp), 1);
}

TEST_F(TweenTest, AlphaAndGetterSetterTweens) {
  SceneObject& o = Make("Fade");
  auto& comp = o.AddComponent<engine::Component>();
  glm::vec4 colour(0.2f, 0.4f, 0.6f, 0.0f);
  tween::Alpha(comp, colour, 1.0f, 0.3f);
  float fov = 60.0f;
  tween::Value([&] { return fov; }, [&](float v) { fov = v; }, 68.0f, 1.0f, &comp)
      .SetEase(Ease::Linear);
  Step(2);
  EXPECT_EQ(colour, glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
  EXPECT_FLOAT_EQ(fov, 64.0f);
  scene().Destroy(o);  // the owner goes: the getter/setter tween stops touching `fov`
  fov = 0.0f;
  Step(4);
  EXPECT_EQ(fov, 0.0f);
}

TEST_F(TweenTest, CustomEaseFunctionAndCurveEase) {
  // A hand-written out-bounce with the custom-ease signature.
  engine::EaseFunction bounce = [](float time, float during, float, float) {
    return engine::EaseValue(Ease::OutBounce, time, during);
  };
  SceneObject& a = Make("A");
  SceneObject& b = Make("B");
  tween::Height(a, 3.0f, 1.0f).SetEase(bounce);
  tween::Height(b, 3.0f, 1.0f).SetEase(engine::AnimationCurve::EaseInOut());
  Step(2);
  EXPECT_FLOAT_EQ(Y(a), 3.0f * 0.765625f);
  EXPECT_FLOAT_EQ(Y(b), 1.5f);
  Step();
  EXPECT_FLOAT_EQ(Y(b), 3.0f * 0.84375f);
}

TEST_F(TweenTest, CallbacksMayKillStartAndDestroy) {
  SceneObject& o = Make("Runner");
  SceneObject& other = Make("Girl");
  Tween self_kill, chained;
  int updates = 0;
  self_kill = tween::Height(o, 1.0f, 1.0f).OnUpdate([&] {
    ++updates;
    self_kill.Kill();
    self_kill.OnUpdate(nullptr);  // dead handle: ignored, the running closure survives
  });
  bool completed_first = false;
  tween::LocalScale(o, 2.0f, 0.25f).OnComplete([&] {
    completed_first = true;
    // Started inside the tween step: plays from the next step.
    chained = tween::Height(other, 4.0f, 1.0f).SetEase(Ease::Linear);
    scene().Destroy(other);  // and its target dies at once
  });
  SceneObject& doomed = Make("Doomed");
  bool doomed_done = false;
  tween::Height(doomed, 1.0f, 0.5f)
      .OnUpdate([&] {
        if (doomed.Position().y == 1.0f) scene().Destroy(doomed);  // in its last step
      })
      .OnComplete([&] { doomed_done = true; });
  Tween replaced = tween::LocalScaleZ(o, 3.0f, 0.5f);
  replaced.OnUpdate([&] { replaced.OnUpdate([] {}); });  // replaces itself while running
  Step(3);
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(completed_first);
  EXPECT_FALSE(doomed_done);  // its target died: no completion
  EXPECT_FALSE(chained.IsActive());
  EXPECT_EQ(Sys().LiveCount(), 0u);
}

TEST_F(TweenTest, CallbackErrorsAreLoggedAndTheFrameGoesOn) {
  engine::LogCapture log;
  SceneObject& o = Make("Runner");
  tween::Height(o, 1.0f, 0.25f).OnUpdate([] { throw std::runtime_error("update broke"); });
  tween::LocalScale(o, 2.0f, 0.25f);
  bool broken_done = false;
  Tween broken = tween::Value([] { return 0.0f; },
                              [](float) { throw std::runtime_error("setter broke"); }, 1.0f, 1.0f)
                     .OnComplete([&] { broken_done = true; });
  Step();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "update broke"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "setter broke"));
  EXPECT_EQ(o.LocalScale().x, 2.0f);
  EXPECT_FALSE(broken.IsActive());  // stopped, not retried every frame
  Step(4);
  EXPECT_FALSE(broken_done);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
}

// A component's frame call builds a tween: the same frame's tween step advances it, so its
// after-frame call already sees the value moved.
struct Hopper : engine::Component {
  std::vector<float> seen_after_frame;
  Tween hop;
  void Frame() override {
    if (!hop.IsActive() && seen_after_frame.empty())
      hop = tween::LocalY(Owner(), 1.0f, 1.0f).SetEase(Ease::Linear);
  }
  void AfterFrame() override { seen_after_frame.push_back(Owner().LocalPosition().y); }
  void Destroyed() override { hop.Pause().Kill(); }
};

TEST_F(TweenTest, AdvancesBetweenFrameAndAfterFrameCalls) {
  SceneObject& o = Make("Hopper");
  Hopper& h = o.AddComponent<Hopper>();
  Step(2);
  EXPECT_EQ(h.seen_after_frame, (std::vector<float>{0.25f, 0.5f}));
  scene().Destroy(o);  // its destroy step kills the tween through the handle
  EXPECT_EQ(Sys().LiveCount(), 0u);
}

TEST_F(TweenTest, HandleOutlivingTheEngineIsSafe) {
  Tween t;
  {
    engine::Engine other;
    SceneObject& o = other.GetScene().CreateObject("X");
    t = tween::Height(o, 1.0f, 1.0f);
    EXPECT_TRUE(t.IsActive());
  }
  EXPECT_FALSE(t.IsActive());
  t.Kill();
}

// --- rotations ---

float Yaw(const glm::quat& q) {
  return engine::QuatToEuler(q).y;
}

TEST_F(TweenTest, EulerTargetsTakeTheShortestWay) {
  struct Case {
    float from, to, middle;
  };
  // 350 -> 10 turns 20 degrees through 0; 0 -> 370 is 10 degrees, not a turn and a bit.
  for (Case c : {Case{350, 10, 0}, Case{10, 350, 0}, Case{0, 370, 5}, Case{90, 270, 180},
                 Case{0, -90, 315}}) {
    SceneObject& o = Make("Column");
    o.SetEulerAngles({0, c.from, 0});
    tween::Rotation(o, glm::vec3(0, c.to, 0), 1.0f).SetEase(Ease::Linear);
    Step(2);
    EXPECT_NEAR(engine::WrapDegrees(o.EulerAngles().y + 0.001f), c.middle + 0.001f, 1e-3f)
        << c.from << " -> " << c.to;
    Step(2);
    EXPECT_NEAR(engine::WrapDegrees(o.EulerAngles().y - c.to + 0.001f), 0.001f, 1e-3f);
  }
}

TEST_F(TweenTest, LocalEulerTargetWithRollAndQuaternionTargetGoShortest) {
  SceneObject& parent = Make("Level");
  parent.SetEulerAngles({0, 90, 0});
  SceneObject& column = Make("Column", &parent);
  tween::LocalRotation(column, glm::vec3(0, 180, 90), 2.0f).SetEase(Ease::InCirc);
  SceneObject& cam = Make("Camera");
  cam.SetEulerAngles({0, 350, 0});
  tween::Rotation(cam, engine::EulerToQuat({0, 10, 0}), 1.0f).SetEase(Ease::Linear);
  Step(2);
  EXPECT_NEAR(engine::WrapDegrees(Yaw(cam.Rotation()) + 1.0f), 1.0f, 1e-3f);
  Step(6);
  const glm::vec3 e = column.LocalEulerAngles();
  EXPECT_NEAR(e.y, 180.0f, 1e-3f);
  EXPECT_NEAR(e.z, 90.0f, 1e-3f);
}

TEST_F(TweenTest, RelativeTurnAddsDegreesAboutTheObjectsOwnAxes) {
  struct Case {
    float start_yaw, turn, middle;
  };
  // A turn of 270 goes the long way round (the short way to the same end would be -90).
  for (Case c : {Case{0, 180, 90}, Case{90, 270, 225}}) {
    SceneObject& o = Make("Runner");
    o.SetEulerAngles({0, c.start_yaw, 0});
    tween::Turn(o, {0, c.turn, 0}, 1.0f).SetEase(Ease::Linear);
    Step(2);
    EXPECT_NEAR(o.EulerAngles().y, c.middle, 1e-3f);
    Step(2);
    EXPECT_NEAR(engine::WrapDegrees(o.EulerAngles().y - c.start_yaw - c.turn + 0.001f), 0.001f,
                1e-3f);
  }
  // About the object's own up axis even when it leans.
  SceneObject& o = Make("Leaning");
  o.SetEulerAngles({0, 0, 30});
  const glm::vec3 up = o.Up();
  tween::Turn(o, {0, 180, 0}, 0.5f);
  Step(2);
  EXPECT_NEAR(glm::length(o.Up() - up), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::dot(o.Forward(), glm::vec3(0, 0, 1)), -1.0f, 1e-4f);
}

TEST_F(TweenTest, TurnComposesWithAnotherRotationWriter) {
  // The finish: a turn of 180 while nothing else rotates, then a second turn on top.
  SceneObject& o = Make("Runner");
  tween::Turn(o, {0, 90, 0}, 0.5f);
  tween::Turn(o, {0, 90, 0}, 1.0f);
  Step(4);
  EXPECT_NEAR(o.EulerAngles().y, 180.0f, 1e-3f);
}

}  // namespace

// At progress 1 the value is exactly the end value, whatever the rounding of start + change.
TEST_F(TweenTest, EndValueIsExactlyTheTarget) {
  SceneObject& o = Make("o");
  o.SetLocalScale(glm::vec3(1.3f));
  engine::tween::LocalScale(o, 0.1f, 0.5f);
  float v = 1.3f;
  engine::tween::Value<float>([&] { return v; }, [&](float x) { v = x; }, 0.1f, 0.5f)
      .SetEase(Ease::InOutQuad);
  Frames(40);
  EXPECT_EQ(o.LocalScale(), glm::vec3(0.1f));
  EXPECT_EQ(v, 0.1f);
}
