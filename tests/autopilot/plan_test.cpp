// The player model's planner on small scenes: what it keeps clear of, from a view a reaction
// time old.
#include <gtest/gtest.h>

#include "autopilot/autopilot.h"

namespace {

using Sight = Autopilot::Sight;
using Kind = Autopilot::Kind;
constexpr uint8_t kYellow = 0, kRed = 2, kBlue = 3;

Sight Member(uint8_t colour, float x, float z, float vx = 0, float vz = 0) {
  Sight s{Kind::Member, colour, x - 0.3f, x + 0.3f, z - 0.3f, z + 0.3f};
  s.vx = vx;
  s.vz = vz;
  return s;
}

Sight Gate(uint8_t colour, float x, float z) {
  return {Kind::Gate, colour, x - 1.3f, x + 1.3f, z - 0.1f, z + 0.1f};
}

// The runner is red at x = 0, z = 0, running at 12 m/s, and its view is 0.3 s old.
struct Case {
  const char* what;
  std::vector<Sight> seen;
  bool steers_off;  // it leaves x = 0 (else it keeps to it)
};

TEST(AutopilotPlan, KeepsClearOfWhatItMayNotTouchWhereItWillBe) {
  const Case cases[] = {
      {"a blue member standing ahead", {Member(kBlue, 0, 6)}, true},
      {"a red member standing ahead is knocked over", {Member(kRed, 0, 6)}, false},
      // Knocked flying ahead of the runner: seen beside it, but by the time the runner gets
      // there it has skidded on to where the runner will be after the gate.
      {"a yellow member flying on ahead, the runner yellow then red at a gate",
       {Member(kYellow, 0, 0.5f, 0, 13), Gate(kRed, 0, 2)},
       true},
      {"the same member standing still, already passed",
       {Member(kYellow, 0, -1.5f), Gate(kRed, 0, 2)},
       false},
  };
  for (const Case& c : cases) {
    Autopilot model;
    const uint8_t colour = c.seen.size() > 1 ? kYellow : kRed;
    const Autopilot::Plan plan =
        model.PlanWay(c.seen.data(), c.seen.size(), nullptr, 0, 0, 0, colour, 0.4f, 12, 0.3f);
    EXPECT_TRUE(plan.clear) << c.what;
    EXPECT_EQ(std::abs(plan.target_x) > 0.05f, c.steers_off) << c.what << ": " << plan.target_x;
  }
}

// Between two gates the runner may brush both and come out in the second one's colour: a way
// that needs the red gate's colour but passes 0.35 m from its post is no sure way (blue members
// just behind the gates leave only that lane).
TEST(AutopilotPlan, CountsOnAGatesColourOnlyWellInsideIt) {
  std::vector<Sight> seen = {Gate(kYellow, -1.15f, 4), Gate(kRed, 1.45f, 4)};
  for (const float x : {-2.0f, -1.0f, -0.2f, 1.2f, 2.2f}) seen.push_back(Member(kBlue, x, 5));
  Autopilot model;
  EXPECT_FALSE(
      model.PlanWay(seen.data(), seen.size(), nullptr, 0, 0.5f, 0, kYellow, 0.4f, 12, 0.3f).clear);
}

}  // namespace
