// The host layer every program builds on: So routines registered for the members a target has and
// routed through the user words, the HostFile over memory, and a document's blocks.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/document.h"
#include "host/host_file.h"
#include "support/builder.h"

namespace {

using wpgtest::Bytes;
using wpgtest::WpgBuilder;

// Two lines, each followed by BreakItem, then the end record.
Bytes twoLines() { return WpgBuilder().prefix().start(100, 100).line(1, 2, 3, 4).line(5, 6, 7, 8).end().bytes(); }

// Opens and scans `file` for `target` with user word 2 `mark`, and reads once.
template <class T>
int16_t readOnce(const Bytes& file, T& target, VwUserWord mark) {
  wpghost::MemoryHostFile hostFile(file);
  wpghost::Document doc(wpghost::linkedFilter(), &hostFile.base);
  EXPECT_TRUE(doc.ready());
  doc.attach(target, mark);
  VwFileInfo info{};
  EXPECT_EQ(doc.open(VW_FILE_ID_WPG, &info), VW_OK);
  EXPECT_EQ(doc.section(), VW_OK);
  return doc.read();
}

// Takes the drawn items only: SoBreak stays unregistered, so reading never stops at an item.
struct ItemsOnly {
  std::vector<int32_t> items;
  void drawItem(int32_t code, int32_t /*size*/, const void* /*payload*/) { items.push_back(code); }
};

// Takes items and breaks, and stops at the first break.
struct Stopper {
  std::vector<int32_t> items;
  std::vector<int32_t> breaks;
  int32_t soBreak(int32_t code, int32_t /*zero*/) {
    breaks.push_back(code);
    return 1;
  }
  void drawItem(int32_t code, int32_t /*size*/, const void* /*payload*/) { items.push_back(code); }
};

TEST(Routines, OnlyTheRoutinesOfTheTargetsMembersAreRegistered) {
  ItemsOnly quiet;
  EXPECT_EQ(readOnce(twoLines(), quiet, 0), VW_ERR_END) << "an unregistered SoBreak goes on to the end";
  EXPECT_EQ(quiet.items, (std::vector<int32_t>{VW_ITEM_LINE, VW_ITEM_LINE}));

  Stopper stopper;
  EXPECT_EQ(readOnce(twoLines(), stopper, 0), VW_OK) << "a registered SoBreak stops the read";
  EXPECT_EQ(stopper.items, (std::vector<int32_t>{VW_ITEM_LINE}));
  EXPECT_EQ(stopper.breaks, (std::vector<int32_t>{VW_BREAK_ITEM}));
}

// Accepts only calls that come with its mark in user word 2.
struct Marked {
  static constexpr VwUserWord kMark = 0x4D41524Bu;
  std::vector<int32_t> items;
  int foreign = 0;
  static Marked* route(VwUserWord user1, VwUserWord user2) {
    auto* m = reinterpret_cast<Marked*>(user1);
    if (user2 == kMark) return m;
    ++m->foreign;
    return nullptr;
  }
  int32_t soBreak(int32_t /*code*/, int32_t /*zero*/) { return 0; }
  void drawItem(int32_t code, int32_t /*size*/, const void* /*payload*/) { items.push_back(code); }
};

TEST(Routines, ACallGoesWhereItsUserWordsLead) {
  Marked mine;
  EXPECT_EQ(readOnce(twoLines(), mine, Marked::kMark), VW_ERR_END);
  EXPECT_EQ(mine.items.size(), 2u);
  EXPECT_EQ(mine.foreign, 0);

  // Calls that are not the target's never reach its members, and their breaks are answered 0.
  Marked other;
  EXPECT_EQ(readOnce(twoLines(), other, Marked::kMark + 1), VW_ERR_END);
  EXPECT_TRUE(other.items.empty());
  // Two items, two BreakItem, the BreakEnd of the end record and, as it was answered 0, that of
  // the end of the data.
  EXPECT_EQ(other.foreign, 6);
}

// Logs what the filter, or a test, asks of the file.
struct Log : wpghost::FileWatcher {
  std::vector<uint32_t> reads;  // bytes delivered
  std::vector<std::pair<uint16_t, uint32_t>> seeks;
  void read(const void* /*buffer*/, uint32_t /*wanted*/, const uint32_t* /*count*/, uint32_t delivering) override {
    reads.push_back(delivering);
  }
  void seek(uint16_t mode, uint32_t offset) override { seeks.emplace_back(mode, offset); }
};

TEST(MemoryHostFile, SeeksEveryWayAndReadsWhatIsLeft) {
  const Bytes bytes = {10, 11, 12, 13, 14, 15, 16, 17};
  wpghost::MemoryHostFile file(bytes);
  Log log;
  file.watcher = &log;
  uint8_t buffer[8] = {};
  uint32_t count = 0;
  const auto read = [&](uint32_t wanted) {
    count = 0xDEADu;
    file.base.read(&file.base, buffer, wanted, &count);
    return count;
  };
  EXPECT_EQ(read(3), 3u);
  EXPECT_EQ(buffer[0], 10);
  // Regression: from the end, the offset was taken as unsigned and went four gigabytes past it.
  file.base.seek(&file.base, 2, static_cast<uint32_t>(-2));
  EXPECT_EQ(read(8), 2u);
  EXPECT_EQ(buffer[0], 16);
  file.base.seek(&file.base, 1, static_cast<uint32_t>(-100));  // relative, stops at the start
  EXPECT_EQ(read(1), 1u);
  EXPECT_EQ(buffer[0], 10);
  file.base.seek(&file.base, 0, 50);  // past the end: nothing to deliver
  EXPECT_EQ(read(4), 0u);
  EXPECT_EQ(log.reads, (std::vector<uint32_t>{3, 2, 1, 0}));
  const std::vector<std::pair<uint16_t, uint32_t>> seeks = {
      {2, static_cast<uint32_t>(-2)}, {1, static_cast<uint32_t>(-100)}, {0, 50}};
  EXPECT_EQ(log.seeks, seeks);

  // A host may leave bits above the low 16 of the count; the file sets those it is told to.
  file.countHighBits = 0x5A0000u;
  file.base.seek(&file.base, 0, 0);
  EXPECT_EQ(read(8), 0x5A0008u);
}

TEST(Document, EndHandsTheFileBackOnce) {
  const Bytes bytes = twoLines();
  wpghost::MemoryHostFile file(bytes);
  wpghost::Document doc(wpghost::linkedFilter(), &file.base);
  ASSERT_TRUE(doc.ready());
  VwFileInfo info{};
  ASSERT_EQ(doc.open(VW_FILE_ID_WPG, &info), VW_OK);
  EXPECT_TRUE(doc.isOpen());
  EXPECT_EQ(doc.end(), &file.base);
  EXPECT_FALSE(doc.ready());
  EXPECT_EQ(doc.end(), nullptr) << "a second end does nothing";
}

}  // namespace
