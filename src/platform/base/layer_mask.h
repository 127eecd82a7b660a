// A 32-bit set of physics layers. In scene files: an integer, or a list of layer names.
#pragma once

#include <cstdint>

namespace bw {

struct LayerMask {
  uint32_t value = 0;
  constexpr LayerMask() = default;
  constexpr explicit LayerMask(uint32_t v) : value(v) {}
  static constexpr LayerMask All() { return LayerMask(0xFFFFFFFFu); }
  static constexpr LayerMask Of(int layer) { return LayerMask(1u << layer); }
  constexpr bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value & (1u << layer)) != 0; }
  constexpr bool operator==(const LayerMask& o) const { return value == o.value; }
  constexpr LayerMask operator|(LayerMask o) const { return LayerMask(value | o.value); }
  constexpr LayerMask operator&(LayerMask o) const { return LayerMask(value & o.value); }
  constexpr LayerMask operator~() const { return LayerMask(~value); }
};

}  // namespace bw
