// Streams in different ProcBlocks share nothing a reader can see: eight threads read different
// pictures at the same time, over and over, and every trace equals that picture's serial trace.
// Pictures with different colour maps are among them, so a palette shared between streams would
// show up in the colours. The test command also runs this under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/host.h"
#include "support/pictures.h"

namespace {

using wpgtest::Body;
using wpgtest::Reading;
using wpgtest::Picture;
using wpgtest::WpgBuilder;

constexpr int kThreads = 8;
constexpr int kRoundsPerThread = 60;

// Drawings whose colours come from colour maps met while drawing (palette mode 0 sends the
// entries' RGB values), and bitmaps whose announced palettes differ: a few hundred calls each, so
// the threads' reads overlap.
std::vector<Picture> colouredPictures() {
  std::vector<Picture> out;
  for (uint32_t colour : {0xFF0000u, 0x00FF00u, 0x0000FFu}) {
    WpgBuilder d;
    d.prefix().start(100, 100).line(0, 0, 1, 1);
    for (unsigned i = 0; i < 100; ++i) {
      d.colorMap(7, {colour ^ (i * 0x010101u)});
      d.record(2, Body().u8(1).u8(7).u16(1)).record(1, Body().u8(1).u8(7)).line(2, 2, 3, static_cast<int>(i));
    }
    d.end();
    out.push_back({"drawing-" + std::to_string(colour), d.bytes()});
    WpgBuilder b;
    b.prefix().colorMap(0, {colour, colour >> 1}).bitmap(5, 300, 4, {0x83, 0x01, 0x00, 0xFF, 0x00, 0x2A}).end();
    out.push_back({"bitmap-" + std::to_string(colour), b.bytes()});
  }
  return out;
}

std::string firstDifference(const char* what, const std::vector<wpgtest::Call>& have,
                            const std::vector<wpgtest::Call>& want) {
  std::size_t i = 0;
  while (i < have.size() && i < want.size() && have[i] == want[i]) ++i;
  if (i == have.size() && i == want.size()) return "";
  return std::string(what) + " call " + std::to_string(i) + " is " + (i < have.size() ? have[i].str() : "missing") +
         ", want " + (i < want.size() ? want[i].str() : "none") + "; ";
}

TEST(Concurrency, ParallelReadsEqualSerialReads) {
  std::vector<Picture> pictures = colouredPictures();
  for (Picture& s : wpgtest::builtPictures()) pictures.push_back(std::move(s));
  for (Picture& s : wpgtest::corpusPictures()) pictures.push_back(std::move(s));

  std::vector<Reading> serial;
  for (const Picture& s : pictures) serial.push_back(wpgtest::readStraight(s));

  std::latch start(kThreads);
  std::atomic<int> mismatches{0};
  std::mutex m;
  std::string first;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < kRoundsPerThread; ++round) {
        const std::size_t i = (static_cast<std::size_t>(t) + static_cast<std::size_t>(round)) % pictures.size();
        const Reading have = wpgtest::readStraight(pictures[i]);
        const Reading& want = serial[i];
        if (have.readable == want.readable && have.section == want.section && have.calls == want.calls) continue;
        if (mismatches.fetch_add(1) == 0) {
          std::lock_guard<std::mutex> lock(m);
          first = pictures[i].name + " on thread " + std::to_string(t) + ": " +
                  firstDifference("section", have.section, want.section) +
                  firstDifference("reading", have.calls, want.calls);
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0) << "first mismatch: " << first;
  int readable = 0;
  for (const Reading& r : serial) readable += r.readable ? 1 : 0;
  EXPECT_GE(readable, 9) << "the pictures of the test must read";
}

}  // namespace
