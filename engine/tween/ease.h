#pragma once
// Easing: maps a tween's elapsed time to its progress (0 at the start, 1 at the end; back and
// elastic eases overshoot). The built-in eases follow the classic Penner equations.
#include <functional>
#include <optional>
#include <string_view>

namespace engine {

enum class Ease : unsigned char {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InSine,
  OutSine,
  InOutSine,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};

// The default ease of a single tween; timelines default to Linear.
inline constexpr Ease kDefaultEase = Ease::OutQuad;
// Back eases: how far they overshoot. Elastic eases: the amplitude (at least 1).
inline constexpr float kDefaultOvershoot = 1.70158f;

// A custom ease: (time, duration, overshoot, period) -> progress.
using EaseFunction =
    std::function<float(float time, float duration, float overshoot, float period)>;

// Progress of `ease` at `time` of `duration` seconds. A period of 0 means the ease's own default
// (elastic: 0.3 of the duration). A duration of 0 or less gives 1.
float EaseValue(Ease ease, float time, float duration, float overshoot = kDefaultOvershoot,
                float period = 0.0f);

// The ease's name as written in data ("OutQuad") and back.
std::string_view EaseName(Ease ease);
std::optional<Ease> EaseFromName(std::string_view name);

}  // namespace engine
