/*
 * Rows, points and records each bump a count and have just the two end bytes of their payload
 * read; with check set, rows and points are also hashed in full.
 */
#include "sink.h"

namespace wpgbench {

namespace {

void mix(Sink& sink, const uint8_t* bytes, uint32_t size) {
  uint64_t h = sink.hash;
  // Carrying on from sink.hash makes the result depend on the order of the bytes, not on how they
  // were batched.
  for (uint32_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  sink.hash = h;
}

}  // namespace

void touch(Sink& sink, const void* payload, uint32_t size) {
  if (payload == nullptr || size == 0) return;
  const auto* bytes = static_cast<const uint8_t*>(payload);
  sink.touched += bytes[0] + bytes[size - 1];
}

void scanLine(Sink& sink, const uint8_t* row) {
  ++sink.rows;
  touch(sink, row, sink.rowBytes);
  if (sink.check) mix(sink, row, sink.rowBytes);
}

void pointBatch(Sink& sink, const void* batch, uint32_t count) {
  sink.points += count;
  touch(sink, batch, count * 4);
  if (sink.check) mix(sink, static_cast<const uint8_t*>(batch), count * 4);
}

void record(Sink& sink, const uint8_t* body, uint32_t length) {
  ++sink.records;
  touch(sink, body, length);
}

}  // namespace wpgbench
