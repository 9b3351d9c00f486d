// Vibration in the browser: the page's vibrator (navigator.vibrate) where the browser has one,
// as on most Android phones; elsewhere a rumble is only counted. Strength cannot be set there:
// any rumble above zero vibrates for its length.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>

#include "engine/platform/haptics.h"

// clang-format off
EM_JS(int, ts_vibrate_supported, (), {
  return (typeof navigator != "undefined" && typeof navigator.vibrate == "function") ? 1 : 0;
});
EM_JS(int, ts_vibrate, (int ms), {
  try { return navigator.vibrate(ms) ? 1 : 0; } catch (e) { return 0; }
});
// clang-format on

namespace engine::haptics {

namespace {
bool g_open = false;
bool g_tried = false;
bool (*g_may_open)() = nullptr;
int g_rumbles = 0;
}  // namespace

void SetMayOpen(bool (*may_open)()) {
  g_may_open = may_open;
}

bool Ensure() {
  if (g_open) return true;
  if (!g_may_open || !g_may_open() || g_tried) return false;
  g_tried = true;
  g_open = ts_vibrate_supported() != 0;
  return g_open;
}

bool IsOpen() {
  return g_open;
}

bool Rumble(float strength, uint32_t ms) {
  ++g_rumbles;
  const float s = std::isnan(strength) ? 0.0f : std::clamp(strength, 0.0f, 1.0f);
  if (s <= 0.0f || ms == 0 || !Ensure()) return false;
  return ts_vibrate(static_cast<int>(std::min<uint32_t>(ms, 10000))) != 0;
}

void Stop() {
  if (g_open) ts_vibrate(0);
}

int RumbleCount() {
  return g_rumbles;
}

void Close() {
  Stop();
  g_open = false;
  g_tried = false;
}

}  // namespace engine::haptics
