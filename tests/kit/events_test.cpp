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
