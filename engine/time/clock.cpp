/*
 * Clamps each frame's real time, scales it into game time and banks the result for TakeFixedStep
 * to spend.
 */
#include "engine/time/clock.h"

#include <algorithm>

namespace engine {

void Clock::BeginFrame(double real_dt) {
  const double dt = std::clamp(real_dt, 0.0, static_cast<double>(kMaxFrameTime));
  ++frame_count_;
  unscaled_delta_ = static_cast<float>(dt);
  delta_ = static_cast<float>(dt * time_scale_);
  time_ += delta_;
  unscaled_time_ += dt;
  accumulator_ += delta_;
}

bool Clock::TakeFixedStep() {
  // The slack absorbs rounding when summed deltas fall just short.
  if (accumulator_ + 1e-7 < kFixedStep) return false;
  accumulator_ -= kFixedStep;
  ++fixed_steps_;
  in_fixed_step_ = true;
  return true;
}

}  // namespace engine
