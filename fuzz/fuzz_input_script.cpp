// The input-script reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  bw::InputScript s;
  std::vector<std::string> errors;
  bool ok = s.Parse(text, "fuzz.json", errors);
  // A script is either accepted or comes with a reason.
  if (!ok && errors.empty()) std::abort();
  int last = -1;
  for (auto& a : s.actions()) {
    if (a.frame < last) std::abort();  // sorted by frame
    last = a.frame;
  }
  return 0;
}
