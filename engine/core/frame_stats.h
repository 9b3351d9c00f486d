#pragma once
// How long the frames of a run took: the median, the 99th percentile and the worst frame of
// play, and the last frame that placed content (a level) on its own. Kept in a fixed histogram
// (about 1 % wide bins from a microsecond to a minute), so a run of any length costs the same
// few kilobytes and recording a frame never allocates.
#include <array>
#include <cstdint>

namespace engine {

class FrameStats {
 public:
  // The frame `frame` (counted from 0) took `ms` milliseconds.
  void Record(uint64_t frame, double ms);
  // The frame being run places content: it is reported as the placement, not as play.
  void MarkPlacement() { placing_ = true; }
  bool Placing() const { return placing_; }  // the frame being run was marked

  uint64_t PlayFrames() const { return count_; }
  // Of the frames of play (0 when there were none). Median and percentile are read from the
  // histogram: within half a bin (0.6 %) of the exact figure.
  double MedianMs() const { return Percentile(0.5); }
  double P99Ms() const { return Percentile(0.99); }
  double Percentile(double q) const;
  double WorstMs() const { return worst_ms_; }
  int64_t WorstFrame() const { return worst_frame_; }  // -1 when none
  // The last placement frame: its time and its number (-1 when none).
  double PlacementMs() const { return placement_ms_; }
  int64_t PlacementFrame() const { return placement_frame_; }

  static constexpr int kBins = 1536;

 private:
  static int Bin(double ms);
  static double BinMs(int bin);

  std::array<uint32_t, kBins> bins_{};
  uint64_t count_ = 0;
  double worst_ms_ = 0.0;
  int64_t worst_frame_ = -1;
  double placement_ms_ = 0.0;
  int64_t placement_frame_ = -1;
  bool placing_ = false;
};

}  // namespace engine
