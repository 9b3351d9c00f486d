// The ready-made UI animations: lengths and poses at step boundaries, loops and completion
// actions, the attention-animation component, named eases and the hand-written out-bounce.
#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/log.h"
#include "engine/tween/curve.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_tween.h"
#include "tests/support/test_support.h"
#include "ui/do_ease_testing.h"
#include "ui/qo_ease_extension.h"
#include "ui/qo_ui_animation.h"
#include "ui/qo_ui_bg_tween.h"
#include "ui/qo_ui_btn_tween.h"

using namespace engine;
using engine::ui::RectTransform;

namespace {

// The longest frame RunTo plays, in seconds. Poses checked in mid-motion can be off by the
// movement of a frame, so a coarser step may need wider tolerances.
constexpr double kDt = 0.01;

// Each test gets an element inside a panel on a canvas. The members build one another, so their
// declaration order matters: canvas, panel, el, then o, which is el's object. They are all created
// before the constructor body sets the screen size.
class PresetTest : public testing_support::EngineTest {
 protected:
  PresetTest() { eng.GetInput().SetScreenSize(1080, 1920); }
  ui::Canvas& canvas = ui::CreateCanvas(scene());
  // A panel turned by 10 degrees tells world rotations from local ones.
  RectTransform& panel = ui::CreateElement(canvas.Owner(), "Panel", {600, 600});
  RectTransform& el = ui::CreateElement(panel.Owner(), "Btn", {200, 100});
  SceneObject& o = el.Owner();

  // Runs frames of kDt until the game time is `seconds` exactly (the last frame is shorter).
  double now = 0.0;
  // The target counts from the last time `now` was zeroed, and a target already passed runs no
  // frame. The 1e-9 margin keeps rounding in the sum from adding a sliver of a frame. To reach
  // 0.684 from zero it plays 68 full frames and one of 0.004.
  void RunTo(double seconds) {
    while (now + 1e-9 < seconds) {
      const double dt = std::min(kDt, seconds - now);
      eng.RunFrame(dt, {});
      now += dt;
    }
  }
};

// Signed roll in degrees.
float RollOf(const glm::quat& q) {
  // Angles above 180 become negative, so a tilt of -8 that reads as 352 comes back as -8.
  float z = QuatToEuler(q).z;
  return z > 180.0f ? z - 360.0f : z;
}

// The real time at which a timeline of length L with an in-cubic curve reaches warped time w.
double InCubicAt(double w, double L) {
  // An in-cubic curve turns real time t into L * (t / L)^3, and this is the inverse. For w = 0.2
  // and L = 0.56 it gives 0.56 * cbrt(0.357), about 0.397: the step that ends at 0.2 on the
  // timeline ends there in real time.
  return L * std::cbrt(w / L);
}

// One expected reading, t seconds after the preset was built. The poses of a case must be listed
// in rising time, because RunTo cannot go back.
struct Pose {
  double t;
  const char* what;  // "sx", "sy", "s" (uniform), "y" (local), "ay" (anchored), "rz", "wz"
  float value;
};

// The builder is stored rather than a finished timeline, so that a preset starts only after the
// shared element has been put back to its resting pose.
struct PresetCase {
  const char* name;
  std::function<Timeline(RectTransform&)> build;
  float length;
  std::vector<Pose> poses;
};

}  // namespace

