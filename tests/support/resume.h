// Stopping a drawing at any break, saving, reading on and restoring must not change what the host
// sees from that break on.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "support/draw_calls.h"
#include "support/host.h"

namespace wpgtest {

// How the hosts of a resumption check read: whether they ask for the extension, and whether each
// restore goes into a fresh ProcBlock (opened and scanned) instead of the one that stopped.
struct ResumeWay {
  bool asking = false;
  bool freshBlock = false;
  uint32_t wanted = VW_EXT_KIND_BITMAPS;  // what an asking host asks for
};

// Reads the drawing in `file` straight through, then once for every break but the last: stops
// there, saves, reads on to the end, restores and reads to the end again. Reading on and after
// the restore the host must see the straight read's calls from that break on, after the
// AttrDrawMode 1 that opens every read.
inline ::testing::AssertionResult resumesAtEveryBreak(const Bytes& file, ResumeWay way = {}) {
  auto openDrawing = [way](Host& h) {
    h.rec.wanted = way.wanted;
    if (way.asking) h.rec.subscribe(h.doc);
    h.open();
    h.section();
    h.rec.clear();
  };
  Host straight(file);
  openDrawing(straight);
  if (straight.read() != VW_ERR_END) return ::testing::AssertionFailure() << "the straight read does not end";
  const std::vector<Call> want = straight.rec.calls;
  std::vector<std::size_t> afterBreak;  // index of the call after each break
  for (std::size_t i = 0; i + 1 < want.size(); ++i) {
    if (want[i].id == VW_SO_BREAK) afterBreak.push_back(i + 1);
  }
  for (std::size_t k = 0; k < afterBreak.size(); ++k) {
    const std::size_t cursor = afterBreak[k];
    Host h(file);
    openDrawing(h);
    h.rec.breakAnswers.assign(k, 0);
    h.rec.breakAnswers.push_back(1);
    if (h.read() != VW_OK) return ::testing::AssertionFailure() << "stop " << k + 1 << ": the read did not stop";
    const std::vector<Call> before(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(cursor));
    if (h.rec.calls != before) {
      return ::testing::AssertionFailure() << "stop " << k + 1 << ": have\n" << str(h.rec.calls) << "want\n"
                                           << str(before);
    }
    const VwSaveData saved = h.save();
    if (!way.asking && saved.reserved != 0) return ::testing::AssertionFailure() << "reserved is not 0";
    std::vector<Call> rest = {expect::drawMode(1)};
    rest.insert(rest.end(), want.begin() + static_cast<std::ptrdiff_t>(cursor), want.end());
    h.rec.breakAnswers.clear();
    h.rec.clear();
    (void)h.read();
    if (h.rec.calls != rest) {
      return ::testing::AssertionFailure() << "reading on after stop " << k + 1 << ": have\n" << str(h.rec.calls)
                                           << "want\n" << str(rest);
    }
    Host fresh(file);
    Host& into = way.freshBlock ? fresh : h;
    if (way.freshBlock) openDrawing(fresh);
    into.restore(saved);
    into.rec.clear();
    if (into.read() != VW_ERR_END) {
      return ::testing::AssertionFailure() << "stop " << k + 1 << ": the resumed read does not end";
    }
    if (into.rec.calls != rest) {
      return ::testing::AssertionFailure() << "resumed at stop " << k + 1 << ": have\n" << str(into.rec.calls)
                                           << "want\n" << str(rest);
    }
  }
  return ::testing::AssertionSuccess() << afterBreak.size() << " stops";
}

}  // namespace wpgtest
