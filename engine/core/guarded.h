#pragma once
// Every engine call into game code goes through Guarded: an error ends that call, is logged at
// error level, and the frame goes on.
#include <exception>

#include "engine/platform/log.h"

namespace engine {

template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log::Error(e.what());
  }
}

}  // namespace engine
