/*
 * Test support in three strands: running the wpgconv executable and handling its files, decoding
 * PNG into pixels, and parsing SVG into a flat element list. Pictures go from decodePng through
 * pixelsOf to compareInk, which reduces both to a grid of cells and counts inked cells without a
 * counterpart. Failures are mostly handed back as values, an error string or a status of -1, so a
 * caller looks at those before using the rest of a result. The functions share no state of their
 * own; each works on its arguments.
 */
#include "support/tool.h"

#include <dirent.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace wpgconvtest {

// Gives the child one pipe per standard stream, serves all three from one poll loop, then reaps
// it. If a pipe or the spawn fails, the returned status stays at -1.
Run wpgconv(const std::vector<std::string>& args, const std::string& input) {
  Run run;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return run;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  // These closes run in the child after the dup2 actions. Without closing in[1] there, the child
  // would hold the write end of its own input and never see end of file.
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&fa, fd);
  std::vector<std::string> argv{WPGCONV_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // The pointers lead into the strings of argv, so argv must not change between here and the
  // spawn.
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, WPGCONV_EXE, &fa, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent drops the child's ends. If it kept out[1] or err[1] open, the reads below would
  // never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return run;
  }
  std::size_t written = 0;
  // With nothing to send, closing at once gives the child an immediate end of file; -1 marks the
  // entry as finished.
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  // poll skips entries with a negative descriptor and sets their revents to 0, so finished streams
  // can stay in the array.
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
  int open = 2;
  // Runs until both outputs have ended and the input is closed. Reading both outputs side by side
  // matters: a child blocked on a full error pipe would never finish its standard output.
  while (open > 0 || fds[2].fd >= 0) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // POLLHUP can arrive without POLLIN when the writer closes with nothing left to read; the
      // read then returns 0 and the stream is retired.
      if (fds[k].fd >= 0 && (fds[k].revents & (POLLIN | POLLHUP)) != 0) {
        char buf[65536];
        const ssize_t n = read(fds[k].fd, buf, sizeof buf);
        if (n > 0) {
          (k == 0 ? run.out : run.err).append(buf, static_cast<std::size_t>(n));
        } else {
          close(fds[k].fd);
          fds[k].fd = -1;
          --open;
        }
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = (fds[2].revents & POLLOUT) != 0
                            ? write(fds[2].fd, input.data() + written, input.size() - written)
                            : -1;
      if (n > 0) written += static_cast<std::size_t>(n);
      // Closing after the last byte is what signals end of input. A failed write also ends the
      // sending, since the child may exit without reading everything.
      if (n <= 0 || written == input.size()) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  int status = 0;
  // Waiting comes after draining, because a child stuck on a full pipe would not exit. A child
  // killed by signal 11 yields 128 + 11 = 139.
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// A path that can't be opened gives empty bytes, the same as an empty file; use exists to tell
// them apart.
Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
  const Bytes b = readFile(path);
  return std::string(b.begin(), b.end());
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base != nullptr ? base : "/tmp") + "/wpgconv-test-XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated buffer.
  // On failure path_ stays empty, which the destructor takes as nothing to remove.
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) != nullptr) path_ = name.data();
}

