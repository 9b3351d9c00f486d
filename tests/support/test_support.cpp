#include "tests/support/test_support.h"

#include <cstdlib>

namespace {
// Every test program runs without a display or a sound device unless a test picks another
// driver itself (the GL tests choose the offscreen one).
const bool g_drivers_set = [] {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();
}  // namespace
