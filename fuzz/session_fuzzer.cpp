// libFuzzer entry: one host session per input.
#include <cstddef>
#include <cstdint>

#include "host_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wpgfuzz::runSession(data, size);
  return 0;
}