std::vector<std::string> TempDir::list() const {
  std::vector<std::string> names;
  if (DIR* d = opendir(path_.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  // readdir promises no order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

// Handles a flat directory: unlink removes files, and rmdir succeeds only once the directory is
// empty.
TempDir::~TempDir() {
  if (path_.empty()) return;
  for (const std::string& n : list()) unlink((path_ + "/" + n).c_str());
  rmdir(path_.c_str());
}

namespace {

// Big-endian read without a bounds check; the caller makes sure that at + 4 bytes exist. The casts
// keep a top byte of 0x80 or more from shifting into the sign bit of int.
uint32_t be32(std::span<const uint8_t> b, std::size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

}  // namespace

uint32_t Png::rgb(uint32_t x, uint32_t y) const {
  const Bytes& row = rows.at(y);
  // Samples are packed from the high bits down. At depth 4, index 3 starts at bit 12: byte 1,
  // shift 8 - 4 - 4 = 0, so the low half of that byte.
  auto sample = [&](uint32_t index) -> uint32_t {
    const uint32_t bit = index * bitDepth;
    const uint32_t byte = row.at(bit / 8);
    return (byte >> (8 - bitDepth - bit % 8)) & ((1u << bitDepth) - 1);
  };
  switch (colorType) {
    case 0: {
      // Stretches the sample to 0..255: at depth 2, value 2 becomes 2 * 255 / 3 = 170. The
      // multiplication then copies it into all three channels, 0xAAAAAA.
      const uint32_t v = sample(x) * 255 / ((1u << bitDepth) - 1);
      return v * 0x010101u;
    }
    case 2: return (uint32_t{row.at(3 * x)} << 16) | (uint32_t{row.at(3 * x + 1)} << 8) | row.at(3 * x + 2);
    case 3: {
      const uint32_t i = sample(x);
      return (uint32_t{palette.at(3 * i)} << 16) | (uint32_t{palette.at(3 * i + 1)} << 8) | palette.at(3 * i + 2);
    }
    default: return 0;
  }
}

// Walks the chunks, joins the image data, inflates it and undoes the row filters. An empty error
// means success; on failure the fields already filled in remain, but rows is empty.
Png decodePng(std::span<const uint8_t> file) {
  Png png;
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || std::memcmp(file.data(), sig, 8) != 0) {
    png.error = "no PNG signature";
    return png;
  }
  Bytes idat;
  bool ended = false;
  // A chunk takes 12 bytes besides its data: length, type and CRC. The length is checked against
  // the file before any data is touched.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const uint32_t len = be32(file, at);
    if (at + 12 + len > file.size()) {
      png.error = "chunk runs past the end";
      return png;
    }
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const uint8_t* data = &file[at + 8];
    // The CRC covers the type and the data but not the length field, hence len + 4 bytes from the
    // type on.
    const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), &file[at + 4], len + 4));
    if (crc != be32(file, at + 8 + len)) {
      png.error = "bad CRC in " + type;
      return png;
    }
    if (type == "IHDR") {
      png.width = be32(file, at + 8);
      png.height = be32(file, at + 12);
      png.bitDepth = data[8];
      png.colorType = data[9];
    } else if (type == "PLTE") {
      png.palette.assign(data, data + len);
    } else if (type == "IDAT") {
      // One zlib stream may be split over several IDAT chunks, so the pieces are joined before
      // inflating.
      idat.insert(idat.end(), data, data + len);
    } else if (type == "IEND") {
      ended = true;
      break;
    }
    at += 12 + len;
  }
  if (!ended) {
    png.error = "no IEND";
    return png;
  }
  const uint32_t channels = png.colorType == 2 ? 3 : 1;
  // Rows are padded to whole bytes: 10 pixels at 1 bit take (10 + 7) / 8 = 2. In the raw data each
  // row has one more byte in front, its filter type.
  const std::size_t rowBytes = (std::size_t{png.width} * channels * png.bitDepth + 7) / 8;
  Bytes raw((rowBytes + 1) * png.height);
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, idat.data(), idat.size()) != Z_OK || rawSize != raw.size()) {
    png.error = "image data does not inflate to the rows";
    return png;
  }
  // Filters look back by whole bytes, at least one: 3 for 8-bit RGB, 1 for 4-bit indexed, where
  // the division gives 0.
  const std::size_t bpp = std::max<std::size_t>(1, channels * png.bitDepth / 8);
  Bytes prev(rowBytes, 0);
  for (uint32_t y = 0; y < png.height; ++y) {
    const uint8_t filter = raw[y * (rowBytes + 1)];
    Bytes row(raw.begin() + static_cast<std::ptrdiff_t>(y * (rowBytes + 1) + 1),
              raw.begin() + static_cast<std::ptrdiff_t>((y + 1) * (rowBytes + 1)));
    for (std::size_t i = 0; i < rowBytes; ++i) {
      // a is the byte to the left, b the one above, c above left. Both row and prev hold restored
      // bytes here, so i must run upwards; outside the picture they count as 0.
      const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      int add = 0;
      switch (filter) {
        case 1: add = a; break;
        case 2: add = b; break;
        case 3: add = (a + b) / 2; break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          // Picks the neighbour nearest to p, ties going to a, then b. With a = 10, b = 20, c =
          // 12, p is 18, the distances are 8, 2 and 6, and b is taken.
          add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: break;
      }
      // The sum wraps modulo 256, as the filters require: 200 + 100 gives 44.
      row[i] = static_cast<uint8_t>(row[i] + add);
    }
    prev = row;
    png.rows.push_back(row);
  }
  return png;
}

