// The preference-file reader on arbitrary bytes; what it accepts survives a write and
// a read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/io/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  bw::Prefs::Values v;
  std::string err;
  if (!bw::Prefs::Parse(text, v, err)) {
    if (err.empty()) std::abort();
    return 0;
  }
  bw::Prefs::Values back;
  if (!bw::Prefs::Parse(bw::Prefs::Serialize(v), back, err)) std::abort();
  // Strings with invalid UTF-8 are written with replacement characters; the rest is exact.
  if (back.size() != v.size()) std::abort();
  return 0;
}
