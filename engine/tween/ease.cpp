/*
 * Turns elapsed time t within a duration d into eased progress, normally from 0 to 1, though the
 * Back and Elastic shapes can go outside that range on the way. EaseValue picks the formula, with
 * helpers for the bounce arcs and the elastic phase, and does not clamp t in general. The
 * parameter s is the overshoot for Back and the amplitude for Elastic, and period matters to
 * Elastic alone. The name table is indexed by the enum's value and serves conversion both ways.
 */
#include "engine/tween/ease.h"

#include <array>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfPi = kPi * 0.5f;
constexpr float kTwoPi = kPi * 2.0f;

float OutBounce(float t, float d) {
  t /= d;
  // Four pieces of one parabola, each shifted in time and raised. As 7.5625 is 2.75 squared, the
  // first reaches 1 at 1/2.75. Halfway, the second piece gives 0.015625 + 0.75 = 0.765625.
  if (t < 1.0f / 2.75f) return 7.5625f * t * t;
  if (t < 2.0f / 2.75f) {
    t -= 1.5f / 2.75f;
    return 7.5625f * t * t + 0.75f;
  }
  if (t < 2.5 / 2.75) {
    t -= 2.25f / 2.75f;
    return 7.5625f * t * t + 0.9375f;
  }
  t -= 2.625f / 2.75f;
  return 7.5625f * t * t + 0.984375f;
}

float InBounce(float t, float d) {
  // The same bounce played backwards and upside down, so it starts at 0 and ends at 1.
  return 1.0f - OutBounce(d - t, d);
}

// Elastic: amplitude a (at least 1) and period p in seconds.
float ElasticShift(float& a, float p) {
  // Below 1 the asin argument would exceed 1 and give NaN. The amplitude is raised through the
  // reference, so the caller's formula uses it too; a quarter period is what asin(1) would yield.
  if (a < 1.0f) {
    a = 1.0f;
    return p / 4.0f;
  }
  return p / kTwoPi * std::asin(1.0f / a);
}

// The order must follow the numeric values of Ease, since both lookups cast between index and
// enum.
constexpr std::array<std::string_view, 28> kNames = {
    "Linear",       "InQuad",   "OutQuad",   "InOutQuad",  "InCubic",   "OutCubic",
    "InOutCubic",   "InQuart",  "OutQuart",  "InOutQuart", "InSine",    "OutSine",
    "InOutSine",    "InExpo",   "OutExpo",   "InOutExpo",  "InCirc",    "OutCirc",
    "InOutCirc",    "InBack",   "OutBack",   "InOutBack",  "InElastic", "OutElastic",
    "InOutElastic", "InBounce", "OutBounce", "InOutBounce"};

}  // namespace

