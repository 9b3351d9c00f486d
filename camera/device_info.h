#pragma once
// The screen's shape class, from its aspect ratio (height over width, portrait phones and
// tablets), and the field of view each class is shown with.
#include <cstdint>

namespace engine::render {
class Camera;
}

class DeviceInfo {
 public:
  enum DeviceType : int32_t {
    iPad = 0,
    Normal = 1,
    AndroidNarrow = 2,
    iPhoneX = 3,
    SuperNarrow = 4
  };

  // The class of the running engine's screen, worked out on every read.
  static DeviceType CurrentDevice();
  // The class of a screen of `width` x `height` pixels.
  static DeviceType Classify(int width, int height);
  // Whether the game runs inside an editor: never, this game has none.
  static bool IsEditor() { return false; }
  // The class's name ("iPad", ...).
  static const char* Name(DeviceType t);
};
