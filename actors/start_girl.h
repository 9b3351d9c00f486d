#pragma once
// The girl seen in the camera's opening shot; she sinks out of view before the run begins.
#include "kit/mono_singleton.h"

class StartGirl : public MonoSingleton<StartGirl> {
 public:
  // Sinks 6 units below her height at the call, over 6 s (out-quad).
  void BeginFall();
};
