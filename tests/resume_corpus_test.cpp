// Resumption on whole pictures: a host that stops at every k-th break, saves, reads on to the end,
// restores and reads again must see, after each restore, the calls of the straight read from that
// point. Run over every file of the corpus folder (skipped when it is absent) and over built
// pictures with the bitmap runs and drawing records those files lack.
#include <gtest/gtest.h>

#include <sstream>

#include "builder/compound_builder.h"
#include "support/cases.h"
#include "support/host.h"
#include "support/pictures.h"
#include "support/samples.h"

namespace {

using wpgtest::Call;
using wpgtest::Host;
using wpgtest::Reading;
using wpgtest::Picture;

// Every VwStreamRead of a drawing opens with AttrDrawMode 1, which belongs to the call rather than
// to the picture: it is checked and left out of what is compared.
std::vector<Call> withoutOpeningDrawMode(const std::vector<Call>& calls, bool bitmap) {
  if (bitmap || calls.empty()) return calls;
  const Call want = wpgtest::drawAttr(VW_ATTR_DRAW_MODE, {1, 0});
  EXPECT_TRUE(calls.front() == want) << "a drawing read opens with " << calls.front().str() << ", want " << want.str();
  return std::vector<Call>(calls.begin() + 1, calls.end());
}

std::string firstDifference(const std::vector<Call>& have, const std::vector<Call>& want) {
  std::size_t i = 0;
  while (i < have.size() && i < want.size() && have[i] == want[i]) ++i;
  std::ostringstream out;
  out << "have " << have.size() << " calls, want " << want.size() << "; first difference at call " << i << ": have "
      << (i < have.size() ? have[i].str() : "nothing") << ", want " << (i < want.size() ? want[i].str() : "nothing");
  return out.str();
}

// Reads `picture` stopping at every k-th break. At each stop the host saves, reads on to the end
// (moving the reader and the scan-line buffer elsewhere), restores and goes on to the next stop.
// Returns the calls up to the first stop and those after each restore up to the next, end to end:
// the straight read's calls when every restore resumes where the save was made.
std::vector<Call> readResumed(const Picture& picture, bool bitmap, int k, int& stops) {
  Host host(picture.bytes);
  std::vector<Call> got;
  if (host.open(picture.fileId) != VW_OK || host.section() != VW_OK) return got;
  stops = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    host.rec.clear();
    host.rec.breakAnswers.assign(static_cast<std::size_t>(k - 1), 0);
    host.rec.breakAnswers.push_back(1);
    const int16_t result = host.read();
    const std::vector<Call> part = withoutOpeningDrawMode(host.rec.calls, bitmap);
    got.insert(got.end(), part.begin(), part.end());
    const bool ended = !host.rec.breakAnswers.empty() || result == VW_ERR_END ||
                       (bitmap && !part.empty() && part.back() == wpgtest::breakCall(VW_BREAK_END));
    if (ended) break;
    ++stops;
    const VwSaveData saved = host.save();
    host.rec.breakAnswers.clear();
    host.readToEnd();
    host.restore(saved);
  }
  return got;
}

struct ResumeCase {
  const char* name;
  int every;  // stop at every this-many-th break
};

void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class Resumption : public testing::TestWithParam<ResumeCase> {};

void expectResumedEqualsStraight(const Picture& picture, int k) {
  const Reading straight = wpgtest::readStraight(picture);
  if (!straight.readable) return;  // nothing to read: refused, empty or abandoned
  const std::vector<Call> want = withoutOpeningDrawMode(straight.calls, straight.bitmap);
  int stops = 0;
  const std::vector<Call> have = readResumed(picture, straight.bitmap, k, stops);
  EXPECT_TRUE(have == want) << picture.name << ", stopping at every " << k << " breaks (" << stops
                        << " stops): " << firstDifference(have, want);
}

TEST_P(Resumption, CorpusFilesResumeAsTheyReadStraight) {
  if (!wpgtest::corpusPresent()) GTEST_SKIP() << "no corpus folder at " << WPGFILTER_CORPUS_DIR;
  const std::vector<Picture> pictures = wpgtest::corpusPictures();
  ASSERT_FALSE(pictures.empty()) << "the corpus folder holds no .wpg file";
  for (const Picture& s : pictures) expectResumedEqualsStraight(s, GetParam().every);
}

TEST_P(Resumption, BuiltPicturesResumeAsTheyReadStraight) {
  for (const Picture& s : wpgtest::builtPictures()) {
    ASSERT_TRUE(wpgtest::readStraight(s).readable) << s.name << " does not read";
    expectResumedEqualsStraight(s, GetParam().every);
  }
}

// The same pictures wrapped in compound files, with the version-2 samples of both kinds, in the
// FAT and in the mini stream, of 512- and 4096-byte sectors: each reads as it does bare, and
// resumes as it reads straight.
TEST_P(Resumption, WrappedPicturesResumeAsTheyReadStraight) {
  std::vector<Picture> pictures = wpgtest::builtPictures();
  for (const double scale : {0.002, 0.02}) {
    pictures.push_back({"v2-photo", wpgtest::makeSample(wpgtest::SampleKind::kV2Photo, scale, 5).bytes});
  }
  pictures.push_back({"v2-polys", wpgtest::makeSample(wpgtest::SampleKind::kV2Polys, 0.005, 5).bytes});
  const std::size_t built = pictures.size();
  for (const Picture& corpus : wpgtest::corpusPictures()) {
    if (corpus.name.rfind("wpg2/", 0) == 0) pictures.push_back(corpus);
  }
  std::size_t readable = 0;
  for (const Picture& bare : pictures) {
    for (const uint32_t shift : {9u, 12u}) {
      const Picture wrapped{bare.name + " wrapped, shift " + std::to_string(shift),
                            wpgbuild::wrapped(bare.bytes, shift).bytes};
      const Reading want = wpgtest::readStraight(bare);
      const Reading have = wpgtest::readStraight(wrapped);
      EXPECT_EQ(have.readable, want.readable) << wrapped.name;
      readable += have.readable ? 1 : 0;
      EXPECT_TRUE(have.section == want.section && have.calls == want.calls)
          << wrapped.name << ": " << firstDifference(have.calls, want.calls);
      expectResumedEqualsStraight(wrapped, GetParam().every);
    }
  }
  EXPECT_GE(readable, 2 * built) << "every built picture reads, in both sector sizes";
}

INSTANTIATE_TEST_SUITE_P(Resume, Resumption,
                         testing::Values(ResumeCase{"EveryBreak", 1}, ResumeCase{"EverySecondBreak", 2},
                                         ResumeCase{"EveryThirdBreak", 3}, ResumeCase{"EverySeventhBreak", 7}),
                         wpgtest::CaseName());

}  // namespace
