// What web/include adds to emscripten's libc++ (floating-point to_chars and from_chars, and
// <coroutine>), checked against the texts g++ 12's library gives for the same values: the save
// file's numbers and the command line's go through them. Built and run under node by
// tests/web/run.sh; prints "N passed, M failed".
#include <charconv>
#include <coroutine>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace {
// Each check adds to one of two shared counters, and the failure count alone decides the exit
// status, so a mismatch is printed and the run goes on. The two conversion helpers each compare
// one call with a literal expectation, while the small coroutine is stepped by hand through its
// handle.
int passed = 0, failed = 0;

void Check(bool ok, const std::string& what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAILED: %s\n", what.c_str());
  }
}

template <typename T>
void ToChars(T v, const char* want) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero, so the text ends at r.ptr.
  const std::string got(buf, r.ptr);
  Check(r.ec == std::errc() && got == want, "to_chars gives '" + got + "', want '" + want + "'");
}

// want_len is how many characters the parse must consume. want counts only when success is
// expected; the error cases pass 0 as a filler.
void FromChars(const char* text, std::errc want_ec, float want, size_t want_len) {
  float v = -1.0f;
  const auto r = std::from_chars(text, text + std::strlen(text), v);
  const bool ok = r.ec == want_ec && static_cast<size_t>(r.ptr - text) == want_len &&
                  (want_ec != std::errc() || v == want);
  Check(ok, std::string("from_chars '") + text + "' -> " + std::to_string(v) + " after " +
                std::to_string(r.ptr - text) + " chars");
}

struct Task {
  struct promise_type {
    Task get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    // The body waits for the first resume, so calling Count leaves n at 0.
    std::suspend_always initial_suspend() noexcept { return {}; }
    // Stopping here keeps the frame alive after the body ends, which done() needs; the frame must
    // then be destroyed by hand.
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };
  std::coroutine_handle<promise_type> handle;
};

// The frame holds a reference, so n must outlive the coroutine.
Task Count(int& n) {
  ++n;
  co_await std::suspend_always{};
  ++n;
}
}  // namespace

int main() {
  // float: the shortest text that reads back, fixed or exponent form, whichever is shorter.
  const struct {
    float v;
    const char* want;
  } floats[] = {{12.0f, "12"},
                {0.1f, "0.1"},
                {1e20f, "1e+20"},
                {0.5f, "0.5"},
                {-3.25f, "-3.25"},
                {1e-7f, "1e-07"},
                {123456.0f, "123456"},
                {0.0f, "0"},
                {-0.0f, "-0"},
                {3.14159f, "3.14159"},
                {1e9f, "1e+09"},
                {100.0f, "100"},
                {1234567.0f, "1234567"},
                {16777216.0f, "16777216"},
                {123456789.0f, "123456792"},
                {0.001f, "0.001"},
                {1.5e-5f, "1.5e-05"},
                {21.0f, "21"}};
  // 0.001 and 1e-03 are equally long, and the tie goes to the fixed form. 123456789 has no exact
  // float; the nearest is 123456792, printed in full.
  for (const auto& c : floats) ToChars(c.v, c.want);
  ToChars(0.1, "0.1");
  ToChars(1.0 / 3.0, "0.3333333333333333");
  ToChars(1e300, "1e+300");

  FromChars("2.5e3", std::errc(), 2500.0f, 5);
  FromChars("-0.75", std::errc(), -0.75f, 5);
  // An exponent without digits is not part of the number, so parsing stops after the 1.
  FromChars("1e", std::errc(), 1.0f, 1);
  FromChars("12px", std::errc(), 12.0f, 2);
  // The hex prefix is not recognised: only the 0 is read.
  FromChars("0x10", std::errc(), 0.0f, 1);
  // Unlike strtof, from_chars takes neither a leading plus nor leading blanks.
  FromChars("+1", std::errc::invalid_argument, 0.0f, 0);
  FromChars(" 1", std::errc::invalid_argument, 0.0f, 0);
  FromChars("abc", std::errc::invalid_argument, 0.0f, 0);
  // Out of range still consumes the whole number, hence 5 and not 0.
  FromChars("1e999", std::errc::result_out_of_range, 0.0f, 5);

  int n = 0;
  Task t = Count(n);
  t.handle.resume();
  Check(n == 1, "a coroutine runs to its first suspension");
  t.handle.resume();
  Check(n == 2 && t.handle.done(), "and on to its end");
  t.handle.destroy();

  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
