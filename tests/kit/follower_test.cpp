// Followers: the registry pass, its order, guarded mode and the world-space follow maths.
#include <string>
#include <vector>

#include "kit/follower.h"
#include "tests/support/test_support.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using Status = Follower::FollowerStatus;
using Mode = Follower::ApproachMode;

// The follower list is static and outlives a test, so it is reset on both sides; a leftover
// follower would be driven in the next test's frames.
class FollowerTest : public testing_support::EngineTest {
 protected:
  FollowerTest() { Follower::ResetAll(); }
  ~FollowerTest() override { Follower::ResetAll(); }
  engine::SceneObject& At(const char* name, glm::vec3 p) {
    auto& o = Make(name);
    o.SetPosition(p);
    return o;
  }
  // A follower that records its name into `order` every time it is driven.
  std::shared_ptr<Follower_v3> Recorder(const std::string& name, int call_order = 0) {
    auto f = FollowTargetExtend::FollowTarget(At("a", {}), At("t", {}));
    f->OnUpdate([this, name] { order.push_back(name); });
    // Zero is not written, because writing a call order sorts the list and would disturb the plain
    // append order.
    if (call_order) f->SetCallOrder(call_order);
    return f;
  }
  std::vector<std::string> order;
};

TEST_F(FollowerTest, ExchangeSortIsNotStable) {
  auto a = Recorder("A", 1), b = Recorder("B", 1), c = Recorder("C");
  // A and B have call order 1, C has none set. The sort swaps A with C, which carries A past its
  // equal B: C, B, A. A stable sort would give C, A, B.
  Follower::followersList = {a, b, c};
  Follower::ReorderTheFollowerList();
  Frames(1);
  EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "A"}));
  // A new follower goes to the end, below higher call orders, until the next sort; writing
  // any call order re-sorts the whole list.
  auto d = Recorder("D");
  order.clear();
  Frames(1);
  EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "A", "D"}));
  // C is first already, so this write matters for the sort it sets off: in C, B, A, D the swap of
  // B with D gives C, D, A, B.
  c->SetCallOrder(0);
  order.clear();
  Frames(1);
  EXPECT_EQ(order, (std::vector<std::string>{"C", "D", "A", "B"}));
}

TEST_F(FollowerTest, KillDuringThePassDrivesTheRestOnce) {
  auto a = Recorder("A"), b = Recorder("B"), c = Recorder("C");
  int kills = 0;
  b->OnKill([&] { ++kills; });
  // A kills B, the one after it; B kills nothing. C must still be driven, once.
  a->OnUpdate([&] {
    order.push_back("A");
    b->Kill();
  });
  auto late = std::shared_ptr<Follower_v3>();
  // A second OnUpdate replaces the callback set by Recorder; were both kept, A and C would appear
  // twice in `order`.
  c->OnUpdate([&] {
    order.push_back("C");
    if (!late) late = Recorder("E");  // appended during the pass: driven in it, after C
  });
  LogCapture log;
  Frames(1);
  EXPECT_EQ(order, (std::vector<std::string>{"A", "C", "E"}));
  EXPECT_EQ(b->CurrentStatus(), Status::Killed);
  b->Kill();  // a second kill goes through again
  EXPECT_EQ(kills, 2);
  size_t removed = 0;
  // Each kill of B logs this line, yet the list loses B once and ends at three: A, C and E.
  for (auto& l : log.Lines()) removed += l.text == "Remove a Follower!!!!!";
  EXPECT_EQ(removed, 2u);
  EXPECT_EQ(Follower::followersList.size(), 3u);
}

TEST_F(FollowerTest, GuardedFollowerLosesItsTarget) {
  auto& actor = At("actor", {});
  auto& target = At("target", {1, 0, 0});
  auto lost = FollowTargetExtend::FollowTarget(actor, target);
  // Stands behind `lost` in the list, so it shows that a kill inside the pass does not end the
  // pass.
  auto other = Recorder("other");
  bool killed = false;
  lost->OnKill([&] { killed = true; });
  scene().Destroy(target);
  LogCapture log;
  Frames(1);
  EXPECT_TRUE(killed);
  EXPECT_EQ(lost->CurrentStatus(), Status::Killed);
  ASSERT_EQ(Follower::followersList.size(), 1u);
  EXPECT_EQ(order, (std::vector<std::string>{"other"}));  // the rest still runs this frame
  bool warned = false;
  // The prefix is 17 characters long, so a longer text means that something follows the colon.
  for (auto& l : log.Lines())
    warned |= l.level == LogLevel::Warning && l.text.rfind("Transform Lost! :", 0) == 0 &&
              l.text.size() > 17;
  EXPECT_TRUE(warned);
}

TEST_F(FollowerTest, StatusesAndCallbacks) {
  auto f = Recorder("f");
  bool killed = false;
  f->OnKill([&] { killed = true; });
  f->Pause();
  Frames(2);
  EXPECT_TRUE(order.empty());  // a paused follower calls no onUpdate
  f->Continue(false);
  Frames(1);
  EXPECT_EQ(order.size(), 1u);
  // Clearing stops the driving without killing: OnKill is not called and the status stays
  // Following, though the follower no longer runs.
  FollowTargetGlobal::ClearFollower();
  Frames(1);
  EXPECT_EQ(order.size(), 1u);
  EXPECT_FALSE(killed);
  EXPECT_EQ(f->CurrentStatus(), Status::Following);

  f->Kill();
  LogCapture log;
  f->Pause();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "[FIX]The current follower has been destroyed!"));
  EXPECT_EQ(f->CurrentStatus(), Status::Killed);
}

