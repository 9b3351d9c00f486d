#pragma once
// Game time: the frame's real and scaled time, the global time scale and the fixed physics step
// accumulated in scaled time.
#include <cstdint>

namespace engine {

class Clock {
 public:
  static constexpr float kFixedStep = 0.02f;
  static constexpr float kMaxFrameTime = 1.0f / 3.0f;  // a long stall is not replayed as game time

  // Scaled frame time; inside a physics step it is the fixed step.
  float DeltaTime() const { return in_fixed_step_ ? kFixedStep : delta_; }
  float UnscaledDeltaTime() const { return unscaled_delta_; }
  float TimeScale() const { return time_scale_; }
  void SetTimeScale(float s) { time_scale_ = s < 0.0f ? 0.0f : s; }
  float FixedStep() const { return kFixedStep; }
  // Scaled game time since start.
  double Time() const { return time_; }
  double UnscaledTime() const { return unscaled_time_; }
  // Frames begun so far (inside frame k, counting from 1, it is k).
  uint64_t FrameCount() const { return frame_count_; }
  uint64_t FixedStepCount() const { return fixed_steps_; }
  bool InFixedStep() const { return in_fixed_step_; }

  // The frame loop's side.
  void BeginFrame(double real_dt);
  bool TakeFixedStep();  // true while the accumulator holds a step; enters the step
  void EndFixedStep() { in_fixed_step_ = false; }
  void EndFrame() {}

 private:
  float delta_ = 0.0f;
  float unscaled_delta_ = 0.0f;
  float time_scale_ = 1.0f;
  double time_ = 0.0;
  double unscaled_time_ = 0.0;
  double accumulator_ = 0.0;
  uint64_t frame_count_ = 0;
  uint64_t fixed_steps_ = 0;
  bool in_fixed_step_ = false;
};

}  // namespace engine
