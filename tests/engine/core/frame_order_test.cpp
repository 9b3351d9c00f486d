// Records the order of one frame's steps, as docs/ARCHITECTURE.md lists them.
#include <string>
#include <vector>

#include "engine/time/routine.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {
std::vector<std::string> g_log;

// Logs the engine-wide steps. The digit in front of each entry, here and in Probe, is the step's
// place in the frame, so a correct log reads in rising order.
class StepProbe : public System {
 public:
  explicit StepProbe(Engine&) {}
  void AfterInput() override { g_log.push_back("1.input"); }
  void FixedStep(float) override { g_log.push_back("2.fixed"); }
  void Tween(float) override { g_log.push_back("6.tween"); }
  void Animate(float) override { g_log.push_back("6.animate"); }
  void Render() override { g_log.push_back("8.render"); }
};

class Probe : public Component {
 public:
  // Set by the test before the first frame, because Frame() reads through it.
  Input* input = nullptr;

 protected:
  void FirstFrame() override {
    // Both routines run up to their first co_await and log nothing yet, so their entries appear
    // only from the second frame on. The zero delay, in contrast, is due within this same frame.
    g_log.push_back("3.first");
    StartRoutine(Frames());
    StartRoutine(Physics());
    After(0.0f, [] { g_log.push_back("5.delayed"); });
  }
  void Frame() override {
    g_log.push_back(std::string("4.frame") + (input->PointerDown() ? "+down" : ""));
  }
  void AfterFrame() override { g_log.push_back("7.after"); }

 private:
  Routine Frames() {
    for (;;) {
      co_await NextFrame{};
      g_log.push_back("5.routine");
    }
  }
  Routine Physics() {
    for (;;) {
      co_await WaitPhysicsStep{};
      g_log.push_back("2.routine-after-step");
    }
  }
};
}  // namespace

TEST(FrameOrder, StepsRunInTheDocumentedOrder) {
  EngineConfig cfg;
  cfg.headless = false;  // the render phase runs only with a window
  Engine eng(cfg);
  // Asking for the system creates it, and from then on it takes part in the frame.
  eng.GetSystem<StepProbe>();
  auto& p = eng.GetScene().CreateObject("probe").AddComponent<Probe>();
  p.input = &eng.GetInput();
  InputFrame in;
  in.pointer.push_back({PointerEvent::Kind::Down, {5, 5}});
  // Drops anything logged during setup, so that the comparison covers one frame alone.
  g_log.clear();
  eng.RunFrame(0.02, in);  // exactly one fixed step
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"1.input", "2.fixed", "3.first", "4.frame+down", "5.delayed",
                                      "6.tween", "6.animate", "7.after", "8.render"}));
  g_log.clear();
  // The second frame has no "3.first" and no "5.delayed", since each happens once. The press is
  // gone with the empty input, and the routines now resume, the physics one directly after the
  // fixed step.
  eng.RunFrame(0.02, {});
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"1.input", "2.fixed", "2.routine-after-step", "4.frame",
                                      "5.routine", "6.tween", "6.animate", "7.after", "8.render"}));
}

TEST(FrameOrder, FixedStepsFollowScaledTime) {
  Engine eng;
  eng.GetSystem<StepProbe>();
  g_log.clear();
  eng.GetClock().SetTimeScale(0.5f);
  // Each frame adds 0.02 * 0.5 = 0.01 s of game time, half a fixed step, so a step comes due on
  // every second frame.
  for (int i = 0; i < 10; ++i) eng.RunFrame(0.02, {});  // 0.1 s of game time = 5 steps
  EXPECT_EQ(eng.GetClock().FixedStepCount(), 5u);
  EXPECT_NEAR(eng.GetClock().Time(), 0.1, 1e-6);
  eng.GetClock().SetTimeScale(0.0f);
  // At scale 0 no game time passes, so the frame runs without adding a fixed step.
  eng.RunFrame(0.02, {});
  EXPECT_EQ(eng.GetClock().FixedStepCount(), 5u);
  EXPECT_FLOAT_EQ(eng.GetClock().DeltaTime(), 0.0f);
}

// A system of a slot that writes its name in every phase; one of them makes the Late system the
// first time it animates (a system made in the middle of a phase).
template <SystemSlot S>
class SlotProbe : public System {
 public:
  explicit SlotProbe(Engine& e) : engine_(e) {}
  SystemSlot Slot() const override { return S; }
  void AfterInput() override { Note("input"); }
  void FixedStep(float) override { Note("fixed"); }
  void Tween(float) override { Note("tween"); }
  void Animate(float) override;
  void Render() override { Note("render"); }

 private:
  void Note(const char* phase) { g_log.push_back(std::string(phase) + ":" + Name()); }
  static const char* Name() {
    switch (S) {
      case SystemSlot::Physics:
        return "physics";
      case SystemSlot::Animation:
        return "animation";
      case SystemSlot::Render:
        return "render";
      case SystemSlot::Ui:
        return "ui";
      default:
        return "other";
    }
  }
  Engine& engine_;
};

template <SystemSlot S>
void SlotProbe<S>::Animate(float) {
  Note("animate");
  if constexpr (S == SystemSlot::Animation) engine_.GetSystem<SlotProbe<SystemSlot::Other>>();
}

TEST(FrameOrder, SystemsRunInTheirSlotsOrderWhateverOrderTheyWereMadeIn) {
  EngineConfig cfg;
  cfg.headless = false;
  Engine eng(cfg);
  // Made backwards, as a scene whose canvas and renderer come before its bodies and animators.
  eng.GetSystem<SlotProbe<SystemSlot::Ui>>();
  eng.GetSystem<SlotProbe<SystemSlot::Render>>();
  eng.GetSystem<SlotProbe<SystemSlot::Animation>>();
  eng.GetSystem<SlotProbe<SystemSlot::Physics>>();
  g_log.clear();
  eng.RunFrame(0.02, {});
  std::vector<std::string> want;
  for (const char* phase : {"input", "fixed", "tween", "animate", "render"}) {
    for (const char* name : {"physics", "animation", "render", "ui"})
      want.push_back(std::string(phase) + ":" + name);
    // The system made while the animators animated comes last in its slot: it runs in the
    // phase it was made in, after the others, and from then on in every phase.
    if (std::string(phase) == "animate" || std::string(phase) == "render")
      want.push_back(std::string(phase) + ":other");
  }
  EXPECT_EQ(g_log, want);
}

// Each engine has its own systems: one engine's making a system, or asking for it, gives
// another nothing, and the first answer is the one every later question gets.
TEST(FrameOrder, SystemsBelongToTheirEngine) {
  Engine a;
  StepProbe& mine = a.GetSystem<StepProbe>();
  EXPECT_EQ(a.FindSystem<StepProbe>(), &mine);
  {
    Engine b;
    EXPECT_EQ(b.FindSystem<StepProbe>(), nullptr);
    StepProbe& theirs = b.GetSystem<StepProbe>();
    EXPECT_NE(&theirs, &mine);
    EXPECT_EQ(b.FindSystem<StepProbe>(), &theirs);
  }
  EXPECT_EQ(&a.GetSystem<StepProbe>(), &mine);
  Engine c;  // made where b was, perhaps: still nothing of b's
  EXPECT_EQ(c.FindSystem<StepProbe>(), nullptr);
}
