#pragma once
// Runs a callback every frame until a condition holds, then a completion once, without a
// component of the caller's own. One UpdateDriver on the global host walks the class-wide list.
// A job given an owner dies silently with it: once the owner is destroyed (even earlier in the
// same pass) none of its callbacks runs again and the job leaves the list.
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/callback.h"
#include "engine/platform/block_pool.h"
#include "kit/qo_event.h"
#include "kit/qo_global.h"

class UpdateDriver : public GlobalBase {
 public:
  using isCompleteEvent = engine::Callback<bool()>;

  struct driver {
    engine::Callback<void()> OnUpdate;
    QoEvent::NoneEvent OnComplete;
    isCompleteEvent BreakCondition;
    bool isOver = false;
    engine::LifelineHold owner;  // empty: the job lives until its condition holds
    driver(engine::Callback<void()> _OnUpdate, isCompleteEvent _BreakCondition,
           engine::Callback<void()> _OnComplete);
    driver(const driver&) = delete;
    driver& operator=(const driver&) = delete;
    TS_POOLED_NEW
  };

  // Registers a pending job; the host gets its UpdateDriver on first use (a level's placement
  // makes it beforehand, so a job added in play takes nothing from the heap).
  static void Driver(engine::Callback<void()> _OnUpdate, isCompleteEvent _BreakCondition,
                     engine::Callback<void()> _OnComplete = {});
  // The same job owned by `owner` (the component whose members the callbacks use).
  template <typename Owner>
  requires std::is_base_of_v<engine::LiveObject, Owner>
  static void Driver(const Owner& owner, engine::Callback<void()> _OnUpdate,
                     isCompleteEvent _BreakCondition, engine::Callback<void()> _OnComplete = {}) {
    Driver(std::move(_OnUpdate), std::move(_BreakCondition), std::move(_OnComplete));
    drivers.back()->owner = engine::LifelineHold(&owner);
  }

  static inline std::vector<std::unique_ptr<driver>> drivers;
  static constexpr size_t kJobRoom = 16;  // jobs a run may have at once without growing the list

 protected:
  void Created() override;  // keeps room for the jobs a run adds
  void Frame() override;    // the per-frame pass
};
