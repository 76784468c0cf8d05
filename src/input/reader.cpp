#include "input/reader.h"

namespace wpg {

namespace {
constexpr int64_t kMaxFileOffset = 0xFFFFFFFFll;
}

void Reader::reset(ReaderState& state) {
  state.blockEnd = 0;
  state.validCount = kWindowSize;
  state.remaining = 0;
  state.next = 0;
}

// Loads the 4096-byte block at `blockStart` into the window and returns how many bytes the host
// delivered. Every load is preceded by a seek of the host's file, so the host may use the file
// between the filter's calls.
int32_t Reader::load(int64_t blockStart) {
  s_.validCount = kWindowSize;
  file_->seek(file_, 0, static_cast<uint32_t>(blockStart));
  s_.blockEnd = blockStart + kWindowSize;
  uint32_t delivered = 0;
  file_->read(file_, s_.window, static_cast<uint32_t>(kWindowSize), &delivered);
  // Only the low 16 bits of the count are significant; more than was asked for is not believed.
  int32_t count = static_cast<int32_t>(delivered & 0xFFFFu);
  if (count > kWindowSize) count = kWindowSize;
  s_.validCount = count;
  return count;
}

uint8_t Reader::refill() {
  --s_.remaining;
  // A short load held the last of the data: nothing more to ask the host for.
  if (s_.validCount < kWindowSize) return kEndByte;
  if (load(s_.blockEnd) <= 0) return kEndByte;
  s_.remaining = s_.validCount - 1;
  s_.next = 1;
  return s_.window[0];
}

// Leaves the reader past the end of the data at `target`: an empty window, so reads yield 255
// and the position counts on from the target, and the next seek loads afresh.
void Reader::standAt(int64_t target) {
  s_.validCount = 0;
  s_.blockEnd = target + kWindowSize;
  s_.remaining = 0;
  s_.next = 0;
}

// Loads the block that holds `at` into a buffer of its own and puts the host's file back where the
// next load of the window reads.
bool Reader::probe(int64_t at) {
  if (at < 0) return true;
  if (at > kMaxFileOffset) return false;
  uint8_t block[kWindowSize];
  const int64_t blockStart = at / kWindowSize * kWindowSize;
  file_->seek(file_, 0, static_cast<uint32_t>(blockStart));
  uint32_t delivered = 0;
  file_->read(file_, block, static_cast<uint32_t>(kWindowSize), &delivered);
  file_->seek(file_, 0, static_cast<uint32_t>(s_.blockEnd));
  int64_t count = delivered & 0xFFFFu;
  if (count > kWindowSize) count = kWindowSize;
  return at < blockStart + count;
}

void Reader::seek(uint32_t offset, uint16_t mode) {
  if (mode == 1) {
    seekTo(position() + static_cast<int32_t>(offset));
  } else {
    seekTo(static_cast<int64_t>(offset));
  }
}

void Reader::seekTo(int64_t target) {
  const int64_t windowStart = s_.blockEnd - kWindowSize;
  if (target >= windowStart && target < windowStart + s_.validCount) {
    const int64_t index = target - windowStart;
    s_.remaining = s_.validCount - index;
    s_.next = static_cast<uint32_t>(index);
    file_->seek(file_, 0, static_cast<uint32_t>(s_.blockEnd));
    return;
  }
  // The host addresses its file with 32-bit offsets: nothing lies below 0 or beyond 4 GiB, and a
  // truncated offset would bring earlier bytes back and let a record walk go round for ever.
  if (target < 0 || target > kMaxFileOffset) {
    standAt(target);
    return;
  }
  const int64_t blockStart = target / kWindowSize * kWindowSize;
  if (load(blockStart) <= 0) {
    standAt(target);
    return;
  }
  const int64_t index = target - blockStart;
  s_.remaining = s_.validCount - index;
  // A target past the delivered bytes leaves `remaining` at or below 0: reads yield 255 and the
  // position reports the target.
  s_.next = static_cast<uint32_t>(index < s_.validCount ? index : s_.validCount);
}

}  // namespace wpg
