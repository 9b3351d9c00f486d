#pragma once
// Vibration: short rumbles on a phone's vibrator or a controller's motors through SDL's haptics,
// where the device has them. Headless runs never open a device; a machine without one (or whose
// haptics cannot start) stays still without complaint: a rumble there is only counted.
#include <cstdint>

namespace engine::haptics {

// Whether this run may open a device: the engine installs its answer (a current engine that is
// not headless) when it is made. None installed: no device.
void SetMayOpen(bool (*may_open)());

// Opens the first haptic device that can rumble, once, if this run may have one (not
// headless). False when there is none.
bool Ensure();
bool IsOpen();
// A rumble at `strength` (0..1, clamped; NaN counts as 0) for `ms` milliseconds; a new rumble
// replaces the one playing. False when nothing rumbled (no device, strength 0).
bool Rumble(float strength, uint32_t ms);
// Stops a rumble that is playing.
void Stop();
// Rumbles asked for so far (also counted when there is no device).
int RumbleCount();
// Closes the device; the next Ensure looks again.
void Close();

}  // namespace engine::haptics