Pixels pixelsOf(const Png& png) {
  Pixels p;
  p.width = png.width;
  p.height = png.height;
  p.rgb.reserve(std::size_t{png.width} * png.height);
  for (uint32_t y = 0; y < png.height; ++y) {
    for (uint32_t x = 0; x < png.width; ++x) p.rgb.push_back(png.rgb(x, y));
  }
  return p;
}

Pixels shifted(const Pixels& p, int dx, int dy) {
  Pixels out = blank(p);
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      // Signed 64-bit targets let negative moves be tested against the edges. Pixels moved outside
      // are dropped, and uncovered ones keep the white from blank.
      const int64_t tx = int64_t{x} + dx, ty = int64_t{y} + dy;
      if (tx >= 0 && ty >= 0 && tx < p.width && ty < p.height) {
        out.rgb[static_cast<std::size_t>(ty) * p.width + static_cast<std::size_t>(tx)] = p.at(x, y);
      }
    }
  }
  return out;
}

Pixels flipped(const Pixels& p) {
  Pixels out = p;
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) out.rgb[std::size_t{y} * p.width + x] = p.at(x, p.height - 1 - y);
  }
  return out;
}

Pixels blank(const Pixels& p) {
  Pixels out = p;
  std::fill(out.rgb.begin(), out.rgb.end(), 0xFFFFFFu);
  return out;
}

namespace {

// The largest difference of one channel.
int colourDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  }
  return d;
}

// Ink is at least this far from white. Like colours differ by at most kLike in every channel.
constexpr int kInk = 64;
constexpr int kLike = 48;

// `a` is `b`, or `b` blended with white.
bool likeOrBlended(uint32_t a, uint32_t b) {
  double t = 0, norm = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double da = 255 - static_cast<double>((a >> shift) & 0xFF);
    const double db = 255 - static_cast<double>((b >> shift) & 0xFF);
    t += da * db;
    norm += db * db;
  }
  t = norm == 0 ? 0 : std::clamp(t / norm, 0.0, 1.0);
  for (int shift = 0; shift < 24; shift += 8) {
    const double blend = 255 - t * (255 - static_cast<double>((b >> shift) & 0xFF));
    if (std::abs(blend - static_cast<double>((a >> shift) & 0xFF)) > kLike) return false;
  }
  return true;
}

// Totals for one grid square. sum covers ink pixels only, so mean must not be called while ink is
// 0.
struct Cell {
  uint32_t ink = 0, pixels = 0;
  double sum[3] = {0, 0, 0};
  // Starts below any real distance, so even a white first pixel is recorded.
  int strength = -1;
  uint32_t strongest = 0xFFFFFFu;  // the ink farthest from white
  bool full() const { return ink == pixels; }
  uint32_t mean() const {
    uint32_t v = 0;
    for (int k = 0; k < 3; ++k) v = (v << 8) | static_cast<uint32_t>(sum[k] / ink);
    return v;
  }
};

struct Cells {
  uint32_t width = 0, height = 0;
  std::vector<Cell> cells;
  const Cell& at(uint32_t x, uint32_t y) const { return cells[std::size_t{y} * width + x]; }
};

Cells cellsOf(const Pixels& p, uint32_t w, uint32_t h, uint32_t size, const std::vector<InkBox>& ignored) {
  Cells c;
  // Rounds up, so 10 pixels in cells of 4 make 3 columns. Edge cells are smaller, which is why
  // each cell counts its own pixels. size must not be 0.
  c.width = (w + size - 1) / size;
  c.height = (h + size - 1) / size;
  c.cells.resize(std::size_t{c.width} * c.height);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      Cell& cell = c.cells[std::size_t{y / size} * c.width + x / size];
      ++cell.pixels;
      const uint32_t v = p.at(x, y);
      const int strength = colourDistance(v, 0xFFFFFFu);
      if (strength > cell.strength) {
        cell.strength = strength;
        cell.strongest = v;
      }
      if (strength < kInk) continue;
      ++cell.ink;
      for (int k = 0; k < 3; ++k) cell.sum[k] += (v >> (16 - 8 * k)) & 0xFF;
    }
  }
  // Clears every cell a box touches, even partly: with size 4, x from 5 to 9 clears columns 1 and
  // 2. A cleared cell has no ink, so unmatched skips it and like refuses it as a partner.
  for (const InkBox& b : ignored) {
    for (uint32_t y = b.y0 / size; y < c.height && y * size < b.y1; ++y) {
      for (uint32_t x = b.x0 / size; x < c.width && x * size < b.x1; ++x) {
        c.cells[std::size_t{y} * c.width + x] = Cell{};
      }
    }
  }
  return c;
}

