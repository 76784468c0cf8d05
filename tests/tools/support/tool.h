// What the command-line host's tests share: running wpgconv, reading back PNG and SVG output.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace wpgconvtest {

using Bytes = std::vector<uint8_t>;

struct Run {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};
// Runs wpgconv with `args`, standard input from `input`.
Run wpgconv(const std::vector<std::string>& args, const std::string& input = "");

Bytes readFile(const std::string& path);
std::string readText(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);
bool exists(const std::string& path);

// A fresh directory for one test, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> list() const;

 private:
  std::string path_;
};

// A decoded PNG: header fields, palette and unfiltered rows as stored.
struct Png {
  uint32_t width = 0, height = 0;
  uint8_t bitDepth = 0, colorType = 0;
  std::vector<uint8_t> palette;  // PLTE: r, g, b per entry
  std::vector<Bytes> rows;
  std::string error;             // why it could not be read
  // The pixel at (x, y) as 0xRRGGBB (gray, indexed and RGB of 8 bits and less).
  uint32_t rgb(uint32_t x, uint32_t y) const;
};
Png decodePng(std::span<const uint8_t> file);

// A picture as 0xRRGGBB pixels, row by row.
struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> rgb;
  uint32_t at(uint32_t x, uint32_t y) const { return rgb[std::size_t{y} * width + x]; }
};
Pixels pixelsOf(const Png& png);
// The same picture moved by (dx, dy) pixels, turned upside down, or blank, in white.
Pixels shifted(const Pixels& p, int dx, int dy);
Pixels flipped(const Pixels& p);
Pixels blank(const Pixels& p);

// How far two pictures of one drawing at one resolution differ, blind to antialiasing, dash
// lengths and font faces. Both are cut into square cells of `cell` pixels; a cell holds ink when
// some of its pixels lie far from white. A cell is matched when the other picture has, within
// `radius` cells, a cell of like ink: for a cell all ink (inside a filled area) a like mean
// colour; for a cell partly ink (lines, text, edges) a like strongest ink, or one that blends it
// with the white around it. Cells that meet a box of `ignored` (pixels x0, y0, x1, y1, ends
// excluded) count in neither picture.
struct InkBox {
  uint32_t x0, y0, x1, y1;
};
struct InkLikeness {
  double missing = 0;  // share of the inked cells of `want` that `have` does not match
  double extra = 0;    // share of the inked cells of `have` that `want` does not match
};
InkLikeness compareInk(const Pixels& have, const Pixels& want, uint32_t cell, int radius,
                       const std::vector<InkBox>& ignored = {});

// A parsed SVG: the element names in document order, with attributes, or the parser's complaint.
struct SvgElement {
  std::string name;
  std::map<std::string, std::string> attrs;
  std::string text;
};
struct Svg {
  std::string error;
  std::vector<SvgElement> elements;
  std::size_t count(const std::string& name) const;
  const SvgElement* first(const std::string& name) const;
};
Svg parseSvg(const std::string& text);
// A line element's ends as "x1,y1 x2,y2", or "" for no line.
std::string lineEnds(const SvgElement* line);

}  // namespace wpgconvtest
