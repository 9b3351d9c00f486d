#pragma once
// Runs a callback every frame until a condition holds, then a completion once, without a
// component of the caller's own. One UpdateDriver on the global host walks the class-wide list.
#include <functional>
#include <memory>
#include <vector>

#include "kit/qo_event.h"
#include "kit/qo_global.h"

class UpdateDriver : public GlobalBase {
 public:
  using isCompleteEvent = std::function<bool()>;

  struct driver {
    std::function<void()> OnUpdate;
    QoEvent::NoneEvent OnComplete;
    isCompleteEvent BreakCondition;
    bool isOver = false;
    driver(std::function<void()> _OnUpdate, isCompleteEvent _BreakCondition,
           std::function<void()> _OnComplete);
    driver(const driver&) = delete;
    driver& operator=(const driver&) = delete;
  };

  // Registers a pending job; the host gets its UpdateDriver on first use.
  static void Driver(std::function<void()> _OnUpdate, isCompleteEvent _BreakCondition,
                     std::function<void()> _OnComplete = {});

  static inline std::vector<std::unique_ptr<driver>> drivers;

 protected:
  void Frame() override;  // the per-frame pass
};
