// Whatever a component registers dies with it: listeners, tween callbacks, update-driver jobs
// and delayed calls of a destroyed owner never run again, even later in the pass that destroyed
// the owner.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/tween/tween.h"
#include "kit/qo_input.h"
#include "kit/update_driver.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

class Plain : public Component {};

class Lifetime : public testing_support::EngineTest {
 protected:
  Lifetime() {
    QoInput::ResetAll();
    UpdateDriver::drivers.clear();
  }
  ~Lifetime() override {
    QoInput::ResetAll();
    UpdateDriver::drivers.clear();
  }
  std::vector<std::string> calls;
  void Pass(const struct Mechanism& m);
};

// One way of registering a callback owned by a component, and one pass that runs it.
struct Mechanism {
  const char* name;
  std::function<void(Component& owner, engine::Callback<void()> fn)> add;
  std::function<void()> raise;  // the pass: a raise, or else this many frames
  int frames = 1;
};

const Mechanism kMechanisms[] = {
    {"listener",
     [](Component& owner, engine::Callback<void()> fn) {
       // A callback does not hold another whole: the listener calls it where it is kept.
       static std::deque<engine::Callback<void()>> kept;
       engine::Callback<void()>* call = &kept.emplace_back(std::move(fn));
       QoInput::E_OnMouseDown.Add(QoInput::InputEvent::ListenerType::Keyed(
           &owner, 0, [call](C_InputData&) { (*call)(); }));
     },
     [] { QoInput::E_OnMouseDown.Raise(QoInput::Data()); }},
    {"tween completion",
     [](Component& owner, engine::Callback<void()> fn) {
       tween::Value<float>([] { return 0.0f; }, [](float) {}, 1.0f, 0.05f).OnComplete(owner, fn);
     },
     {},
     5},
    {"tween update",
     [](Component& owner, engine::Callback<void()> fn) {
       tween::Value<float>([] { return 0.0f; }, [](float) {}, 1.0f, 10.0f).OnUpdate(owner, fn);
     },
     {}},
    {"timeline callback",
     [](Component& owner, engine::Callback<void()> fn) {
       tween::NewTimeline().AppendCallback(owner, fn);
     },
     {}},
    {"update-driver job",
     [](Component& owner, engine::Callback<void()> fn) {
       UpdateDriver::Driver(owner, fn, [] { return false; });
     },
     {}},
    {"delayed call",
     [](Component& owner, engine::Callback<void()> fn) { owner.After(0.0f, fn); },
     {}},
};

void Lifetime::Pass(const Mechanism& m) {
  if (m.raise)
    m.raise();
  else
    Frames(m.frames);
}

}  // namespace

TEST_F(Lifetime, CallbacksOfAnOwnerDestroyedMidPassNeverRun) {
  for (const Mechanism& m : kMechanisms) {
    SCOPED_TRACE(m.name);
    calls.clear();
    SceneObject& keeper = Make("keeper");
    SceneObject& level = Make("level");
    auto& killer = keeper.AddComponent<Plain>();
    auto& victim = level.AddComponent<Plain>();
    auto& survivor = level.AddComponent<Plain>();
    Ref<Component> target(&victim);
    m.add(killer, [this, target] {
      calls.push_back("killer");
      if (target) scene().Destroy(*target);
    });
    m.add(victim, [&] { calls.push_back("victim"); });
    m.add(survivor, [&] { calls.push_back("survivor"); });
    Pass(m);
    EXPECT_EQ(calls, (std::vector<std::string>{"killer", "survivor"}));
    // The owner of the whole level goes; a later pass runs only what still has its owner.
    scene().Destroy(level);
    Frames(1);
    calls.clear();
    Pass(m);
    for (const std::string& c : calls) EXPECT_EQ(c, "killer");
    scene().Destroy(keeper);
    Frames(1);
  }
}

namespace {
// A level's component that listens to the press from its Created call, as game code does.
class PressListener : public Component {
 public:
  static inline int presses = 0;

 protected:
  void Created() override { QoInput::E_OnMouseDown.Add(this, &PressListener::OnPress); }

 private:
  void OnPress(C_InputData&) { ++presses; }
};
}  // namespace

// The level goes, one frame runs (its memory is released), a press comes: the listener it left
// is not called, and the list lets go of it.
TEST_F(Lifetime, PressListenerOfADestroyedLevelIsNotCalled) {
  Make("Input").AddComponent<QoInput>();
  QoInput::SetCanInput(true);
  SceneObject& level = Make("Level");
  Make("Runner", &level).AddComponent<PressListener>();
  PressListener::presses = 0;
  InputFrame press;
  press.pointer.push_back({PointerEvent::Kind::Down, glm::vec2(10, 10)});
  Frames(1, 1.0 / 60.0, press);
  InputFrame release;
  release.pointer.push_back({PointerEvent::Kind::Up, glm::vec2(10, 10)});
  Frames(1, 1.0 / 60.0, release);
  EXPECT_EQ(PressListener::presses, 1);
  scene().Destroy(level);
  Frames(1);
  EXPECT_EQ(QoInput::E_OnMouseDown.Count(), 0u);
  Frames(1, 1.0 / 60.0, press);
  EXPECT_EQ(PressListener::presses, 1);
}