TEST_F(PresetTest, LengthsAndPosesAtStepBoundaries) {
  // The lengths of the three presets whose poses go through InCubicAt. They must agree with the
  // length given in the same case, or the sampling times miss the step boundaries.
  const double L1 = 0.8, L2 = 0.55, L3 = 0.56;
  // Most samples sit on step boundaries, where the ease has no influence. Those inside a step need
  // it: CenterAppearIn at 0.15 is halfway through an out-quad, 1 - 0.5^2 = 0.75 of the way, so 0.1
  // + 0.9 * 0.75 = 0.775. CenterDisappearOut at 0.25 is halfway through its shrink from 0.1 to 0.4
  // s, so 1.3 - 1.2 * 0.75 = 0.4.
  const std::vector<PresetCase> cases = {
      {"ScaleBounceIn",
       [](RectTransform& r) { return Qo_UI_BtnTween::ScaleBounceIn(r); },
       0.8f,
       {{0, "s", 0}, {InCubicAt(0.5, L1), "s", 1.3f}, {L1, "s", 1}}},
      {"ScaleBounceIn_L",
       [](RectTransform& r) { return Qo_UI_BtnTween::ScaleBounceIn_L(r); },
       0.55f,
       {{0, "s", 0}, {InCubicAt(0.25, L2), "s", 1.3f}, {L2, "s", 1}}},
      {"Ani_LoopBounce",
       [](RectTransform& r) { return Qo_UI_BtnTween::Ani_LoopBounce(r, 1, 1); },
       2.0f,
       {{0.25, "sx", 0.9f},
        {0.25, "sy", 1.2f},
        {0.5, "sx", 1.1f},
        {0.5, "sy", 0.95f},
        {0.8, "sx", 0.9f},
        {1.1, "sy", 0.95f},
        {1.3, "sx", 1},
        {1.3, "sy", 1},
        {2.0, "s", 1}}},
      {"Ani_LoopBounce strength 2",
       [](RectTransform& r) { return Qo_UI_BtnTween::Ani_LoopBounce(r, 1, 2); },
       2.0f,
       {{0.25, "sx", 0.45f}, {0.25, "sy", 2.4f}}},
      {"Ani_LoopJump",
       [](RectTransform& r) { return Qo_UI_BtnTween::Ani_LoopJump(r, 1, 1); },
       1.7f,
       {{0.25, "y", 96}, {0.5, "y", 0}, {0.75, "y", 96}, {1.0, "y", 0}, {1.7, "y", 0}}},
      {"Ani_LoopJump_Shake",
       [](RectTransform& r) { return Qo_UI_BtnTween::Ani_LoopJump_Shake(r, 1, 1); },
       1.7f,
       {{0.1, "y", 57.6f},
        {0.1, "rz", -8},
        {0.2, "rz", 8},
        {0.3, "rz", -8},
        {0.6, "rz", 8},
        {0.7, "rz", -8},
        {0.8, "rz", 0},
        {0.8, "y", 57.6f},
        {1.0, "y", 0}}},
      // Its steps add up to 2.0 s: 0.3 + 0.05 + 5 x 0.1 + 0.05 + 0.1 + 1.0.
      {"Ani_Scale_Shake",
       [](RectTransform& r) { return Qo_UI_BtnTween::Ani_Scale_Shake(r, 1, 1); },
       2.0f,
       {{0.3, "s", 1.1f},
        {0.35, "wz", -7},
        {0.45, "wz", 7},
        {0.55, "wz", -7},
        {0.85, "wz", 7},
        {0.9, "wz", 0},
        {1.0, "s", 1}}},
      {"DownBounceIn",
       [](RectTransform& r) { return Qo_Ui_BgTween::DownBounceIn(r); },
       0.56f,
       {{0, "ay", 1920},
        {InCubicAt(0.2, L3), "ay", 0},
        {InCubicAt(0.26, L3), "y", 384},
        {InCubicAt(0.36, L3), "y", 0},
        {InCubicAt(0.46, L3), "y", 192},
        {L3, "y", 0}}},
      {"CenterAppearIn",
       [](RectTransform& r) { return Qo_Ui_BgTween::CenterAppearIn(r); },
       0.3f,
       {{0, "s", 0.1f}, {0.15, "s", 0.1f + 0.9f * 0.75f}, {0.3, "s", 1}}},
      {"CenterDisappearOut",
       [](RectTransform& r) { return Qo_Ui_BgTween::CenterDisappearOut(r); },
       0.4f,
       {{0, "s", 1}, {0.1, "s", 1.3f}, {0.25, "s", 1.3f - 1.2f * 0.75f}}},
  };
  // With this turn a world roll of -7 is a local roll of -17, so a shake that worked in the wrong
  // space would miss its "wz" or "rz" values by 10 degrees.
  panel.Owner().SetLocalEulerAngles({0, 0, 10});
  for (const PresetCase& c : cases) {
    // All cases share one element, so what one leaves behind would leak into the next.
    // Ani_Scale_Shake, for instance, ends at a world roll of 0, which is a local roll of -10 under
    // the turned panel.
    o.SetLocalPosition(glm::vec3(0.0f));
    o.SetLocalRotation(glm::quat(1, 0, 0, 0));
    o.SetLocalScale(glm::vec3(1.0f));
    o.SetActive(true);
    Timeline t = c.build(el);
    EXPECT_NEAR(t.Length(), c.length, 1e-4f) << c.name;
    // Only the test's own clock restarts. The engine's time runs on, and the pose times count from
    // the build above.
    now = 0.0;
    for (const Pose& p : c.poses) {
      RunTo(p.t);
      const std::string what = p.what;
      // "s" reads z, which the sx and sy cases never look at. The check further down then compares
      // x with z, so a preset that scales only some axes does not pass as uniform.
      const float got = what == "sx"   ? o.LocalScale().x
                        : what == "sy" ? o.LocalScale().y
                        : what == "s"  ? o.LocalScale().z
                        : what == "y"  ? o.LocalPosition().y
                        : what == "ay" ? el.AnchoredPosition().y
                        : what == "rz" ? RollOf(o.LocalRotation())
                                       : RollOf(o.Rotation());
      // Heights get half a unit, rolls 0.05 degrees and scales a thousandth. The test on the first
      // letter picks out "rz".
      const float tol = what == "y" || what == "ay"      ? 0.5f
                        : what[0] == 'r' || what == "wz" ? 0.05f
                                                         : 1e-3f;
      EXPECT_NEAR(got, p.value, tol) << c.name << " " << p.what << " at " << p.t;
      if (what == "s") {
        EXPECT_EQ(o.LocalScale().x, o.LocalScale().z) << c.name;
      }
    }
    // The extra 0.05 s carries the timeline past its end, so its handle must report that it is no
    // longer active.
    RunTo(c.length + 0.05);
    EXPECT_FALSE(t.IsActive()) << c.name << " should have ended";
  }
}

