// The engine's callback holder: captures live inside it and are copied, moved and destroyed
// exactly once each, like std::function's, without the heap.
#include "engine/core/callback.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/core/ref.h"

namespace {

using engine::Callback;

// A capture that counts its live copies through a shared counter.
struct Counted {
  std::shared_ptr<int> calls = std::make_shared<int>(0);
  void operator()() const { ++*calls; }
};

TEST(Callback, CopiesMovesAndDestroysItsCaptureOnce) {
  Counted c;
  {
    Callback<void()> a(c);
    EXPECT_EQ(c.calls.use_count(), 2);
    Callback<void()> b = a;  // a copy holds its own capture
    EXPECT_EQ(c.calls.use_count(), 3);
    Callback<void()> m = std::move(b);  // a move leaves the source empty
    EXPECT_FALSE(b);
    EXPECT_EQ(c.calls.use_count(), 3);
    a();
    m();
    EXPECT_EQ(*c.calls, 2);
    m = a;  // replacing destroys the old capture
    EXPECT_EQ(c.calls.use_count(), 3);
    m = nullptr;
    EXPECT_FALSE(m);
    EXPECT_EQ(c.calls.use_count(), 2);
    Callback<void()>& same = a;
    a = std::move(same);  // a move onto itself keeps it
    ASSERT_TRUE(a);
    a();
    EXPECT_EQ(*c.calls, 3);
  }
  EXPECT_EQ(c.calls.use_count(), 1);
}

TEST(Callback, EmptyNullAndFunctionPointers) {
  Callback<int(int)> none;
  EXPECT_FALSE(none);
  EXPECT_THROW(none(1), std::bad_function_call);
  int (*null_fn)(int) = nullptr;
  EXPECT_FALSE(Callback<int(int)>(null_fn));  // a null function pointer is empty, as in std
  Callback<int(int)> twice = [](int x) { return 2 * x; };
  EXPECT_EQ(twice(21), 42);
  Callback<int(int)> fn = +[](int x) { return x + 1; };
  EXPECT_EQ(fn(1), 2);
}

// What the game's callbacks hold fits: a component's this, two Refs and a counter; the
// mutable state is the callback's own, so a copy counts on its own.
TEST(Callback, HoldsAThisTwoRefsAndMutableState) {
  static_assert(sizeof(Callback<void()>) == 64);
  int seen = 0;
  engine::Ref<engine::LiveObject> a, b;
  const void* self = &seen;
  Callback<void()> cb = [&seen, self, a, b, n = 0]() mutable {
    seen = ++n + (self && !a && !b ? 10 : 0);
  };
  Callback<void()> copy = cb;
  cb();
  cb();
  EXPECT_EQ(seen, 12);
  copy();
  EXPECT_EQ(seen, 11);
}

}  // namespace
