#include "engine/core/frame_stats.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Bin b holds the frames from kLow x kStep^b up to kLow x kStep^(b+1) milliseconds.
constexpr double kLow = 0.001;
constexpr double kStep = 1.012;
const double kLogStep = std::log(kStep);
}  // namespace

int FrameStats::Bin(double ms) {
  if (!(ms > kLow)) return 0;
  const double b = std::log(ms / kLow) / kLogStep;
  return static_cast<int>(std::min<double>(b, kBins - 1));
}

double FrameStats::BinMs(int bin) {
  return kLow * std::pow(kStep, bin + 0.5);
}

void FrameStats::Record(uint64_t frame, double ms) {
  if (placing_) {
    placing_ = false;
    placement_ms_ = ms;
    placement_frame_ = static_cast<int64_t>(frame);
    return;
  }
  ++bins_[static_cast<size_t>(Bin(ms))];
  ++count_;
  if (worst_frame_ < 0 || ms > worst_ms_) {
    worst_ms_ = ms;
    worst_frame_ = static_cast<int64_t>(frame);
  }
}

double FrameStats::Percentile(double q) const {
  if (count_ == 0) return 0.0;
  // The frame at rank ceil(q x n) (1-based), as the nearest-rank percentile takes it.
  const uint64_t rank =
      std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(q * static_cast<double>(count_))));
  uint64_t seen = 0;
  for (int b = 0; b < kBins; ++b) {
    seen += bins_[static_cast<size_t>(b)];
    if (seen >= rank) return std::min(BinMs(b), worst_ms_);
  }
  return worst_ms_;
}

}  // namespace engine
