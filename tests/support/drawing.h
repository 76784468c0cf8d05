// Shared by the drawing tests: a drawing to append records to, reading it as a host does, and
// comparing calls with a readable failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/builder.h"
#include "support/draw_calls.h"
#include "support/host.h"

namespace wpgtest {

inline constexpr uint32_t kEntry9 = 0x00FF5555;  // built-in entry 9 as an RGB colour
inline constexpr uint32_t kIndex9 = 0x01000009;  // entry 9 in palette mode

// A drawing: the prefix and a 100 x 100 start record, and in palette mode a colour map for an
// entry the tests do not use; tests append the records.
inline WpgBuilder drawing(bool paletteMode = false) {
  WpgBuilder b;
  b.prefix().start(100, 100);
  if (paletteMode) b.colorMap(200, {0x010203});
  return b;
}

// Opens the host's file and runs the section scan as a host does, then forgets those calls.
inline void openDrawing(Host& h) {
  ASSERT_EQ(h.open(), VW_OK);
  ASSERT_EQ(h.section(), VW_OK);
  h.rec.clear();
}

// Opens the file, runs the section scan and reads to the end in one call.
inline std::vector<Call> readAll(const WpgBuilder& b, int16_t want = VW_ERR_END) {
  Host h(b.bytes());
  openDrawing(h);
  EXPECT_EQ(h.read(), want);
  return h.rec.calls;
}

inline testing::AssertionResult sameCalls(const std::vector<Call>& have, const std::vector<Call>& want) {
  if (have == want) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "have\n" << str(have) << "want\n" << str(want);
}

inline std::vector<Call> operator+(std::vector<Call> a, const std::vector<Call>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace wpgtest
