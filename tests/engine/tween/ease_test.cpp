// Ease values at the points the game's timings rely on.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/tween/ease.h"

using engine::Ease;
using engine::EaseValue;

namespace {

// Pins the ease functions to known values, given elapsed time and duration, not a ready-made
// fraction. A table drives one parameterised test, which checks each row at two durations; plain
// tests then cover the end points, names, zero duration and overshoot.
struct EaseCase {
  Ease ease;
  float t;  // of a duration of 1
  float expected;
};

class EaseTable : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseTable, ValueAtKeyPoint) {
  const EaseCase c = GetParam();
  EXPECT_NEAR(EaseValue(c.ease, c.t, 1.0f), c.expected, 1e-5f)
      << engine::EaseName(c.ease) << " at " << c.t;
  // The same shape over another duration.
  EXPECT_NEAR(EaseValue(c.ease, c.t * 2.5f, 2.5f), c.expected, 1e-4f) << engine::EaseName(c.ease);
}

// The related shapes can be checked against each other: OutBounce at 0.5 is 0.765625, so InBounce
// there is 1 - 0.765625 = 0.234375, and InOutBounce at 0.25 is half of that, 0.1171875. The back
// eases leave the 0 to 1 range, which is intended.
INSTANTIATE_TEST_SUITE_P(
    KeyPoints, EaseTable,
    ::testing::Values(
        EaseCase{Ease::Linear, 0.5f, 0.5f}, EaseCase{Ease::OutQuad, 0.5f, 0.75f},
        EaseCase{Ease::OutQuad, 0.25f, 0.4375f}, EaseCase{Ease::InQuad, 0.5f, 0.25f},
        EaseCase{Ease::InOutQuad, 0.25f, 0.125f}, EaseCase{Ease::InOutQuad, 0.75f, 0.875f},
        EaseCase{Ease::InCubic, 0.5f, 0.125f}, EaseCase{Ease::OutCubic, 0.5f, 0.875f},
        EaseCase{Ease::InOutCubic, 0.25f, 0.0625f}, EaseCase{Ease::InQuart, 0.5f, 0.0625f},
        EaseCase{Ease::OutQuart, 0.5f, 0.9375f}, EaseCase{Ease::InOutQuart, 0.75f, 0.96875f},
        EaseCase{Ease::InSine, 0.5f, 0.29289322f}, EaseCase{Ease::OutSine, 0.5f, 0.70710678f},
        EaseCase{Ease::InOutSine, 0.25f, 0.14644661f}, EaseCase{Ease::InExpo, 0.5f, 0.03125f},
        EaseCase{Ease::OutExpo, 0.5f, 0.96875f}, EaseCase{Ease::InOutExpo, 0.25f, 0.015625f},
        EaseCase{Ease::InCirc, 0.5f, 0.13397460f}, EaseCase{Ease::OutCirc, 0.5f, 0.86602540f},
        EaseCase{Ease::InOutCirc, 0.75f, 0.93301270f}, EaseCase{Ease::InBack, 0.5f, -0.0876975f},
        EaseCase{Ease::OutBack, 0.5f, 1.0876975f},
        // out-bounce: the impacts at 1/2.75, 2/2.75, 2.5/2.75 and the tops between them
        EaseCase{Ease::OutBounce, 0.25f, 0.47265625f},
        EaseCase{Ease::OutBounce, 1.0f / 2.75f, 1.0f}, EaseCase{Ease::OutBounce, 0.5f, 0.765625f},
        EaseCase{Ease::OutBounce, 1.5f / 2.75f, 0.75f}, EaseCase{Ease::OutBounce, 0.8f, 0.94f},
        EaseCase{Ease::OutBounce, 2.25f / 2.75f, 0.9375f},
        EaseCase{Ease::OutBounce, 2.625f / 2.75f, 0.984375f},
        EaseCase{Ease::InBounce, 0.5f, 0.234375f}, EaseCase{Ease::InOutBounce, 0.5f, 0.5f},
        EaseCase{Ease::InOutBounce, 0.25f, 0.1171875f}));

TEST(Ease, EveryEaseRunsFromZeroToOne) {
  // Walks the enum by number, so it relies on values without gaps from 0 up to InOutBounce; an
  // ease declared after that one would not be visited.
  for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
    const auto e = static_cast<Ease>(i);
    EXPECT_NEAR(EaseValue(e, 0.0f, 0.8f), 0.0f, 1e-5f) << engine::EaseName(e);
    EXPECT_NEAR(EaseValue(e, 0.8f, 0.8f), 1.0f, 1e-5f) << engine::EaseName(e);
    // Going from name back to ease also catches two eases sharing a name.
    EXPECT_EQ(engine::EaseFromName(engine::EaseName(e)), e);
  }
  EXPECT_FALSE(engine::EaseFromName("Wobbly"));
}

TEST(Ease, ZeroDurationIsComplete) {
  // Dividing elapsed time by duration would be 0 / 0 here; the result must be the end value
  // instead.
  EXPECT_EQ(EaseValue(Ease::InQuad, 0.0f, 0.0f), 1.0f);
}

// The extremes are searched over 101 samples, as the peak's exact time doesn't matter. For the
// last check, OutBack at 0.5 is 1 + (s - 1) / 8 for an overshoot s: 1.25 with 3, against about
// 1.088 with the default.
TEST(Ease, BackAndElasticOvershoot) {
  float top = 0.0f, bottom = 1.0f;
  for (int i = 0; i <= 100; ++i) {
    top = std::max(top, EaseValue(Ease::OutElastic, i / 100.0f, 1.0f));
    bottom = std::min(bottom, EaseValue(Ease::InElastic, i / 100.0f, 1.0f));
  }
  EXPECT_GT(top, 1.05f);
  EXPECT_LT(bottom, -0.05f);
  // A larger overshoot swings further.
  EXPECT_GT(EaseValue(Ease::OutBack, 0.5f, 1.0f, 3.0f), EaseValue(Ease::OutBack, 0.5f, 1.0f));
}

}  // namespace
