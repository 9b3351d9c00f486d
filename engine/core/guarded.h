#pragma once
// Every engine call into game code goes through Guarded: an error ends that call, is logged at
// error level, and the frame goes on. Anything thrown is caught, not only std::exception.
#include <exception>
#include <string>

#include "engine/platform/log.h"

namespace engine {

// What a caught error says: its what() for a std::exception, else a fixed text. Call only
// inside a catch block.
inline std::string CurrentErrorText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an error that is not a std::exception was thrown";
  }
}

template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
    Log::Error(CurrentErrorText());
  }
}

}  // namespace engine
