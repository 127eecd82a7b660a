/*
 * Expands one 64-bit seed into two state words and steps the generator from them, so equal seeds
 * repeat the same sequence.
 */
#include "platform/base/random.h"

namespace bw {

static uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void Random::Seed(uint64_t seed) {
  m_S[0] = SplitMix(seed);
  m_S[1] = SplitMix(seed);
}

uint64_t Random::NextU64() {
  // xorshift128+
  uint64_t s1 = m_S[0];
  const uint64_t s0 = m_S[1];
  m_S[0] = s0;
  s1 ^= s1 << 23;
  m_S[1] = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
  return m_S[1] + s0;
}

Random& Random::Global() {
  // Starts from seed 1 until Seed is called.
  static Random r(1);
  return r;
}

}  // namespace bw
