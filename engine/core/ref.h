#pragma once
// Liveness handles. Every scene object and component owns a Lifeline; a Ref<T> holds the pointer
// and shares the lifeline, so testing a Ref is one load and one compare, and a Ref to something
// destroyed simply tests false. Caches of Refs never need clearing.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/core/fixed_pool.h"

namespace engine {

struct Lifeline {
  TS_FIXED_POOL_NEW(Lifeline)
  bool alive = true;
  uint32_t holders = 1;  // the owner plus every Ref that shares it
  void Retain() { ++holders; }
  void Release() {
    if (--holders == 0) delete this;
  }
};

// Base of everything a Ref can point at.
class LiveObject {
 public:
  LiveObject() : lifeline_(new Lifeline) {}
  LiveObject(const LiveObject&) = delete;
  LiveObject& operator=(const LiveObject&) = delete;
  virtual ~LiveObject() {
    lifeline_->alive = false;
    lifeline_->Release();
  }
  bool Alive() const { return lifeline_->alive; }
  Lifeline* GetLifeline() const { return lifeline_; }

 protected:
  // Marks the object dead while its memory still stands (destruction in progress).
  void MarkDead() { lifeline_->alive = false; }

 private:
  Lifeline* lifeline_;
};

// A share of an owner's lifeline without a typed pointer: what a callback registered for an
// owner keeps, so the callback can tell that its owner is gone. Empty means "no owner" (the
// callback lives as long as whatever holds it).
class LifelineHold {
 public:
  LifelineHold() = default;
  explicit LifelineHold(const LiveObject* owner)
      : LifelineHold(owner ? owner->GetLifeline() : nullptr) {}
  explicit LifelineHold(Lifeline* life) : life_(life) {
    if (life_) life_->Retain();
  }
  LifelineHold(const LifelineHold& o) : LifelineHold(o.life_) {}
  LifelineHold(LifelineHold&& o) noexcept : life_(o.life_) { o.life_ = nullptr; }
  LifelineHold& operator=(LifelineHold o) noexcept {
    std::swap(life_, o.life_);
    return *this;
  }
  ~LifelineHold() {
    if (life_) life_->Release();
  }
  // Taken from an owner at all.
  bool Bound() const { return life_ != nullptr; }
  // Taken from an owner that has been destroyed since.
  bool Dead() const { return life_ && !life_->alive; }
  Lifeline* Get() const { return life_; }

 private:
  Lifeline* life_ = nullptr;
};

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), life_(p ? p->GetLifeline() : nullptr) {
    if (life_) life_->Retain();
  }
  Ref(T& p) : Ref(&p) {}
  Ref(const Ref& o) : ptr_(o.ptr_), life_(o.life_) {
    if (life_) life_->Retain();
  }
  Ref(Ref&& o) noexcept : ptr_(o.ptr_), life_(o.life_) {
    o.ptr_ = nullptr;
    o.life_ = nullptr;
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.Raw())) {
    if (!o) Reset();
  }
  ~Ref() {
    if (life_) life_->Release();
  }
  Ref& operator=(Ref o) noexcept {
    std::swap(ptr_, o.ptr_);
    std::swap(life_, o.life_);
    return *this;
  }

  explicit operator bool() const { return life_ && life_->alive; }
  // The pointer when alive, else null.
  T* Get() const { return *this ? ptr_ : nullptr; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  // The stored pointer whatever its liveness; only for identity comparisons.
  T* Raw() const { return ptr_; }
  void Reset() { *this = Ref(); }

  template <typename U>
  Ref<U> As() const {
    return Ref<U>(dynamic_cast<U*>(Get()));
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return !a; }

 private:
  T* ptr_ = nullptr;
  Lifeline* life_ = nullptr;
};

// True when the reference is empty or what it names has been destroyed.
template <typename T>
bool IsAbsent(const Ref<T>& r) {
  return !r;
}

}  // namespace engine
