#pragma once
// Callback<R(Args...)>: the engine's callable holder for callbacks handed over during play
// (tween updates and completions, timeline calls, delayed calls, event listeners, the kit's
// per-frame jobs). Like std::function, but the callable always lives inside the holder: a
// capture of up to kCallbackRoom bytes (a `this` and three Refs, say) fits, and a bigger one is a
// compile error rather than a heap allocation. Copying and moving copy or move the callable in
// place, so a callback never reaches the heap unless its own captures do (a captured
// std::string or std::vector copies its buffer: capture a pointer or a Ref instead).
//
// A std::function is refused too: its own copy may allocate. Convert at the call site by
// passing the lambda itself.
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace engine {

// With the pointer to its operations a Callback takes 64 bytes. A callback cannot hold another
// whole (it would not fit): keep the inner one where it stays (a member) and capture a pointer.
inline constexpr size_t kCallbackRoom = 56;

template <typename Sig, size_t Room = kCallbackRoom>
class Callback;

namespace detail {
template <typename T>
struct IsStdFunction : std::false_type {};
template <typename Sig>
struct IsStdFunction<std::function<Sig>> : std::true_type {};
template <typename T>
struct IsCallback : std::false_type {};
template <typename Sig, size_t Room>
struct IsCallback<Callback<Sig, Room>> : std::true_type {};
}  // namespace detail

template <typename R, typename... Args, size_t Room>
class Callback<R(Args...), Room> {
 public:
  Callback() noexcept = default;
  Callback(std::nullptr_t) noexcept {}

  template <typename F, typename D = std::decay_t<F>>
  requires(!detail::IsCallback<D>::value && std::is_invocable_r_v<R, D&, Args...>)
      Callback(F&& f) {  // NOLINT(google-explicit-constructor): taken like std::function
    static_assert(!detail::IsStdFunction<D>::value,
                  "pass the callable itself: copying a std::function may allocate");
    static_assert(sizeof(D) <= Room,
                  "the callback's captures do not fit its inline room: capture less (a pointer "
                  "or a Ref instead of a copy)");
    static_assert(alignof(D) <= alignof(std::max_align_t), "over-aligned capture");
    static_assert(std::is_copy_constructible_v<D>, "a callback is copied like std::function");
    if constexpr (std::is_pointer_v<std::remove_reference_t<F>> ||
                  std::is_member_pointer_v<std::remove_reference_t<F>>) {
      if (f == nullptr) return;  // a null function pointer is an empty callback
    }
    ::new (static_cast<void*>(buf_)) D(std::forward<F>(f));
    ops_ = &kOps<D>;
  }

  Callback(const Callback& o) : ops_(o.ops_) {
    if (ops_) ops_->copy(buf_, o.buf_);
  }
  Callback(Callback&& o) noexcept : ops_(o.ops_) {
    if (ops_) {
      ops_->move(buf_, o.buf_);
      o.ops_ = nullptr;
    }
  }
  Callback& operator=(const Callback& o) {
    if (this != &o) {
      Callback copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  Callback& operator=(Callback&& o) noexcept {
    if (this != &o) {
      Reset();
      if (o.ops_) {
        o.ops_->move(buf_, o.buf_);
        ops_ = std::exchange(o.ops_, nullptr);
      }
    }
    return *this;
  }
  Callback& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }
  ~Callback() { Reset(); }

  explicit operator bool() const noexcept { return ops_ != nullptr; }
  friend bool operator==(const Callback& c, std::nullptr_t) noexcept { return !c; }

  // Calling an empty callback throws std::bad_function_call, as std::function does.
  R operator()(Args... args) const {
    if (!ops_) throw std::bad_function_call();
    return ops_->call(buf_, std::forward<Args>(args)...);
  }

 private:
  struct Ops {
    R (*call)(void* self, Args&&... args);
    void (*copy)(void* to, const void* from);
    void (*move)(void* to, void* from) noexcept;  // and destroys `from`
    void (*destroy)(void* self) noexcept;
  };
  template <typename D>
  static constexpr Ops kOps{
      [](void* self, Args&&... args) -> R {
        return std::invoke(*static_cast<D*>(self), std::forward<Args>(args)...);
      },
      [](void* to, const void* from) { ::new (to) D(*static_cast<const D*>(from)); },
      [](void* to, void* from) noexcept {
        ::new (to) D(std::move(*static_cast<D*>(from)));
        static_cast<D*>(from)->~D();
      },
      [](void* self) noexcept { static_cast<D*>(self)->~D(); }};

  void Reset() noexcept {
    if (ops_) std::exchange(ops_, nullptr)->destroy(buf_);
  }

  alignas(std::max_align_t) mutable unsigned char buf_[Room];
  const Ops* ops_ = nullptr;
};

}  // namespace engine