TEST_F(PresetTest, EntrancesShowTheElementAndTheExitHidesItAtNormalSize) {
  o.SetActive(false);
  Timeline first = Qo_UI_BtnTween::ScaleBounceIn(el);
  EXPECT_TRUE(o.ActiveSelf());
  // The start pose is set by the call itself, before any frame runs, so the element does not flash
  // at its old size.
  EXPECT_EQ(o.LocalScale(), glm::vec3(0.0f));
  RunTo(0.4);
  // A second call restarts from zero while the first keeps running on the same element.
  Timeline second = Qo_UI_BtnTween::ScaleBounceIn(el);
  EXPECT_EQ(o.LocalScale(), glm::vec3(0.0f));
  EXPECT_TRUE(first.IsActive());
  // The first runs from 0 to 0.8 and the second from 0.4 to 1.2, so both are over by 1.3 and the
  // later one leaves the scale at 1.
  RunTo(1.3);
  EXPECT_FALSE(first.IsActive());
  EXPECT_FALSE(second.IsActive());
  EXPECT_NEAR(o.LocalScale().x, 1.0f, 1e-4f);

  Timeline out = Qo_Ui_BgTween::CenterDisappearOut(el);
  // Started at 1.3, the exit is now 0.2 s in: past the swell to 1.3 and a third of the way through
  // the shrink, at about 1.3 - 1.2 * 0.56 = 0.63. That is why the size is below 1 further down.
  RunTo(1.5);
  out.Kill();  // killed early: stays shown, at the size it had
  const glm::vec3 killed_at = o.LocalScale();
  RunTo(2.0);
  EXPECT_TRUE(o.ActiveSelf());
  EXPECT_EQ(o.LocalScale(), killed_at);
  EXPECT_LT(killed_at.x, 1.0f);
  // This one runs to its end at 2.4. Its completion action hides the element and puts the scale
  // back to 1 instead of the 0.1 the shrink arrives at.
  Qo_Ui_BgTween::CenterDisappearOut(el);
  RunTo(2.5);
  EXPECT_FALSE(o.ActiveSelf());
  EXPECT_EQ(o.LocalScale(), glm::vec3(1.0f));

  o.SetActive(false);
  Qo_Ui_BgTween::CenterAppearIn(el);
  EXPECT_FALSE(o.ActiveSelf());  // grows, but does not show
}

