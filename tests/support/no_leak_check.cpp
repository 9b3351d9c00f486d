// Linked into the sanitizer builds of the test programs that open GL. Mesa's software driver is
// unloaded at exit while still holding a few hundred bytes; its stack frames can no longer be
// attributed to a library, so no suppression can name them. Leak checking is therefore off for
// these programs only; every other address and undefined-behaviour check stays on.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}