float EaseValue(Ease ease, float t, float d, float s, float period) {
  // A tween without length counts as complete, which also keeps the divisions below from dividing
  // by zero.
  if (d <= 0.0f) return 1.0f;
  float c;
  switch (ease) {
    case Ease::Linear:
      return t / d;
    case Ease::InQuad:
      c = t / d;
      return c * c;
    case Ease::OutQuad:
      c = t / d;
      return -c * (c - 2.0f);
    case Ease::InOutQuad:
      // In the InOut cases c runs from 0 to 2 and the halves meet at 0.5 when c is 1. Here t =
      // 0.75 with d = 1 gives c = 1.5, then 0.5 after the shift, and a result of 0.875.
      c = t / (d * 0.5f);
      if (c < 1.0f) return 0.5f * c * c;
      c -= 1.0f;
      return -0.5f * (c * (c - 2.0f) - 1.0f);
    case Ease::InCubic:
      c = t / d;
      return c * c * c;
    case Ease::OutCubic:
      c = t / d - 1.0f;
      return c * c * c + 1.0f;
    case Ease::InOutCubic:
      c = t / (d * 0.5f);
      if (c < 1.0f) return 0.5f * c * c * c;
      c -= 2.0f;
      return 0.5f * (c * c * c + 2.0f);
    case Ease::InQuart:
      c = t / d;
      return c * c * c * c;
    case Ease::OutQuart:
      c = t / d - 1.0f;
      return -(c * c * c * c - 1.0f);
    case Ease::InOutQuart:
      c = t / (d * 0.5f);
      if (c < 1.0f) return 0.5f * c * c * c * c;
      c -= 2.0f;
      return -0.5f * (c * c * c * c - 2.0f);
    case Ease::InSine:
      return -std::cos(t / d * kHalfPi) + 1.0f;
    case Ease::OutSine:
      return std::sin(t / d * kHalfPi);
    case Ease::InOutSine:
      return -0.5f * (std::cos(kPi * t / d) - 1.0f);
    case Ease::InExpo:
      // The power alone would start at 2^-10, about 0.001, so the exact start is returned
      // separately; OutExpo does the same for its end.
      return t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t / d - 1.0f));
    case Ease::OutExpo:
      return t >= d ? 1.0f : -std::pow(2.0f, -10.0f * t / d) + 1.0f;
    case Ease::InOutExpo:
      if (t == 0.0f) return 0.0f;
      if (t >= d) return 1.0f;
      c = t / (d * 0.5f);
      if (c < 1.0f) return 0.5f * std::pow(2.0f, 10.0f * (c - 1.0f));
      return 0.5f * (-std::pow(2.0f, -10.0f * (c - 1.0f)) + 2.0f);
    case Ease::InCirc:
      c = t / d;
      // The max keeps the root real when rounding or a t beyond d takes c past 1.
      return -(std::sqrt(std::max(0.0f, 1.0f - c * c)) - 1.0f);
    case Ease::OutCirc:
      c = t / d - 1.0f;
      return std::sqrt(std::max(0.0f, 1.0f - c * c));
    case Ease::InOutCirc:
      c = t / (d * 0.5f);
      if (c < 1.0f) return -0.5f * (std::sqrt(std::max(0.0f, 1.0f - c * c)) - 1.0f);
      c -= 2.0f;
      return 0.5f * (std::sqrt(std::max(0.0f, 1.0f - c * c)) + 1.0f);
    case Ease::InBack:
      c = t / d;
      // Negative while c is below s / (s + 1), which is the pull backwards: s = 2 at c = 0.5 gives
      // -0.125.
      return c * c * ((s + 1.0f) * c - s);
    case Ease::OutBack:
      c = t / d - 1.0f;
      return c * c * ((s + 1.0f) * c + s) + 1.0f;
    case Ease::InOutBack:
      // Each half is scaled by 0.5, which would shrink the dip too. With s = 1.70158 the larger s
      // doubles the raw dip from about 0.1 to 0.2, so about 0.1 remains.
      s *= 1.525f;
      c = t / (d * 0.5f);
      if (c < 1.0f) return 0.5f * (c * c * ((s + 1.0f) * c - s));
      c -= 2.0f;
      return 0.5f * (c * c * ((s + 1.0f) * c + s) + 2.0f);
    case Ease::InElastic: {
      if (t == 0.0f) return 0.0f;
      c = t / d;
      if (c >= 1.0f) return 1.0f;
      const float p = period > 0.0f ? period : d * 0.3f;
      // Must run before s is used below, as it may raise it. The shift makes the sine equal -1/s
      // when c reaches 0, so the curve arrives at 1.
      const float shift = ElasticShift(s, p);
      c -= 1.0f;
      // c * d turns the fraction back into time, because the period is in the same unit as d.
      return -(s * std::pow(2.0f, 10.0f * c) * std::sin((c * d - shift) * kTwoPi / p));
    }
    case Ease::OutElastic: {
      if (t == 0.0f) return 0.0f;
      c = t / d;
      if (c >= 1.0f) return 1.0f;
      const float p = period > 0.0f ? period : d * 0.3f;
      const float shift = ElasticShift(s, p);
      return s * std::pow(2.0f, -10.0f * c) * std::sin((c * d - shift) * kTwoPi / p) + 1.0f;
    }
    case Ease::InOutElastic: {
      if (t == 0.0f) return 0.0f;
      c = t / (d * 0.5f);
      if (c >= 2.0f) return 1.0f;
      const float p = period > 0.0f ? period : d * (0.3f * 1.5f);
      const float shift = ElasticShift(s, p);
      // Now -1 to 1: the swing grows up to the middle and decays after it, and both branches give
      // 0.5 at c = 0.
      c -= 1.0f;
      if (c < 0.0f)
        return -0.5f * (s * std::pow(2.0f, 10.0f * c) * std::sin((c * d - shift) * kTwoPi / p));
      return s * std::pow(2.0f, -10.0f * c) * std::sin((c * d - shift) * kTwoPi / p) * 0.5f + 1.0f;
    }
    case Ease::InBounce:
      return InBounce(t, d);
    case Ease::OutBounce:
      return OutBounce(t, d);
    case Ease::InOutBounce:
      // Each half plays a full bounce at double speed and half height: t = 0.25 with d = 1 gives
      // (1 - 0.765625) / 2, about 0.117.
      if (t < d * 0.5f) return InBounce(t * 2.0f, d) * 0.5f;
      return OutBounce(t * 2.0f - d, d) * 0.5f + 0.5f;
  }
  // An enum value outside the cases eases linearly, matching the fallback name in EaseName.
  return t / d;
}

std::string_view EaseName(Ease ease) {
  const auto i = static_cast<size_t>(ease);
  return i < kNames.size() ? kNames[i] : std::string_view("Linear");
}

std::optional<Ease> EaseFromName(std::string_view name) {
  // The match is exact, including case; an unknown name gives nullopt, so it can be told apart
  // from "Linear".
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<Ease>(i);
  return std::nullopt;
}

}  // namespace engine