TEST_F(PresetTest, LoopCountAndTheResetAfterTheLastLoop) {
  o.SetLocalScale(glm::vec3(0.5f));  // the jump never touches the scale: only the reset does
  Timeline twice = Qo_UI_BtnTween::Ani_LoopJump(el, 2, 1);
  RunTo(1.7 + 0.25);
  EXPECT_TRUE(twice.IsActive());
  EXPECT_NEAR(o.LocalPosition().y, 96.0f, 2.0f);  // second cycle, top of the first hop
  EXPECT_EQ(o.LocalScale(), glm::vec3(0.5f));
  // Two cycles of 1.7 s end at 3.4, and the completion action then sets the scale to 1.
  RunTo(3.45);
  EXPECT_FALSE(twice.IsActive());
  EXPECT_EQ(o.LocalScale(), glm::vec3(1.0f));

  o.SetLocalScale(glm::vec3(0.5f));
  Timeline endless = Qo_UI_BtnTween::Ani_LoopJump(el, -1, 1);
  // Ten whole cycles pass, and the untouched 0.5 shows that the reset belongs to the end of all
  // loops, not to each cycle.
  RunTo(3.45 + 10 * 1.7);
  EXPECT_TRUE(endless.IsActive());
  EXPECT_EQ(o.LocalScale(), glm::vec3(0.5f));
  endless.Kill();
  // The argument is worked out before RunTo moves `now`, so this means one more second. Killing
  // the endless timeline does not run the reset either.
  RunTo(now + 1.0);
  EXPECT_EQ(o.LocalScale(), glm::vec3(0.5f));
}

TEST_F(PresetTest, AnimationComponentPlaysFromTheCurrentPose) {
  // While the object is inactive the component does not start playing, so the mode can be set
  // before AutoPlay acts on it.
  o.SetActive(false);
  auto& anim = o.AddComponent<Qo_UI_Animation>();
  anim.SetMode(Qo_UI_Animation::AnimationMode::Jump);
  o.SetActive(true);  // enabled with AutoPlay: plays
  ASSERT_TRUE(anim.sequence.IsActive());
  RunTo(0.25);
  const float raised = o.LocalPosition().y;
  EXPECT_NEAR(raised, 96.0f, 2.0f);
  // This handle keeps naming the first timeline after Play puts a new one into anim.sequence.
  Timeline old = anim.sequence;
  anim.Play();  // the raised y becomes the new resting height
  EXPECT_FALSE(old.IsActive());
  RunTo(0.25 + 0.25);
  // The new cycle began at 0.25, so its first top comes 0.25 s later, at about 96 + 96 = 192
  // units.
  EXPECT_NEAR(o.LocalPosition().y, raised + 96.0f, 0.5f);
  RunTo(0.25 + 1.0);
  EXPECT_NEAR(o.LocalPosition().y, raised, 0.5f);

  // Pause and continue hold and resume the pose (mid-hop).
  RunTo(0.25 + 1.7 + 0.1);
  // This is 0.1 s into the second cycle, while the element is on its way up. A pause at a landing
  // could not tell a held pose from a resting one.
  anim.AniPause();
  const float held = o.LocalPosition().y;
  RunTo(now + 0.5);
  EXPECT_EQ(o.LocalPosition().y, held);
  anim.AniContinue();
  RunTo(now + 0.1);
  EXPECT_NE(o.LocalPosition().y, held);
}

TEST_F(PresetTest, AWiggleStoppedMidwayStaysTiltedAndComesBackWhenEnabled) {
  for (auto mode : {Qo_UI_Animation::AnimationMode::JumpAndShake,
                    Qo_UI_Animation::AnimationMode::ScaleAndShake}) {
    o.SetLocalRotation(glm::quat(1, 0, 0, 0));
    auto& anim = o.AddComponent<Qo_UI_Animation>();
    anim.SetMode(mode);
    anim.Play();
    // 0.42 s falls inside the wiggle of both presets, whose swings are listed above from 0.1 to
    // 0.7 s and from 0.35 to 0.85 s. The tilt must be well away from zero here for the checks
    // below to mean anything.
    RunTo(now + 0.42);
    anim.SetEnabled(false);
    const float tilt = RollOf(o.Rotation());
    EXPECT_GT(std::abs(tilt), 2.0f);
    RunTo(now + 1.0);
    EXPECT_EQ(RollOf(o.Rotation()), tilt);  // killed where it stood
    anim.SetEnabled(true);
    // 0.95 s is after both wiggles have returned to level, at 0.8 and 0.9 s, and before the next
    // cycle starts.
    RunTo(now + 0.95);  // past the wiggle of the first cycle
    EXPECT_NEAR(RollOf(o.Rotation()), 0.0f, 0.01f);
    // The next mode gets a component of its own, so the old one must not stay on the same element.
    o.DestroyComponent(anim);
  }
}

