// The host layer on its own: the entry table from a loaded library, and the order in which a
// picture reaches a sink.
#include <gtest/gtest.h>

#include "host/filter.h"
#include "host/session.h"
#include "support/builder.h"

namespace {

using wpgtest::WpgBuilder;

// Records the sink calls as short words.
struct Log : wpghost::Sink {
  // The tests compare this whole list, so a missing, repeated or misplaced call fails them, not
  // just a wrong one.
  std::vector<std::string> calls;
  // Kept apart from the calls so that only a test that cares about the palette has to check it;
  // stays 0 until begin runs.
  std::size_t paletteSize = 0;
  void begin(const wpghost::Picture& p) override {
    calls.push_back(p.isBitmap() ? "begin bitmap" : "begin drawing");
    paletteSize = p.palette.size();
  }
  // The number logged is the row's length in bytes, not pixels; the contents are dropped.
  void scanLine(std::span<const uint8_t> row) override { calls.push_back("row " + std::to_string(row.size())); }
  void attribute(int32_t code, std::span<const uint8_t>) override { calls.push_back("attr " + std::to_string(code)); }
  void item(int32_t code, std::span<const uint8_t>) override { calls.push_back("item " + std::to_string(code)); }
  void end() override { calls.push_back("end"); }
};

TEST(Host, ABitmapBeginsWithItsPaletteAndEndsOnce) {
  const auto file = WpgBuilder().prefix().bitmap(3, 2, 4, {0x82, 0x12, 0x00, 0x01}).end().bytes();
  Log log;
  wpghost::PictureAssembler assembler(log);
  const auto r = wpghost::readDocument(wpghost::linkedFilter(), file, {}, assembler);
  EXPECT_TRUE(r.ok()) << wpghost::describe(r);
  // Three pixels of 4 bits are 12 bits, which round up to 2 bytes a row, and there are two rows.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"begin bitmap", "row 2", "row 2", "end"}));
  // Four bits a pixel give 16 colours, though the builder was handed no palette here.
  EXPECT_EQ(log.paletteSize, 16u);
}

TEST(Host, ADrawingEndsAtItsEndRecord) {
  const auto file = WpgBuilder().prefix().start(100, 100).line(0, 0, 10, 10).end().line(1, 1, 2, 2).bytes();
  Log log;
  wpghost::PictureAssembler assembler(log);
  const auto r = wpghost::readDocument(wpghost::linkedFilter(), file, {}, assembler);
  // Stopping early at the end record still counts as success.
  EXPECT_TRUE(r.ok()) << wpghost::describe(r);
  // The line after the end record is not read: the end of the picture is answered with a stop.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"begin drawing", "attr 263", "item 773", "end"}));
  EXPECT_EQ(r.readCalls, 1u);
}

TEST(Host, SectionOnlyStopsAfterTheScan) {
  const auto file = WpgBuilder().prefix().start(100, 100).line(0, 0, 10, 10).end().bytes();
  Log log;
  wpghost::PictureAssembler assembler(log);
  wpghost::ReadOptions options;
  options.sectionOnly = true;
  const auto r = wpghost::readDocument(wpghost::linkedFilter(), file, options, assembler);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.readCalls, 0u);
  // The begin call comes from the scan, before any read. No end call follows it, so a sink cannot
  // count on one in this mode.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"begin drawing"}));
}

TEST(Host, LoadingALibraryWithoutTheEntryTableFails) {
  std::string why;
  // zlib serves as a library that loads but lacks the entry point, so the failure tested is the
  // symbol lookup.
  EXPECT_EQ(wpghost::LoadedFilter::load("libz.so.1", why), nullptr);
  EXPECT_EQ(why, "the library has no VwGetRtns");
  const auto loaded = wpghost::LoadedFilter::load(WPGCONV_FILTER_LIBRARY, why);
  // An assertion rather than an expectation, because the pointer is dereferenced below.
  ASSERT_NE(loaded, nullptr) << why;
  Log log;
  wpghost::PictureAssembler assembler(log);
  const auto file = WpgBuilder().prefix().bitmap(8, 1, 1, {0x81, 0xF0}).end().bytes();
  EXPECT_TRUE(wpghost::readDocument(loaded->filter(), file, {}, assembler).ok());
  // Eight pixels of one bit fill exactly one byte.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"begin bitmap", "row 1", "end"}));
}

}  // namespace
