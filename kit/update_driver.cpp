/*
 * Runs jobs from one class-wide list: Driver appends a job, and the pass of each frame tests its
 * condition, then calls either its completion or its update. A finished job is only marked; the
 * next pass erases it.
 */
#include "kit/update_driver.h"

#include "engine/core/fields.h"

UpdateDriver::driver::driver(engine::Callback<void()> _OnUpdate, isCompleteEvent _BreakCondition,
                             engine::Callback<void()> _OnComplete)
    : OnUpdate(std::move(_OnUpdate)), BreakCondition(std::move(_BreakCondition)) {
  if (_OnComplete)
    OnComplete.Add(QoEvent::NoneEvent::ListenerType::Keyed(this, 0, std::move(_OnComplete)));
  // Captures this, so a job must keep its address: it cannot be copied, and the list holds it by
  // pointer.
  OnComplete.Add(QoEvent::NoneEvent::ListenerType::Keyed(this, 1, [this] { isOver = true; }));
}

void UpdateDriver::Driver(engine::Callback<void()> _OnUpdate, isCompleteEvent _BreakCondition,
                          engine::Callback<void()> _OnComplete) {
  QoGlobal::Instance()->AddGlobal<UpdateDriver>();
  // The overload with an owner sets it on drivers.back() right after this call, so the new job
  // must be the last entry.
  drivers.push_back(std::make_unique<driver>(std::move(_OnUpdate), std::move(_BreakCondition),
                                             std::move(_OnComplete)));
}

void UpdateDriver::Created() {
  GlobalBase::Created();
  drivers.reserve(kJobRoom);
}

void UpdateDriver::Frame() {
  // The length is read afresh each step: drivers added by a callback run in this same pass.
  for (size_t i = 0; i < drivers.size();) {
    driver* d = drivers[i].get();
    if (d->isOver || d->owner.Dead()) {
      // Erasing moves the next job into slot i, so i stays put.
      drivers.erase(drivers.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const bool done = d->BreakCondition();
    if (d->owner.Dead()) continue;  // the condition destroyed the owner: removed at its next turn
    if (done)
      d->OnComplete.Raise();
    else if (d->OnUpdate)
      d->OnUpdate();
    ++i;
  }
}

TS_REGISTER_COMPONENT(UpdateDriver) {}
