#include "input/reader.h"

#include <algorithm>

namespace wpg {

namespace {
constexpr int64_t kMaxFileOffset = 0xFFFFFFFFll;
}

void Reader::reset(ReaderState& state) {
  state.blockEnd = 0;
  state.validCount = kWindowSize;
  state.remaining = 0;
  state.next = 0;
  state.reach = 0;
  state.dataEnd = -1;
}

bool Reader::enterContainer() {
  if (!openContainer(file_, s_.container)) {
    s_.container = ContainerMap{};
    reset(s_);
    return false;
  }
  reset(s_);
  // The stream's length is known: where the file holds all of it, no probe need ask.
  if (s_.container.whole != 0) s_.reach = s_.dataEnd = s_.container.size;
  return true;
}

// Seeks the host's file to `blockStart`, reads the block there into `into` and returns how many
// bytes the host delivered. The block of a compound file's stream is gathered from its sectors.
int32_t Reader::readBlock(int64_t blockStart, uint8_t* into) {
  if (s_.container.kind != kPlainFile) return readContainerBlock(file_, s_.container, blockStart, into);
  file_->seek(file_, 0, static_cast<uint32_t>(blockStart));
  uint32_t delivered = 0;
  file_->read(file_, into, static_cast<uint32_t>(kWindowSize), &delivered);
  // Only the low 16 bits of the count are significant; more than was asked for is not believed.
  int32_t count = static_cast<int32_t>(delivered & 0xFFFFu);
  if (count > kWindowSize) count = kWindowSize;
  return count;
}

// Notes what a block of `count` bytes at `blockStart` shows of the data's extent: a whole block
// that the data reaches past it, a short one (with bytes) that it ends there. A file that has
// changed since is believed as it is now.
void Reader::learn(int64_t blockStart, int32_t count) {
  if (count == kWindowSize) {
    if (blockStart + kWindowSize > s_.reach) s_.reach = blockStart + kWindowSize;
    if (s_.dataEnd >= 0 && s_.dataEnd < s_.reach) s_.dataEnd = -1;
  } else if (count > 0) {
    s_.dataEnd = blockStart + count;
    if (s_.reach > s_.dataEnd) s_.reach = s_.dataEnd;
  }
}

// Loads the 4096-byte block at `blockStart` into the window and returns how many bytes the host
// delivered. Every load is preceded by a seek of the host's file, so the host may use the file
// between the filter's calls.
int32_t Reader::load(int64_t blockStart) {
  s_.validCount = kWindowSize;
  s_.blockEnd = blockStart + kWindowSize;
  const int32_t count = readBlock(blockStart, s_.window);
  s_.validCount = count;
  learn(blockStart, count);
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

// Whether the byte at `at` is in the file, asked of the host in a buffer of the probe's own; the
// host's file is put back where the next load of the window reads. It looks as far again past
// what the data is known to reach first, so a file read from its start to its end is probed a
// number of times that grows with the logarithm of its size, not with its length.
bool Reader::probe(int64_t at) {
  if (at < s_.reach) return true;
  if (at > kMaxFileOffset) return false;
  uint8_t block[kWindowSize];
  const int64_t ahead = std::min(std::max(at, 2 * s_.reach), kMaxFileOffset);
  if (ahead > at) {
    const int64_t aheadStart = ahead / kWindowSize * kWindowSize;
    learn(aheadStart, readBlock(aheadStart, block));
  }
  if (at >= s_.reach && s_.dataEnd < 0) {
    const int64_t blockStart = at / kWindowSize * kWindowSize;
    const int32_t count = readBlock(blockStart, block);
    learn(blockStart, count);
    // A block that holds nothing says only that the data ends before it.
    if (count == 0) {
      file_->seek(file_, 0, static_cast<uint32_t>(s_.blockEnd));
      return false;
    }
  }
  file_->seek(file_, 0, static_cast<uint32_t>(s_.blockEnd));
  return at < s_.reach || (s_.dataEnd >= 0 && at < s_.dataEnd);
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
