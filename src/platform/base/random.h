// One seeded generator per run (--seed), so headless runs repeat bit for bit.
#pragma once

#include <cstdint>

namespace bw {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);
  uint64_t NextU64();
  // [0, 1)
  float Value() { return static_cast<float>(NextU64() >> 40) / static_cast<float>(1u << 24); }
  // Inclusive floats, exclusive ints (the usual game-engine convention).
  float Range(float lo, float hi) { return lo + (hi - lo) * Value(); }
  int Range(int lo, int hi) {
    if (hi <= lo) return lo;
    return lo + static_cast<int>(NextU64() % static_cast<uint64_t>(hi - lo));
  }

  // The generator shared by game code.
  static Random& Global();

 private:
  uint64_t m_S[2];
};

}  // namespace bw
