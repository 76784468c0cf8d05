// All per-stream state: one trivially copyable struct, cleared by VwStreamOpen, SaveData first.
// What a record format's reader keeps lives in storage sized here and laid out by that reader.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "input/reader.h"
#include "wpgfilter/wpgfilter.h"

namespace wpg {

static_assert(std::endian::native == std::endian::little,
              "payloads are handed to the host little-endian, as laid out in memory");

// The size VwGetInfo reports for the stream state, whatever our own layout.
inline constexpr uint16_t kReportedStreamStateSize = 5824;

// Room for the state of any record format's reader.
inline constexpr std::size_t kFormatStateSize = 7680;
inline constexpr std::size_t kFormatStateAlign = 8;

struct StreamState {
  VwSaveData save;  // the 20 bytes the host saves and restores; must come first
  ReaderState reader;

  uint8_t* scanLine;      // the scan-line buffer, taken at open
  uint32_t scanLineSize;  // its size in bytes
  uint32_t extensions;    // the VW_EXT_KIND_* the host asked for at the section scan; 0 for most hosts
  uint8_t version;        // the record format the open found: the file's major version, 1 or 2

  // The reader of the stream's format keeps its state here, cleared with the rest at open.
  alignas(kFormatStateAlign) unsigned char formatState[kFormatStateSize];
};
static_assert(std::is_trivially_copyable_v<StreamState>);
static_assert(offsetof(StreamState, save) == 0, "SaveData comes first");
static_assert(sizeof(StreamState) <= 12288, "the stream state stays small");

// The state of type T that a format's reader keeps in `state`. T is plain data: all zero, as the
// open leaves it, is its initial value.
template <class T>
T& formatState(StreamState& state) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);
  static_assert(sizeof(T) <= kFormatStateSize && alignof(T) <= kFormatStateAlign,
                "a format's state fits the storage the stream state has for it");
  return *std::launder(reinterpret_cast<T*>(state.formatState));
}

}  // namespace wpg
