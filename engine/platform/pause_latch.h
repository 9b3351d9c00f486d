#pragma once
// What a window knows about pauses, for the frame loop: the app went to the background (or the
// tab was hidden, or the window minimised) and came back. A phone may stop the process right
// after the background event and wake it long after, so the whole pause can fall between two
// frames; the latch still reports it, once, and that first frame back gets no game time instead
// of the time spent away.
#include <utility>

namespace engine {

class PauseLatch {
 public:
  // An event said a pause began (it may have ended again before the next frame).
  void Began() { paused_since_frame_ = true; }
  // At the end of each pump of the window's events, with whether the app is paused now.
  void Pumped(bool paused_now) {
    if (paused_now) {
      paused_since_frame_ = true;
    } else if (paused_since_frame_) {
      paused_since_frame_ = false;
      resumed_ = true;
    }
  }
  // True once, for the first frame after a pause ended.
  bool TakeResumed() { return std::exchange(resumed_, false); }

 private:
  bool paused_since_frame_ = false;
  bool resumed_ = false;
};

}  // namespace engine