TEST(OutBounce, HandWrittenValues) {
  // t is the fraction of the duration. The first four break points are where the bounce changes
  // parabola; 0.5 lies inside the second one: 7.5625 * (0.5 - 1.5 / 2.75)^2 + 0.75 = 0.015625 +
  // 0.75.
  struct Case {
    float t, value;
  } cases[] = {{0.0f, 0.0f}, {1.0f / 2.75f, 1.0f}, {1.5f / 2.75f, 0.75f}, {2.25f / 2.75f, 0.9375f},
               {1.0f, 1.0f}, {0.5f, 0.765625f}};
  // The duration is 2 and the time is doubled to match, so a function that forgot to divide by the
  // duration would fail.
  for (const Case& c : cases)
    EXPECT_NEAR(DoEaseTesting::OutBounce(c.t * 2.0f, 2.0f, 1.70158f, 0.0f), c.value, 1e-5f) << c.t;
}

TEST_F(PresetTest, DoEaseTestingDrivesTheHeightWithItsEases) {
  auto& sample = Make("Sample").AddComponent<DoEaseTesting>();
  sample.outBounceFunction();
  RunTo(0.5);
  // Halfway through the bounce the height is 3 * 0.765625, about 2.3.
  EXPECT_NEAR(sample.Owner().Position().y, 3.0f * DoEaseTesting::OutBounce(0.5f, 1, 0, 0), 0.02f);
  RunTo(1.1);
  EXPECT_NEAR(sample.Owner().Position().y, 3.0f, 1e-4f);
  sample.Owner().SetPosition(glm::vec3(0.0f));
  // The curve is set before the animation starts. A linear one from 1.1 is half done at 1.6, which
  // gives 1.5 of the 3 units.
  sample._AC = AnimationCurve::Linear();
  sample.CurveAnimation();
  RunTo(1.6);
  EXPECT_NEAR(sample.Owner().Position().y, 1.5f, 0.05f);
}

TEST(QoEases, SetEaseLoadsTheNamedCurveOnEveryCall) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run side by side out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("qoease_" + std::to_string(::getpid()));
  fs::create_directories(dir / "curves");
  // Replaces the whole curve file, with `mid` as the value at half time. The stream is a temporary
  // that closes at the end of the statement, so the file is complete before SetEase reads it.
  auto write = [&](float mid) {
    std::ofstream(dir / "curves" / "Bounce.json")
        << R"({"type": "Qo_Ease", "Curve": {"keys": [{"time": 0, "value": 0},
             {"time": 0.5, "value": )"
        << mid << R"(}, {"time": 1, "value": 1}]}})";
  };
  // This switch outlives the engine made here, so the last line of the test turns it back on.
  Log::SetConsole(false);
  EngineConfig cfg;
  cfg.assets_dir = dir.string();
  Engine eng(cfg);
  SceneObject& o = eng.GetScene().CreateObject("O");
  // Returns the height after 50 frames of 0.01 s, half of a one-second tween to height 1, which is
  // the `mid` just written. The tween of the previous run is still unfinished, so it is killed
  // first.
  auto run = [&](float mid) {
    tween::KillAll(o);
    write(mid);
    o.SetPosition(glm::vec3(0.0f));
    Tween t = tween::Height(o, 1.0f, 1.0f);
    EXPECT_EQ(&QoEaseExtension::SetEase(t, QoEases::Bounce), &t);
    for (int i = 0; i < 50; ++i) eng.RunFrame(0.01, {});
    return o.Position().y;
  };
  EXPECT_NEAR(run(0.9f), 0.9f, 0.02f);
  EXPECT_NEAR(run(0.2f), 0.2f, 0.02f);  // the file changed: it was read again

  // On a tween expression in the middle of a chain.
  tween::KillAll(o);
  write(0.9f);
  o.SetPosition(glm::vec3(0.0f));
  // Here SetEase gets a temporary, and its result must still accept SetDelay and be fit for
  // Append.
  Timeline chain = tween::NewTimeline().Append(
      QoEaseExtension::SetEase(tween::Height(o, 1.0f, 1.0f), QoEases::Bounce).SetDelay(0.0f));
  QoEaseExtension::SetEase(tween::NewTimeline(), QoEases::Bounce).Kill();
  for (int i = 0; i < 51; ++i) eng.RunFrame(0.01, {});
  EXPECT_NEAR(o.Position().y, 0.9f, 0.05f);
  EXPECT_TRUE(chain.IsActive());

  // Missing or of another type: logged, and the tween keeps its ease (out-quad).
  LogCapture capture;
  fs::remove(dir / "curves" / "Bounce.json");
  std::ofstream(dir / "curves" / "Shake.json") << R"({"type": "Material", "Curve": {"keys": []}})";
  for (QoEases e : {QoEases::Bounce, QoEases::Shake}) {
    tween::KillAll(o);
    o.SetPosition(glm::vec3(0.0f));
    Tween t = tween::Height(o, 1.0f, 1.0f);
    QoEaseExtension::SetEase(t, e);
    for (int i = 0; i < 50; ++i) eng.RunFrame(0.01, {});
    // Out-quad at half time gives 1 - 0.5^2 = 0.75.
    EXPECT_NEAR(o.Position().y, 0.75f, 0.02f);
  }
  // One error for the file that is gone and one for the file whose type is not "Qo_Ease".
  EXPECT_EQ(capture.Count(LogLevel::Error), 2u);
  fs::remove_all(dir);
  Log::SetConsole(true);
}

