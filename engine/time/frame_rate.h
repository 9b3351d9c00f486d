#pragma once
// Quantities tuned "per frame" at 60 frames a second, carried over to any frame time: a phone
// runs at 60, 90 or 120 Hz and the browser at whatever it gets, and the same finger path or the
// same second of play must give the same result at each of them. At a frame time of 1/60 s
// every helper gives exactly the per-frame figure it is handed.
#include <cmath>

namespace engine {

// The frame time the per-frame figures were tuned at.
inline constexpr float kReferenceFrameTime = 1.0f / 60.0f;

// How many reference frames the frame time `dt` stands for (1 at 60 Hz, 0.5 at 120 Hz).
inline float ReferenceFrames(float dt) {
  return dt > 0.0f ? dt / kReferenceFrameTime : 0.0f;
}

// The share of the remaining distance closed in a frame of `dt` by an ease that closes
// `per_frame` of it each reference frame: 1 - (1 - per_frame)^(dt / reference). Two frames of
// 1/120 s close what one of 1/60 s does; a frame without game time closes nothing.
inline float PerFrameApproach(float per_frame, float dt) {
  if (per_frame >= 1.0f) return dt > 0.0f ? 1.0f : 0.0f;
  if (per_frame <= 0.0f) return 0.0f;
  const float n = ReferenceFrames(dt);
  if (n == 1.0f) return per_frame;
  return 1.0f - std::pow(1.0f - per_frame, n);
}

}  // namespace engine
