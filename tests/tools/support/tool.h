// What the command-line host's tests share: running wpgconv, reading back PNG and SVG output.
#pragma once

#include <cstdint>
#include <map>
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
Png decodePng(const Bytes& file);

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

}  // namespace wpgconvtest
