/*
 * Raises the object to height 3 with either a coded bounce or the curve held in _AC.
 */
#include "ui/do_ease_testing.h"

#include "engine/core/fields.h"
#include "engine/tween/curve_field.h"
#include "engine/tween/tween.h"

// Four parabolas share the factor 7.5625, which is 2.75 squared, so neighbouring arcs meet at 1.
// At t = 2 / 2.75 the second gives 0.25 + 0.75 = 1. The later arcs dip to 0.75, 0.9375 and
// 0.984375, and the last ends on 1.
float DoEaseTesting::OutBounce(float _time, float _during, float /*_1*/, float /*_2*/) {
  const float t = _time / _during;
  if (t < 1.0f / 2.75f) return 7.5625f * t * t;
  if (t < 2.0f / 2.75f) {
    const float u = t - 1.5f / 2.75f;
    return 7.5625f * u * u + 0.75f;
  }
  if (static_cast<double>(t) < 2.5 / 2.75) {
    const float u = t - 2.25f / 2.75f;
    return 7.5625f * u * u + 0.9375f;
  }
  const float u = t - 2.625f / 2.75f;
  return 7.5625f * u * u + 0.984375f;
}

const engine::EaseFunction& DoEaseTesting::_QoEase() {
  static const engine::EaseFunction f = &DoEaseTesting::OutBounce;
  return f;
}

void DoEaseTesting::outBounceFunction() {
  engine::tween::Height(Owner(), 3.0f, 1.0f).SetEase(_QoEase());
}

void DoEaseTesting::CurveAnimation() {
  engine::tween::Height(Owner(), 3.0f, 1.0f).SetEase(_AC);
}

TS_REGISTER_COMPONENT(DoEaseTesting) {
  type.Field("_AC", &DoEaseTesting::_AC)
      .Method("outBounceFunction", &DoEaseTesting::outBounceFunction)
      .Method("CurveAnimation", &DoEaseTesting::CurveAnimation);
}