TEST_F(FollowerTest, ContinueWithResetOnAKilledFollowerStillResets) {
  auto& a = At("a", {});
  auto& t = At("t", {10, 0, 0});
  auto f = FollowTargetExtend::FollowTarget(a, t);
  f->Kill();
  t.SetPosition({3, 4, 5});
  LogCapture log;
  // The offset is taken anew even though the follower is killed: target (3, 4, 5) minus follower
  // (0, 0, 0). The reset logs first, the error second.
  f->Continue(true);
  EXPECT_EQ(f->DeltaPos(), glm::vec3(3, 4, 5));
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[0].text, "(3.00, 4.00, 5.00) (0.00, 0.00, 0.00)");
  EXPECT_EQ(log.Lines()[1].text, "[FIX]The follower has been destroyed!");
}

TEST_F(FollowerTest, ImmediateFollowingByLayer) {
  struct Case {
    int layer;
    bool logs;
    glm::vec3 expected;
  };
  // The layer is a bit mask with 4 for x, 2 for y and 1 for z. The goal is the target less the
  // starting offset, (15, 2, 3) - (10, 0, 0) = (5, 2, 3); an axis outside the mask stays at 0. So
  // 5, binary 101, gives (5, 0, 3).
  const Case cases[] = {{7, false, {5, 2, 3}},
                        {5, false, {5, 0, 3}},
                        {4, false, {5, 0, 0}},
                        {9, true, {0, 0, 3}}};  // 9 reads as its low bits: z only
  for (const Case& c : cases) {
    auto& a = At("a", {});
    auto& t = At("t", {10, 0, 0});
    auto f = FollowTargetExtend::FollowTarget(a, t);
    EXPECT_EQ(f->DeltaPos(), glm::vec3(10, 0, 0));
    LogCapture log;
    f->SetFollowLayer(c.layer);
    EXPECT_EQ(log.Contains(LogLevel::Error, "layers can not over than 111"), c.logs) << c.layer;
    t.SetPosition({15, 2, 3});
    EXPECT_EQ(f->GetCalculatedMovePosition(), c.expected) << c.layer;
    Frames(1);
    EXPECT_EQ(a.Position(), c.expected) << c.layer;
    f->Kill();
  }
}

TEST_F(FollowerTest, LayerStrings) {
  auto f = Recorder("f");
  {
    LogCapture log;
    // The strings are read as binary, motion first and rotation second: "111" is 7, "1000" is 8. A
    // value above 7 is reported but still stored.
    f->SetFollowLayer("111", "1000");
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_EQ(f->FollowLayerMotion(), 7);
    EXPECT_EQ(f->FollowLayerRotation(), 8);
  }
  f->SetFollowLayer("101", "0");
  EXPECT_EQ(f->FollowLayerMotion(), 5);
  EXPECT_THROW(f->SetFollowLayer("12", "0"), std::invalid_argument);
}

TEST_F(FollowerTest, LerpClosesAFractionPerFrame) {
  auto& a = At("a", {});
  auto& t = At("t", {0, 0, 0});
  auto f = FollowTargetExtend::FollowTarget(a, t);
  f->SetApproachMode(Mode::Lerp, 7, 0.1f);
  t.SetPosition({10, 0, 0});  // the goal stays at x = 10
  // Each frame covers a tenth of the gap that is left: 0 + 1 = 1, then 1 + 0.9 = 1.9, then 1.9 +
  // 0.81 = 2.71.
  const float expected[] = {1.0f, 1.9f, 2.71f};
  for (float x : expected) {
    Frames(1);
    EXPECT_NEAR(a.Position().x, x, 1e-5f);
  }
}

TEST_F(FollowerTest, LerpRatiosAndTheTwoMasks) {
  struct Case {
    const char* name;
    // The follow layer picks the axes that move, the lerp layer those that are smoothed; a
    // followed axis outside the lerp layer jumps to the goal. Their bits run in opposite order: 4
    // is x in the follow layer but z in the lerp layer.
    int follow_layer, lerp_layer;
    glm::vec3 ratio;
    glm::vec3 expected;  // after one frame, goal (10, 10, 10) from the origin
  };
  const Case cases[] = {
      {"ratio 1 or more jumps", 7, 7, {1, 2, 1}, {10, 10, 10}},
      {"ratio 0 or below stays", 7, 7, {0, -1, 0}, {0, 0, 0}},
      {"lerp layer 4 smooths z only", 7, 4, {0.5f, 0.5f, 0.5f}, {10, 10, 5}},
      {"follow layer 4 follows x only", 4, 7, {0.5f, 0.5f, 0.5f}, {5, 0, 0}},
  };
  for (const Case& c : cases) {
    auto& a = At("a", {});
    auto& t = At("t", {});
    auto f = FollowTargetExtend::FollowTarget(a, t);
    f->SetApproachMode(Mode::Lerp, c.lerp_layer, 0.1f)->SetFollowLayer(c.follow_layer);
    // These ratios count per axis in place of the 0.1 above: 0.5 on a gap of 10 gives 5. A ratio
    // of 2 still lands on 10, and -1 stays at 0.
    f->LerpLayerRatio = c.ratio;
    t.SetPosition({10, 10, 10});
    Frames(1);
    EXPECT_NEAR(glm::length(a.Position() - c.expected), 0.0f, 1e-5f) << c.name;
    f->Kill();
  }
}

}  // namespace
