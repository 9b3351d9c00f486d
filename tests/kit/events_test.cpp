#include <optional>
#include <string>
#include <vector>

#include "kit/coin_manager.h"
#include "kit/qo_event.h"
#include "tests/support/test_support.h"

using namespace QoEvent;
using engine::LogCapture;
using engine::LogLevel;

namespace {
std::vector<std::string> g_calls;

struct Named {
  std::string name;
  void Call() { g_calls.push_back(name); }
  void Take(int32_t v) { g_calls.push_back(name + std::to_string(v)); }
};

class Events : public ::testing::Test {
 protected:
  Events() {
    g_calls.clear();
    engine::Log::SetConsole(false);
  }
  ~Events() override { engine::Log::SetConsole(true); }
  Named a{"A"}, b{"B"}, c{"C"}, d{"D"};
  NoneEvent::ListenerType L(Named& n) { return NoneEvent::ListenerType::Of(&n, &Named::Call); }
};
using V = std::vector<std::string>;
}  // namespace

TEST_F(Events, PlainListRemovesLastEqualRegistrationAndSnapshotsARaise) {
  NoneEvent e;
  e.Raise();  // empty: nothing
  e.Add(&a, &Named::Call);
  e.Add(&b, &Named::Call);
  e.Add(&a, &Named::Call);
  e.Remove(&a, &Named::Call);  // the last A goes
  e.Raise();
  EXPECT_EQ(g_calls, (V{"A", "B"}));

  // A listener that removes itself during the raise is still called in it, not in the next.
  g_calls.clear();
  NoneEvent self;
  NoneEvent::ListenerType once = NoneEvent::ListenerType::Keyed(
      &self, 0, [&] { g_calls.push_back("once"), self.Remove(once); });
  self.Add(once);
  self.Add(&b, &Named::Call);
  self.Raise();
  self.Raise();
  EXPECT_EQ(g_calls, (V{"once", "B", "B"}));

  IntEvent ints;
  ints.Add(&c, &Named::Take);
  ints.Raise(7);
  EXPECT_EQ(g_calls.back(), "C7");
}

TEST_F(Events, ReorderedChannelCallsBySlotThenAddOrder) {
  NoneEvent_Reordered ch;
  ch.Emit();  // no listeners: nothing
  ch.AddListener(L(a), 3);
  ch.AddListener(L(b), 0);
  ch.AddListener(L(c), 3);
  ch.AddListener(L(d), 6);
  ch.Emit();
  EXPECT_EQ(g_calls, (V{"B", "A", "C", "D"}));

  g_calls.clear();
  ch.Remove(L(a));
  ch.AddListener(L(a), 1);
  ch.Emit();
  EXPECT_EQ(g_calls, (V{"B", "A", "C", "D"}));
}

TEST_F(Events, ReorderedChannelRefusesOrdersOutsideTheSlots) {
  NoneEvent_Reordered ch;
  LogCapture log;
  for (int bad : {7, -1}) ch.AddListener(L(a), bad);
  ch.Emit();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "order >= 0 && order <7   :  [0,7)"));
}

TEST_F(Events, SameListenerInTwoSlotsIsCalledTwice) {
  NoneEvent_Reordered ch;
  ch.AddListener(L(a), 4);
  ch.AddListener(L(b), 2);
  ch.AddListener(L(a), 1);
  ch.Emit();
  EXPECT_EQ(g_calls, (V{"A", "B", "A"}));
}

TEST_F(Events, ObjChannelRemovesEveryEqualEntry) {
  ObjEvent_Reordered ch;
  std::vector<engine::LiveObject*> seen;
  auto l = ObjEvent::ListenerType::Keyed(
      &seen, 0, [&](engine::Ref<engine::LiveObject> o) { seen.push_back(o.Get()); });
  ch.AddListener(l, 2);
  ch.AddListener(l, 5);
  engine::Engine eng;
  auto& obj = eng.GetScene().CreateObject("payload");
  ch.Emit(engine::Ref<engine::LiveObject>(&obj));
  EXPECT_EQ(seen.size(), 2u);
  ch.Remove(l);
  ch.Emit(engine::Ref<engine::LiveObject>(&obj));
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Events, CoinManagerRaisesOnlyWithListeners) {
  engine::Engine eng;
  auto& cm = eng.GetScene().CreateObject("coins").AddComponent<CoinManager>();
  cm.OnCoinCollecting(3);
  CoinManager::E_Collecting.Add(&a, &Named::Take);
  cm.OnCoinCollecting(5);
  CoinManager::E_Collecting.Remove(&a, &Named::Take);
  EXPECT_EQ(g_calls, (V{"A5"}));
}

