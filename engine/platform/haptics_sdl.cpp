/*
 * Opens one rumble-capable SDL haptic device when a rumble first needs it, then plays on it, stops
 * it and closes it. Rumble counts the request and goes through Ensure, which searches once and
 * keeps the outcome in the shared globals. Close clears that outcome, so a later Ensure searches
 * again.
 */
#include "engine/platform/haptics.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/platform/log.h"

namespace engine::haptics {

namespace {
SDL_Haptic* g_device = nullptr;
bool g_tried = false;
bool (*g_may_open)() = nullptr;
bool g_subsystem = false;
int g_rumbles = 0;
}  // namespace

void SetMayOpen(bool (*may_open)()) {
  g_may_open = may_open;
}

bool Ensure() {
  if (g_device) return true;
  // Permission is asked before g_tried is set, so a refusal does not use up the one search; a
  // failed search does, until Close.
  if (!g_may_open || !g_may_open() || g_tried) return false;
  g_tried = true;
  if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
    Log::Info(std::string("no vibration: ") + SDL_GetError());
    return false;
  }
  g_subsystem = true;
  const int count = SDL_NumHaptics();
  for (int i = 0; i < count && !g_device; ++i) {
    SDL_Haptic* h = SDL_HapticOpen(i);
    if (!h) continue;
    if (SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0)
      g_device = h;
    else
      SDL_HapticClose(h);
  }
  if (!g_device) {
    // Balances the init above and clears the flag, so that Close does not quit the subsystem a
    // second time.
    SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    g_subsystem = false;
    return false;
  }
  const char* name = SDL_HapticName(SDL_HapticIndex(g_device));
  Log::Info(std::string("vibration: ") + (name ? name : "haptic device"));
  return true;
}

bool IsOpen() {
  return g_device != nullptr;
}

bool Rumble(float strength, uint32_t ms) {
  ++g_rumbles;
  // NaN is caught first, as std::clamp would pass it through.
  const float s = std::isnan(strength) ? 0.0f : std::clamp(strength, 0.0f, 1.0f);
  if (s <= 0.0f || ms == 0 || !Ensure()) return false;
  return SDL_HapticRumblePlay(g_device, s, ms) == 0;
}

void Stop() {
  if (g_device) SDL_HapticRumbleStop(g_device);
}

int RumbleCount() {
  return g_rumbles;
}

void Close() {
  if (g_device) {
    SDL_HapticRumbleStop(g_device);
    SDL_HapticClose(g_device);
    g_device = nullptr;
  }
  if (g_subsystem) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  g_subsystem = false;
  g_tried = false;
}

}  // namespace engine::haptics
