// The fast paths (bytes taken from the reader's window at once, output written in whole pieces)
// against the plain byte-at-a-time paths they stand for: on generated files of every kind, whole
// and cut short, read straight through and with stops, saves and restores, the host must receive
// exactly the same calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "boundary/proc_block.h"
#include "support/cases.h"
#include "support/host.h"
#include "support/samples.h"

namespace {

using wpgtest::Bytes;
using wpgtest::Call;
using wpgtest::Host;
using wpgtest::SampleKind;

struct Transcript {
  std::vector<Call> calls;
  std::vector<VwSaveData> saves;  // SaveData and position at every stop
  int16_t section = 0;
};

// Reads the file to its end. With `stopEvery` > 0 the host stops at every such break, saves,
// and at every third stop goes back to the save before, so owed copies are rebuilt.
Transcript readThrough(const Bytes& bytes, bool fast, int stopEvery) {
  Transcript t;
  Host host(bytes);
  host.proc->settings.plainPaths = !fast;
  if (stopEvery > 0) {
    for (int i = 0; i < 200000; ++i) host.rec.breakAnswers.push_back((i + 1) % stopEvery == 0 ? 1 : 0);
  }
  if (host.open() == VW_OK) {
    t.section = host.section();
    if (t.section == VW_OK) {
      VwSaveData previous = host.save();
      for (int calls = 0; calls < 100000; ++calls) {
        const std::size_t seen = host.rec.calls.size();
        host.read();
        bool ended = false;
        for (std::size_t i = seen; i < host.rec.calls.size(); ++i) {
          const Call& c = host.rec.calls[i];
          ended = ended || (c.id == VW_SO_BREAK && c.args[0] == VW_BREAK_END);
        }
        if (ended) break;
        const VwSaveData here = host.save();
        t.saves.push_back(here);
        if (calls % 3 == 2) {
          host.restore(previous);
        }
        previous = here;
      }
    }
  }
  t.calls = std::move(host.rec.calls);
  return t;
}

struct FastPathCase {
  std::string name;
  Bytes bytes;
  bool whole;  // not cut: the picture must reach its end
  friend void PrintTo(const FastPathCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<FastPathCase> fastPathCases() {
  std::vector<FastPathCase> cases;
  for (SampleKind kind : wpgtest::kAllSampleKinds) {
    for (const uint64_t seed : {1u, 2u}) {
      // Bitmaps of about a hundred rows, drawings of a few thousand records.
      const wpgtest::Sample s = wpgtest::makeSample(kind, wpgtest::isBitmap(kind) ? 0.03 : 0.01, seed);
      const std::string name = s.name + "_seed" + std::to_string(seed);
      cases.push_back({name, s.bytes, true});
      // Cuts in the first records, around window boundaries and in the middle of the data, where
      // a literal or a point list runs off the end.
      for (std::size_t cut : {std::size_t{60}, std::size_t{4095}, std::size_t{4097}, s.bytes.size() / 3,
                              s.bytes.size() / 2 + 1, s.bytes.size() - 5}) {
        if (cut >= s.bytes.size()) continue;
        cases.push_back({name + "_cut" + std::to_string(cut),
                         Bytes(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(cut)), false});
      }
    }
  }
  return cases;
}

// The first call where two transcripts part, for the failure text.
std::string firstDifference(const std::vector<Call>& have, const std::vector<Call>& want) {
  const std::size_t n = std::min(have.size(), want.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!(have[i] == want[i])) return "call " + std::to_string(i) + ": have " + have[i].str() + ", want " + want[i].str();
  }
  return "have " + std::to_string(have.size()) + " calls, want " + std::to_string(want.size());
}

class FastPaths : public testing::TestWithParam<FastPathCase> {};

TEST_P(FastPaths, SendWhatTheByteAtATimePathSends) {
  for (const int stopEvery : {0, 5}) {
    SCOPED_TRACE("stop every " + std::to_string(stopEvery) + " breaks");
    const Transcript plain = readThrough(GetParam().bytes, false, stopEvery);
    const Transcript fast = readThrough(GetParam().bytes, true, stopEvery);
    if (GetParam().whole) {
      ASSERT_FALSE(plain.calls.empty());
      EXPECT_TRUE(plain.calls.back() == wpgtest::breakCall(VW_BREAK_END)) << plain.calls.back().str();
    }
    EXPECT_EQ(fast.section, plain.section);
    EXPECT_TRUE(fast.calls == plain.calls) << firstDifference(fast.calls, plain.calls);
    ASSERT_EQ(fast.saves.size(), plain.saves.size());
    for (std::size_t i = 0; i < plain.saves.size(); ++i) {
      EXPECT_EQ(std::memcmp(&fast.saves[i], &plain.saves[i], sizeof(VwSaveData)), 0) << "SaveData at stop " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, FastPaths, testing::ValuesIn(fastPathCases()), wpgtest::CaseName());

}  // namespace
