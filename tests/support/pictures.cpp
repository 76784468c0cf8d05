/*
 * Gathers whole WPG files as byte vectors and records what a host is sent while one of them is
 * read. Pictures come either from disk, below WPGFILTER_CORPUS_DIR, or from WpgBuilder chains
 * written out here. A test passes one picture at a time to readStraight, which opens it, scans its
 * section and then reads to the end with the same Host, so the calls of the two phases end up in
 * separate lists.
 */
#include "support/pictures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace wpgtest {

namespace fs = std::filesystem;

// With the error_code overload a missing folder gives false instead of an exception.
bool corpusPresent() {
  std::error_code ec;
  return fs::is_directory(WPGFILTER_CORPUS_DIR, ec);
}

std::vector<Picture> corpusPictures() {
  std::vector<Picture> out;
  // The directory iterator below throws on a missing folder, so absence has to be caught first.
  if (!corpusPresent()) return out;
  const fs::path root(WPGFILTER_CORPUS_DIR);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".wpg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    Picture s;
    s.name = fs::relative(entry.path(), root).generic_string();
    s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    out.push_back(std::move(s));
  }
  // Directory iteration has no specified order; sorting by name makes it repeatable.
  std::sort(out.begin(), out.end(), [](const Picture& a, const Picture& b) { return a.name < b.name; });
  return out;
}

std::vector<Picture> builtPictures() {
  std::vector<Picture> out;
  // Rows, runs of copies, a repeat inside a row, and copies at the end.
  out.push_back({"built/bitmap-repeats",
                 WpgBuilder().prefix().bitmap(4, 9, 8, {0x84, 0x11, 0x00, 0x02, 0x04, 1, 2, 3, 4, 0x82, 7,
                                                        0x00, 0x01, 0x84, 0x22, 0x00, 0x03}).end().bytes()});
  // The data ends after five rows of eight.
  out.push_back({"built/bitmap-ends-early",
                 WpgBuilder().prefix().colorMap(0, {0x102030}).bitmap(3, 8, 2, {0x82, 0x1B, 0x80, 0x01, 0x00, 0x02,
                                                                               0x01, 0xE4}).end().bytes()});
  {
    WpgBuilder b;
    b.prefix().start(2000, 1000).colorMap(3, {0x0000FF});
    b.record(2, Body().u8(1).u8(3).u16(4)).record(1, Body().u8(5).u8(3));
    Body points;
    // The point count goes ahead of the pairs and must match the loop's bound.
    points.i16(130);
    for (int i = 0; i < 130; ++i) points.i16(i).i16(2 * i);
    b.record(6, points).line(1, 2, 3, 4);
    b.record(9, Body().i16(100).i16(100).i16(40).i16(20).i16(30).i16(0).i16(360).u16(0));
    b.record(13, Body().u16(20).u16(40).fill(10, 0).u16(3408).u8(0).u8(1).u8(1).u8(3).u16(0));
    b.record(12, Body().i16(2).i16(5).i16(6).raw({'O', 'K'}));
    b.record(36, Body().u16(0x0800).raw({1, 2, 3, 0}));
    b.record(47, Body().u8(31).u8(10).i16(2).i16(1).i16(2).i16(3).i16(4)).line(9, 9, 9, 9).record(49, Body());
    b.record(7, Body().i16(10).i16(10).i16(5).i16(5)).end();
    out.push_back({"built/drawing", b.bytes()});
  }
  return out;
}

Reading readStraight(const Picture& picture) {
  Reading r;
  Host host(picture.bytes);
  // Each early return leaves readable false, so callers must test it before using the other
  // fields.
  if (host.open(picture.fileId) != VW_OK || host.section() != VW_OK) return r;
  for (const Call& c : host.rec.calls) {
    if (c.id == VW_SO_ABORT) return r;
    if (c.id == VW_SO_SECTION_KIND) r.bitmap = c.args[0] == VW_SECTION_BITMAP;
  }
  r.readable = true;
  r.section = std::move(host.rec.calls);
  // Clearing between the phases keeps section calls out of r.calls.
  host.rec.clear();
  host.readToEnd();
  r.calls = std::move(host.rec.calls);
  return r;
}

}  // namespace wpgtest
