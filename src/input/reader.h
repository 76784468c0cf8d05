// Buffered, position-aware reading of the host's file through a 4096-byte window.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "input/container.h"
#include "wpgfilter/wpgfilter.h"

namespace wpg {

inline constexpr int32_t kWindowSize = 4096;
// Storage past the window that loads never fill: fixed-size copies out of the window's last bytes
// may read into it, and drop what they read there.
inline constexpr int32_t kWindowSlack = 128;
inline constexpr uint8_t kEndByte = 255;  // what every read past the end of the data yields

// The reader's fields live in the stream state. The window covers the file bytes from
// blockEnd - 4096 onwards, validCount of them; `remaining` of those are still unread, and `next`
// indexes the next one. Past the end of the data `remaining` goes negative, one per read, so the
// position keeps counting: position = blockEnd - 4096 + validCount - remaining. 64-bit counters
// never wrap, whatever the number of reads.
struct ReaderState {
  int64_t blockEnd;
  int64_t remaining;
  int32_t validCount;
  uint32_t next;
  // What the loads and probes have shown of the data's extent: every byte before `reach` is in
  // the file, and when `dataEnd` is not negative the file ends there.
  int64_t reach;
  int64_t dataEnd;
  uint8_t window[kWindowSize + kWindowSlack];
  // For a compound file, where the stream read as the file lies in it; a plain file is read as it
  // is. After the window, so that the decoders' window keeps its place.
  ContainerMap container;
};
static_assert(std::is_trivially_copyable_v<ReaderState>);

class Reader {
 public:
  // `fast`: whether the decoders take their fast paths, bytes taken from the window in bulk
  // (`available` vouches for none without them) and output written in whole pieces. Tests turn
  // them off to run the plain byte-at-a-time paths and compare what the host receives.
  Reader(VwHostFile* file, ReaderState& state, bool fast = true) : file_(file), s_(state), fast_(fast) {}

  // Puts the reader at position 0 with nothing loaded; the first read loads the block at 0.
  static void reset(ReaderState& state);
  // Reads the WPG stream of the compound file that the host's file is from now on, from its
  // position 0; false (and the file read as it is) when the stream cannot be reached.
  bool enterContainer();
  bool inContainer() const { return s_.container.kind != kPlainFile; }

  uint8_t byte() {
    if (s_.remaining > 0) {
      --s_.remaining;
      return s_.window[s_.next++];
    }
    return refill();
  }
  void skip() { (void)byte(); }
  uint16_t word() {
    const uint16_t lo = byte();
    return static_cast<uint16_t>(lo | (byte() << 8));
  }
  uint32_t dword() {
    const uint32_t lo = word();
    return lo | (static_cast<uint32_t>(word()) << 16);
  }

  // Whether a read has gone past the end of the data (or a seek has left the reader beyond it):
  // what was read since came from nowhere.
  bool pastEnd() const { return s_.remaining < 0; }
  // Whether the data reaches `end`: every byte before it is in the file. Answers from what the
  // loads have shown when it can, else asks the host for blocks past the window into a buffer of
  // its own; the window and the reader's place stay as they are.
  bool holds(int64_t end) {
    if (end <= s_.reach) return true;
    if (s_.dataEnd >= 0) return end <= s_.dataEnd;
    return probe(end - 1);
  }
  // Whether the data ends exactly at `at`.
  bool endsAt(int64_t at) { return holds(at) && !holds(at + 1); }

  // The stream position; past the end of the data it goes on counting reads.
  int64_t position() const { return s_.blockEnd - kWindowSize + s_.validCount - s_.remaining; }
  uint32_t tell() const { return static_cast<uint32_t>(position()); }

  // Mode 1 moves by `offset` taken as signed from the current position; any other mode moves to
  // `offset` as an absolute position.
  void seek(uint32_t offset, uint16_t mode);
  void seekTo(int64_t target);
  void skipForward(uint32_t count) { seekTo(position() + count); }

  // Bytes that can be taken straight from the window without a load: at most `wanted`.
  uint32_t available(uint32_t wanted) const {
    if (s_.remaining <= 0 || !fast_) return 0;
    return s_.remaining < wanted ? static_cast<uint32_t>(s_.remaining) : wanted;
  }
  // The next `count` window bytes, which `available` has vouched for; the reader moves past them.
  const uint8_t* take(uint32_t count) {
    const uint8_t* p = s_.window + s_.next;
    s_.next += count;
    s_.remaining -= count;
    return p;
  }
  // Puts the reader at `p`, inside the unread bytes of the window that end at `end` (take(0) plus
  // available): for a loop that walks the window with a pointer of its own. Only stores, so the
  // loop's place need not come back from memory after each call it makes.
  void standIn(const uint8_t* p, const uint8_t* end) {
    s_.next = static_cast<uint32_t>(p - s_.window);
    s_.remaining = end - p;
  }
  // The end of the window's storage: bytes up to here may be read, loaded or not.
  const uint8_t* storageEnd() const { return s_.window + kWindowSize + kWindowSlack; }
  bool fastPaths() const { return fast_; }

  // Reads `count` bytes into `out`: at once when the window holds them all, else byte by byte,
  // so the host's file is asked for the next block exactly where single reads would ask for it.
  void read(void* out, uint32_t count) {
    auto* bytes = static_cast<uint8_t*>(out);
    if (available(count) == count) {
      std::memcpy(bytes, take(count), count);
      return;
    }
    for (uint32_t i = 0; i < count; ++i) bytes[i] = byte();
  }

 private:
  uint8_t refill();
  bool probe(int64_t at);
  int32_t readBlock(int64_t blockStart, uint8_t* into);
  void learn(int64_t blockStart, int32_t count);
  int32_t load(int64_t blockStart);
  void standAt(int64_t target);

  VwHostFile* file_;
  ReaderState& s_;
  bool fast_;
};

// A cursor over the window's unread bytes for a decoding loop. It keeps its place in locals, which
// stores into an output buffer cannot force back to memory, so a read is a compare and a fetch.
// Reading through it is reading through the reader: its single reads load the next block where
// the reader would, and it hands what it has read back to the reader with `sync`, which must come
// before the reader is used directly again.
class WindowCursor {
 public:
  explicit WindowCursor(Reader& reader) : reader_(reader) { reload(); }

  uint8_t byte() { return next_ != end_ ? *next_++ : slowByte(); }
  // As Reader::available and Reader::take, over the cursor's place.
  uint32_t available(uint32_t wanted) const {
    const auto left = static_cast<uint32_t>(end_ - next_);
    return left < wanted ? left : wanted;
  }
  const uint8_t* take(uint32_t count) {
    const uint8_t* p = next_;
    next_ += count;
    return p;
  }
  // How many bytes from `p` (a pointer `take` gave) lie inside the window's storage.
  uint32_t storageFrom(const uint8_t* p) const { return static_cast<uint32_t>(reader_.storageEnd() - p); }

  void sync() {
    reader_.take(static_cast<uint32_t>(next_ - start_));
    start_ = next_;
  }

 private:
  uint8_t slowByte() {
    sync();
    const uint8_t b = reader_.byte();
    reload();
    return b;
  }
  void reload() {
    const uint32_t count = reader_.available(kWindowSize);
    start_ = next_ = reader_.take(0);
    end_ = next_ + count;
  }

  Reader& reader_;
  const uint8_t* start_ = nullptr;  // the reader's place at the last sync
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
};

}  // namespace wpg