TEST_F(PresetTest, TheShippedCurveAssetsLoadAsEases) {
  for (QoEases e : {QoEases::Shake, QoEases::Bounce}) {
    CurveAsset a = LoadCurveAsset(std::string(QoEasesName(e)));
    EXPECT_EQ(a.type, "Qo_Ease");
    // A curve that ends at 1 brings the tween exactly to its target.
    EXPECT_NEAR(a.curve.Evaluate(1.0f), 1.0f, 1e-4f) << QoEasesName(e);
  }
}

TEST_F(PresetTest, UiTweensMoveAnchoredPositionAndAlpha) {
  // Anchored to the top right corner, the element has an anchored position that differs from its
  // local one, so a tween moving the wrong one would show.
  el.SetAnchors({1, 1}, {1, 1});
  el.SetAnchoredPosition({-50, -50});
  auto& im = o.AddComponent<ui::Image>();
  ui::tween::AnchoredPosition(el, {-150, -250}, 1.0f).SetEase(Ease::Linear);
  ui::tween::Alpha(im, 0.0f, 1.0f).SetEase(Ease::Linear);
  RunTo(0.5);
  EXPECT_NEAR(el.AnchoredPosition().x, -100.0f, 0.5f);
  EXPECT_NEAR(el.AnchoredPosition().y, -150.0f, 0.5f);
  EXPECT_NEAR(im.Alpha(), 0.5f, 0.01f);
  EXPECT_EQ(glm::vec3(im.Color()), glm::vec3(1.0f));
  EXPECT_TRUE(tween::IsTweening(o));
  // Both tweens are only half done here, so the frames that follow would reach the destroyed
  // element if they were still running.
  scene().Destroy(o);  // dies with its element
  RunTo(1.0);
}

// A UI tween writes into its component: destroying the component (its object stays) kills it.
TEST_F(PresetTest, UiTweensDieWithTheirComponentWhenTheObjectStays) {
  auto& im = o.AddComponent<ui::Image>();
  Tween alpha = ui::tween::Alpha(im, 0.0f, 1.0f);
  Tween fill = ui::tween::FillAmount(im, 0.0f, 1.0f);
  // The RectTransform to be destroyed belongs to a second element, and o keeps its own.
  SceneObject& other = ui::CreateElement(canvas.Owner(), "Other", {10, 10}).Owner();
  auto& rt = *other.GetComponent<RectTransform>();
  Tween moved = ui::tween::AnchoredPosition(rt, {100, 100}, 1.0f);
  RunTo(0.2);
  scene().Destroy(im);
  scene().Destroy(rt);
  EXPECT_FALSE(alpha.IsActive());
  EXPECT_FALSE(fill.IsActive());
  EXPECT_FALSE(moved.IsActive());
  EXPECT_FALSE(tween::IsTweening(o));
  RunTo(1.5);  // the components' memory is gone: nothing writes into it
  EXPECT_TRUE(o.Alive());
}
