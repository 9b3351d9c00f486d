#pragma once
// Random numbers for game code: deterministic for a given seed (--seed).
#include <cstdint>
#include <random>

namespace engine {

class Random {
 public:
  explicit Random(uint64_t seed = 1) : gen_(seed) {}
  void Seed(uint64_t seed) { gen_.seed(seed); }
  // Uniform in [0, 1].
  float Value() { return static_cast<float>(gen_() >> 40) / static_cast<float>((1u << 24) - 1); }
  // Uniform in [lo, hi].
  float Range(float lo, float hi) { return lo + (hi - lo) * Value(); }
  // Integer in [lo, hi).
  int Range(int lo, int hi) {
    if (hi <= lo) return lo;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
    return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(gen_() % span));
  }

 private:
  std::mt19937_64 gen_;
};

}  // namespace engine