// Not symmetric: a full cell needs a full partner, while a partly inked one may match a full cell.
// Blending is tried both ways because either picture may have the paler line.
bool like(const Cell& a, const Cell& b) {
  if (b.ink == 0) return false;
  if (a.full()) return b.full() && colourDistance(a.mean(), b.mean()) <= kLike;
  return likeOrBlended(a.strongest, b.strongest) || likeOrBlended(b.strongest, a.strongest);
}

// The share of the inked cells of `a` without a like cell in `b` nearby.
double unmatched(const Cells& a, const Cells& b, int radius) {
  std::size_t ink = 0, lost = 0;
  const auto r = static_cast<uint32_t>(radius);
  for (uint32_t y = 0; y < a.height; ++y) {
    for (uint32_t x = 0; x < a.width; ++x) {
      const Cell& c = a.at(x, y);
      if (c.ink == 0) continue;
      ++ink;
      bool found = false;
      // The lower bound is tested before subtracting, as y - r would wrap around in unsigned
      // arithmetic near the top edge.
      for (uint32_t v = y >= r ? y - r : 0; v <= std::min(a.height - 1, y + r) && !found; ++v) {
        for (uint32_t u = x >= r ? x - r : 0; u <= std::min(a.width - 1, x + r) && !found; ++u) {
          found = like(c, b.at(u, v));
        }
      }
      if (!found) ++lost;
    }
  }
  return ink == 0 ? 0.0 : static_cast<double>(lost) / static_cast<double>(ink);
}

}  // namespace

InkLikeness compareInk(const Pixels& have, const Pixels& want, uint32_t cell, int radius,
                       const std::vector<InkBox>& ignored) {
  // Only the common top-left area is compared, so a difference in size does not show in the
  // result; check the dimensions separately.
  const uint32_t w = std::min(have.width, want.width), h = std::min(have.height, want.height);
  const Cells a = cellsOf(have, w, h, cell, ignored), b = cellsOf(want, w, h, cell, ignored);
  // The order follows InkLikeness: cells of want not found in have are missing, the reverse are
  // extra.
  return {unmatched(b, a, radius), unmatched(a, b, radius)};
}

std::size_t Svg::count(const std::string& name) const {
  std::size_t n = 0;
  for (const SvgElement& e : elements) n += e.name == name ? 1 : 0;
  return n;
}

// The pointer leads into elements and is valid only while that vector lives unchanged; null means
// no such element.
const SvgElement* Svg::first(const std::string& name) const {
  for (const SvgElement& e : elements) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

namespace {

// Pushes an element before descending into its children, which gives document order. Siblings are
// handled by the loop, depth by recursion.
void collect(xmlNode* node, Svg& svg) {
  for (xmlNode* n = node; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    SvgElement e;
    e.name = reinterpret_cast<const char*>(n->name);
    for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
      xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
      // Keys are names without their namespace prefix, so href and xlink:href on one element share
      // a key and the later one wins.
      e.attrs[reinterpret_cast<const char*>(a->name)] = v != nullptr ? reinterpret_cast<const char*>(v) : "";
      xmlFree(v);
    }
    // The content includes the text of all descendants, so a group also carries the text of its
    // children.
    if (xmlChar* t = xmlNodeGetContent(n)) {
      e.text = reinterpret_cast<const char*>(t);
      xmlFree(t);
    }
    svg.elements.push_back(e);
    collect(n->children, svg);
  }
}

}  // namespace

Svg parseSvg(const std::string& text) {
  Svg svg;
  xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "out.svg", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    // The parse options silence printed messages, but the last error is still recorded and can be
    // fetched here.
    const xmlError* e = xmlGetLastError();
    svg.error = e != nullptr && e->message != nullptr ? e->message : "not well-formed XML";
    return svg;
  }
  collect(xmlDocGetRootElement(doc), svg);
  // The tree can go now, because collect copied names, attributes and text into strings.
  xmlFreeDoc(doc);
  return svg;
}

std::string lineEnds(const SvgElement* line) {
  if (line == nullptr || line->name != "line") return "";
  auto at = [&](const char* name) {
    const auto found = line->attrs.find(name);
    // A missing attribute shows as a question mark instead of failing: a line without y2 could
    // read "0,5 10,?".
    return found == line->attrs.end() ? std::string("?") : found->second;
  };
  return at("x1") + "," + at("y1") + " " + at("x2") + "," + at("y2");
}

}  // namespace wpgconvtest
