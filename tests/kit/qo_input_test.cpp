// Gestures through the frame loop: what the press, held and release listeners see.
#include <string>
#include <vector>

#include "kit/qo_input.h"
#include "tests/support/test_support.h"

namespace {

using engine::InputFrame;
using engine::PointerEvent;
using Kind = PointerEvent::Kind;

// A copy of the input record at the moment of one call. Copies are needed because the record is
// shared and is zeroed after the release.
struct Seen {
  std::string event;
  glm::vec2 delta, total, pos, down;
};

class QoInputTest : public testing_support::EngineTest {
 protected:
  QoInputTest() {
    QoInput::ResetAll();
    Make("Input").AddComponent<QoInput>();
    // Builds a listener that notes its event's name. The inner lambda copies the name and the
    // fixture pointer, since it is kept in the event long after this constructor has returned.
    auto rec = [this](const char* name) {
      return [this, name](C_InputData& d) {
        seen.push_back({name, d.DeltaPos, d.TotalDeltaPos(), d.MousePos, d.MouseDownPos});
      };
    };
    QoInput::E_OnMouseDown.Add(QoInput::InputEvent::ListenerType::Keyed(this, 0, rec("down")));
    QoInput::E_OnMouse.Add(QoInput::InputEvent::ListenerType::Keyed(this, 1, rec("held")));
    QoInput::E_OnMouseUp.Add(QoInput::InputEvent::ListenerType::Keyed(this, 2, rec("up")));
  }
  // The events are static and their listeners point at this fixture, so they must be emptied
  // before `seen` is destroyed.
  ~QoInputTest() override { QoInput::ResetAll(); }

  // With no argument this is a frame without pointer events, in which a press that is still down
  // raises "held" again.
  void Frame(std::vector<PointerEvent> ev = {}) {
    InputFrame f;
    f.pointer = std::move(ev);
    eng.RunFrame(1.0 / 60.0, f);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (auto& s : seen) n.push_back(s.event);
    return n;
  }
  std::vector<Seen> seen;
};

using V = glm::vec2;
using NameList = std::vector<std::string>;

TEST_F(QoInputTest, DragTenPixelsPerFrame) {
  QoInput::SetCanInput(true);
  Frame({{Kind::Down, V(100, 200)}});
  for (int i = 1; i <= 3; ++i) Frame({{Kind::Move, V(100 + 10 * i, 200)}});
  // The position in the Up event is not taken: the release below still reports (130, 200), the
  // last move.
  Frame({{Kind::Up, V(0, 0)}});

  // Four "held" events: one in the press frame and one for each move. The release frame raises
  // only "up".
  ASSERT_EQ(Names(), (NameList{"down", "held", "held", "held", "held", "up"}));
  // Press frame: the first held event carries no movement.
  EXPECT_EQ(seen[1].delta, V(0, 0));
  EXPECT_EQ(seen[1].total, V(0, 0));
  // The moves reach x = 110, 120 and 130, but the held totals read 0, 10 and 20; only the release
  // reports the full 30.
  const V totals[] = {V(0, 0), V(10, 0), V(20, 0)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[2 + i].delta, V(10, 0)) << i;
    EXPECT_EQ(seen[2 + i].total, totals[i]) << i;  // one frame behind the pointer
  }
  // Release: the filled record, then it is zeroed.
  EXPECT_EQ(seen[5].total, V(30, 0));
  EXPECT_EQ(seen[5].delta, V(10, 0));
  EXPECT_EQ(seen[5].pos, V(130, 200));
  const C_InputData& d = QoInput::Data();
  EXPECT_EQ(d.DeltaPos, V(0, 0));
  EXPECT_EQ(d.TotalDeltaPos(), V(0, 0));
  EXPECT_EQ(d.MousePos, V(0, 0));
  EXPECT_EQ(d.MouseDownPos, V(0, 0));
  EXPECT_FALSE(QoInput::isPressDown);
}

TEST_F(QoInputTest, GesturesAndTheSwitch) {
  struct Case {
    const char* name;
    bool can_input;
    std::vector<std::vector<PointerEvent>> frames;
    NameList expected;
  };
  const std::vector<Case> cases = {
      {"press and release in one frame",
       true,
       {{{Kind::Down, V(5, 5)}, {Kind::Up, V(5, 5)}}},
       {"down", "up"}},
      {"input off: nothing", false, {{{Kind::Down, V(5, 5)}}, {}, {{Kind::Up, V(5, 5)}}}, {}},
      {"held without moving",
       true,
       {{{Kind::Down, V(5, 5)}}, {}, {}},
       {"down", "held", "held", "held"}},
  };
  for (const Case& c : cases) {
    QoInput::SetCanInput(c.can_input);
    seen.clear();
    for (auto& f : c.frames) Frame(f);
    EXPECT_EQ(Names(), c.expected) << c.name;
    // Ends a gesture the case left open, such as the one held without moving, and the next frame
    // lifts the pointer. An "up" raised here lands in `seen`, which is why each round clears it
    // before its frames.
    QoInput::SetCanInput(false);
    Frame({{Kind::Up, V(0, 0)}});
  }
}

TEST_F(QoInputTest, SwitchingOffEndsTheGestureAtOnce) {
  QoInput::SetCanInput(true);
  Frame({{Kind::Down, V(10, 10)}});
  Frame({{Kind::Move, V(40, 10)}});
  seen.clear();
  // The release is raised within this call, not in the next frame, and carries the full total: 40
  // - 10 = 30.
  QoInput::SetCanInput(false);  // inside the write
  ASSERT_EQ(Names(), (NameList{"up"}));
  EXPECT_EQ(seen[0].pos, V(40, 10));
  EXPECT_EQ(seen[0].total, V(30, 0));
  Frame({{Kind::Up, V(40, 10)}});  // the physical release is not seen
  EXPECT_EQ(Names(), (NameList{"up"}));
  QoInput::SetCanInput(false);  // idle: nothing
  EXPECT_EQ(seen.size(), 1u);
}

// A finger put down while input is off and still down when it comes on is a press from that
// moment: its movement is seen from the next frame on, and the release ends the gesture.
TEST_F(QoInputTest, SwitchingOnWhileHeldStartsTheGesture) {
  Frame({{Kind::Down, V(10, 10)}});
  Frame({{Kind::Move, V(30, 20)}});
  QoInput::SetCanInput(true);
  ASSERT_EQ(Names(), (NameList{"down"}));
  EXPECT_EQ(seen[0].down, V(30, 20));
  Frame({{Kind::Move, V(70, 90)}});
  Frame({{Kind::Up, V(70, 90)}});
  ASSERT_EQ(Names(), (NameList{"down", "held", "up"}));
  EXPECT_EQ(seen[1].delta, V(40, 70));
  EXPECT_EQ(seen[2].total, V(40, 70));
  // Switching on again while already on, or with no finger down, presses nothing.
  seen.clear();
  QoInput::SetCanInput(true);
  QoInput::SetCanInput(false);
  QoInput::SetCanInput(true);
  EXPECT_TRUE(seen.empty());
}

}  // namespace