namespace {
// A component listener, as game code writes one.
class Hearer : public engine::Component {
 public:
  std::string name;
  void Call() { g_calls.push_back(name); }
};

class OwnedEvents : public testing_support::EngineTest {
 protected:
  OwnedEvents() { g_calls.clear(); }
  Hearer& Make(const std::string& name) {
    auto& h = EngineTest::Make(name).AddComponent<Hearer>();
    h.name = name;
    return h;
  }
};
}  // namespace

// A destroyed component's registration is skipped and dropped; the removal rule and the call
// order of the live ones stand, also when a new component takes the dead one's address.
TEST_F(OwnedEvents, DeadOwnersAreSkippedAndDroppedOrderAndRemovalStand) {
  NoneEvent e;
  Hearer& a = Make("A");
  Hearer& b = Make("B");
  Hearer& c = Make("C");
  e.Add(&a, &Hearer::Call);
  e.Add(&b, &Hearer::Call);
  e.Add(&c, &Hearer::Call);
  e.Add(&a, &Hearer::Call);
  scene().Destroy(b.Owner());
  EXPECT_EQ(e.Count(), 3u);
  e.Raise();
  EXPECT_EQ(g_calls, (V{"A", "C", "A"}));
  e.Remove(&a, &Hearer::Call);  // the last A goes
  g_calls.clear();
  e.Raise();
  EXPECT_EQ(g_calls, (V{"A", "C"}));
  Frames(1);  // b's memory is released
  Hearer& d = Make("D");
  e.Add(&d, &Hearer::Call);
  scene().Destroy(c.Owner());
  e.Remove(&c, &Hearer::Call);  // nothing live is c: nothing else goes
  g_calls.clear();
  e.Raise();
  EXPECT_EQ(g_calls, (V{"A", "D"}));
  EXPECT_EQ(e.Count(), 2u);
}

// One listener destroying a later listener's owner during a raise: the later one is not called.
TEST_F(OwnedEvents, OwnerDestroyedEarlierInTheRaiseIsNotCalled) {
  NoneEvent e;
  Hearer& b = Make("B");
  Hearer& a = Make("A");
  e.Add(NoneEvent::ListenerType::Keyed(&a, 0, [&] {
    g_calls.push_back("A");
    scene().Destroy(b.Owner());
  }));
  e.Add(&b, &Hearer::Call);
  e.Raise();
  e.Raise();
  EXPECT_EQ(g_calls, (V{"A", "A"}));
}

// A subscription ends its listener when it goes out of scope, even inside a raise.
TEST_F(OwnedEvents, SubscriptionEndsItsListenerWithItsScope) {
  NoneEvent e;
  std::optional<engine::Subscription> first;
  first = e.Subscribe([&] { g_calls.push_back("first"); });
  engine::Subscription second = e.Subscribe([&] {
    g_calls.push_back("second");
    first.reset();
  });
  engine::Subscription third = e.Subscribe([&] { g_calls.push_back("third"); });
  e.Raise();
  e.Raise();
  EXPECT_EQ(g_calls, (V{"first", "second", "third", "second", "third"}));
  engine::Subscription moved = std::move(third);
  EXPECT_FALSE(third.Active());
  moved.Cancel();
  g_calls.clear();
  e.Raise();
  EXPECT_EQ(g_calls, (V{"second"}));
  EXPECT_EQ(e.Count(), 1u);
  {
    NoneEvent gone;
    engine::Subscription outlives = gone.Subscribe([] {});
  }  // the event goes first: the handle's end is harmless
}

// The ordered channels drop the entries of destroyed owners too.
TEST_F(OwnedEvents, ReorderedChannelSkipsAndDropsDeadOwners) {
  NoneEvent_Reordered ch;
  Hearer& a = Make("A");
  Hearer& b = Make("B");
  ch.AddListener(NoneEvent::ListenerType::Of(&b, &Hearer::Call), 3);
  ch.AddListener(NoneEvent::ListenerType::Of(&a, &Hearer::Call), 1);
  scene().Destroy(a.Owner());
  ch.Emit();
  EXPECT_EQ(g_calls, (V{"B"}));
  Hearer& c = Make("C");
  ch.AddListener(NoneEvent::ListenerType::Of(&c, &Hearer::Call), 0);
  g_calls.clear();
  ch.Emit();
  EXPECT_EQ(g_calls, (V{"C", "B"}));
}
