// What receives the decoded output, for the filter's So routines and the reference kernels alike:
// every payload is touched through the same opaque calls, so both pay the same for delivery.
#pragma once

#include <cstdint>

namespace wpgbench {

struct Sink {
  uint64_t touched = 0;   // sum of the bytes touched, so no call can be optimised away
  uint64_t rows = 0;      // scan lines received
  uint64_t items = 0;     // drawn items received
  uint64_t points = 0;    // points received
  uint64_t records = 0;   // record bodies received whole (the reference kernel for drawings)
  uint32_t rowBytes = 0;  // length of a scan line
  bool ended = false;     // the filter reported the end of the picture
  // Checking mode: every scan line and every point batch goes into the hash as well.
  bool check = false;
  uint64_t hash = 14695981039346656037ull;
};

// One payload delivered: reads its first and last byte. Opaque to the caller.
void touch(Sink& sink, const void* payload, uint32_t size);
// One scan line of sink.rowBytes bytes.
void scanLine(Sink& sink, const uint8_t* row);
// One batch of `count` points, 4 bytes each.
void pointBatch(Sink& sink, const void* batch, uint32_t count);
// One whole record body of `length` bytes: counted and touched.
[[gnu::noinline]] void record(Sink& sink, const uint8_t* body, uint32_t length);

}  // namespace wpgbench
