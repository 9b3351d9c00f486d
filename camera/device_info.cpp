/*
 * Sorts a screen into a shape class by height over width: 1080 x 2400 gives about 2.22, which is
 * SuperNarrow.
 */
#include "camera/device_info.h"

#include "engine/core/engine.h"

DeviceInfo::DeviceType DeviceInfo::Classify(int width, int height) {
  // Both sides are converted before dividing, as integer division would turn 2048 / 1536 into 1
  // instead of 1.33.
  const float r = static_cast<float>(height) / static_cast<float>(width);
  // Strict bounds, tested in this order; a ratio on a bound, or between the classes, is Normal.
  if (r > 1.3f && r < 1.4f) return iPad;
  if (r > 1.7f && r < 1.8f) return Normal;
  if (r > 1.8f && r < 2.1f) return AndroidNarrow;
  if (r > 2.1f && r < 2.2f) return iPhoneX;
  if (r > 2.2f) return SuperNarrow;
  return Normal;
}

DeviceInfo::DeviceType DeviceInfo::CurrentDevice() {
  const engine::Input& in = engine::Engine::Current().GetInput();
  return Classify(in.ScreenWidth(), in.ScreenHeight());
}

const char* DeviceInfo::Name(DeviceType t) {
  switch (t) {
    case iPad:
      return "iPad";
    case Normal:
      return "Normal";
    case AndroidNarrow:
      return "AndroidNarrow";
    case iPhoneX:
      return "iPhoneX";
    case SuperNarrow:
      return "SuperNarrow";
  }
  // Reached only by a value outside the enum.
  return "";
}
