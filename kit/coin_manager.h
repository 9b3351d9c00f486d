#pragma once
// A small example channel: coin pickups raised as an int event.
#include "engine/core/component.h"
#include "kit/qo_event.h"

class CoinManager : public engine::Component {
 public:
  int CoinNum = 0;
  static inline QoEvent::IntEvent E_Collecting;
  void OnCoinCollecting(int _Number) {
    if (!E_Collecting.Empty()) E_Collecting.Raise(_Number);
  }
};
