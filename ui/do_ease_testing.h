#pragma once
// A sample of custom easing: a hand-written out-bounce and an authored curve, each driving the
// object's height to 3 over one second.
#include "engine/core/component.h"
#include "engine/tween/curve.h"
#include "engine/tween/ease.h"

class DoEaseTesting : public engine::Component {
 public:
  engine::AnimationCurve _AC;

  void outBounceFunction();
  void CurveAnimation();

  // The classic out-bounce, in single precision; overshoot and period are ignored.
  static float OutBounce(float _time, float _during, float _1, float _2);

 private:
  // One function object shared by every instance.
  static const engine::EaseFunction& _QoEase();
};
