// A whole host session driven by one fuzz input, with the checks a host relies on.
//
// An input is laid out from its end:
//
//   [file bytes][script: n bytes][n: 1 byte][options: 1 byte]
//
// The options byte chooses the file id and the shape of the session; the script bytes are taken
// one by one, first by the options that need a value, then one per SoBreak: each says what the
// host answers and what it does once VwStreamRead has returned after that break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wpgfuzz {

inline constexpr uint8_t kOptionSubscribe = 0x02;  // with id bits 01 clear: file id 1507, subscribed

enum Option : uint8_t {
  kOptionIdMask = 0x03,          // 0 and 2: 1507; 1: 5001; 3: a 16-bit id from the script. 2 also
                                 // subscribes to bitmaps inside drawings (the extension routine)
                                 // for its streams of id 1507; 1 and 3 register it and answer its
                                 // query with 0; 0 leaves it unregistered
  kOptionNoBreakRoutine = 0x04,  // SoBreak stays unregistered (the do-nothing routine)
  kOptionSecondOpen = 0x08,      // open the file again in the same ProcBlock after the session
  kOptionNoClose = 0x10,         // open again without closing the stream first
  kOptionOtherId = 0x20,         // the second open uses the other of 1507 and 5001
  kOptionFailAllocation = 0x40,  // the allocation numbered by a script byte fails
  kOptionHighCountBits = 0x80,   // the file object stores read counts with bits set above 16
};

// A script byte: bits 0-1 the answer, bits 2-4 the action, bits 5-6 the save slot.
enum Answer : uint8_t {
  kAnswerGo = 0,       // 0
  kAnswerStop = 1,     // 1
  kAnswerHighGo = 2,   // 0x10000: only the low 16 bits count, so this goes on
  kAnswerMinusOne = 3  // -1: stop
};
enum Action : uint8_t {
  kActionReadOn = 0,          // call VwStreamRead again
  kActionSave = 1,            // VwStreamTell and VwGetData into the slot, then read on
  kActionRestore = 2,         // VwSetData and VwStreamSeek from the slot, then read on
  kActionForgedRestore = 3,   // restore 20 bytes taken from the script, then read on
  kActionUserWords = 4,       // new user words, then read on
  kActionReopen = 5,          // close (unless kOptionNoClose) and open again, then read
  kActionEnd = 6,             // the host has seen enough: the session ends
  kActionSaveRestore = 7,     // save into the slot and restore it at once, then read on
};
constexpr uint8_t scriptByte(Answer answer, Action action = kActionReadOn, unsigned slot = 0) {
  return static_cast<uint8_t>(answer | (action << 2) | ((slot & 3u) << 5));
}

// Wraps a file and a script into one input.
std::vector<uint8_t> makeInput(const std::vector<uint8_t>& file, uint8_t options,
                               const std::vector<uint8_t>& script);

// Runs one host session over the input; aborts the process, after saying why on stderr, when the
// filter breaks one of the host's invariants.
void runSession(const uint8_t* data, std::size_t size);

}  // namespace wpgfuzz
