/*
 * Builds a PNG in memory from a bitmap's scan lines. begin checks the header, settles the palette
 * and picks a mode, which fixes the PNG's pixel format, the bytes of a white row and how scanLine
 * converts its input. Rows then go to the encoder as they arrive, and end fills up with white rows
 * and takes the finished PNG. The encoder exists only between a successful begin and end; without
 * it the other two calls do nothing.
 */
#include "wpgconv/bitmap.h"

#include <algorithm>

namespace wpgconv {

namespace {

using wpghost::Rgb;

constexpr Rgb kWhite{255, 255, 255};

// Bitmaps are large and mostly runs or smooth: libdeflate's fastest level packs them within a few
// per cent of its default, and 8-bit rows filtered pack to a half or less of what they do as they are.
constexpr int kBitmapLevel = 1;

// Gives the first match if the colour occurs twice. The index fits a byte because begin cuts the
// palette to 16 or 256 entries before it searches.
std::optional<uint8_t> find(const std::vector<Rgb>& palette, Rgb c) {
  for (std::size_t i = 0; i < palette.size(); ++i) {
    if (palette[i] == c) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

}  // namespace

void BitmapPng::begin(const wpghost::Picture& picture) {
  const VwBitmapHeader& h = picture.bitmap;
  width_ = h.width;
  height_ = h.height;
  if (width_ == 0 || height_ == 0) {
    error_ = "bitmap of " + std::to_string(width_) + " x " + std::to_string(height_) + " pixels has nothing to show";
    return;
  }
  palette_ = picture.palette;
  std::size_t entries = 0;
  switch (h.bitsPerPixel) {
    case 1: mode_ = Mode::kGray1; break;
    case 4: mode_ = Mode::kIndexed4; entries = 16; break;
    case 8: mode_ = Mode::kIndexed8; entries = 256; break;
    case 24: mode_ = Mode::kRgb; break;
    default:
      error_ = "bitmap of " + std::to_string(h.bitsPerPixel) + " bits per pixel cannot be shown";
      return;
  }
  // Indices beyond the announced palette show black, like any unnamed entry.
  if (entries != 0 && palette_.size() < entries) palette_.resize(entries, Rgb{0, 0, 0});
  // Surplus entries go, so that a white found below has an index a pixel can hold, and a white
  // added to 16 colours lands at index 16.
  if (entries != 0 && palette_.size() > entries) palette_.resize(entries);

  // Rows that never come are white: find a white entry, or make room for one.
  uint8_t whiteIndex = 0;
  if (mode_ == Mode::kIndexed4 || mode_ == Mode::kIndexed8) {
    if (const auto w = find(palette_, kWhite)) {
      whiteIndex = *w;
    } else if (mode_ == Mode::kIndexed4) {
      // Sixteen colours without white need a 17th entry, which 4 bits cannot address, so the
      // pixels are widened to 8 bits.
      mode_ = Mode::kIndexed4As8;
      palette_.push_back(kWhite);
      whiteIndex = 16;
    } else {
      // All 256 indices are taken, counting the black filling, so there is no room for white and
      // the colours are written out as RGB.
      mode_ = Mode::kPaletteAsRgb;
    }
  }
  switch (mode_) {
    case Mode::kGray1:
      encoder_ = std::make_unique<PngEncoder>(width_, height_, PngColor::kGray, 1, palette_, PngFiltering::kNone,
                                              kBitmapLevel);
      whiteRow_.assign(encoder_->rowBytes(), 0xFF);
      break;
    case Mode::kIndexed4:
      encoder_ = std::make_unique<PngEncoder>(width_, height_, PngColor::kIndexed, 4, palette_, PngFiltering::kNone,
                                              kBitmapLevel);
      // Puts the index in both halves of the byte, for two pixels: index 7 gives 0x77.
      whiteRow_.assign(encoder_->rowBytes(), static_cast<uint8_t>(whiteIndex * 0x11));
      break;
    case Mode::kIndexed4As8:
    case Mode::kIndexed8:
      encoder_ = std::make_unique<PngEncoder>(width_, height_, PngColor::kIndexed, 8, palette_,
                                              PngFiltering::kAdaptive, kBitmapLevel);
      whiteRow_.assign(encoder_->rowBytes(), whiteIndex);
      break;
    case Mode::kPaletteAsRgb:
    case Mode::kRgb:
      encoder_ = std::make_unique<PngEncoder>(width_, height_, PngColor::kRgb, 8, palette_, PngFiltering::kAdaptive,
                                              kBitmapLevel);
      whiteRow_.assign(encoder_->rowBytes(), 0xFF);
      break;
  }
}

void BitmapPng::scanLine(std::span<const uint8_t> row) {
  // Rows beyond the announced height are dropped and not counted.
  if (!encoder_ || rowsReceived_ >= height_) return;
  ++rowsReceived_;
  switch (mode_) {
    case Mode::kIndexed4As8:
      scratch_.resize(width_);
      for (uint32_t x = 0; x < width_; ++x) {
        const std::size_t at = x / 2;
        const uint8_t b = at < row.size() ? row[at] : 0;
        // The left pixel is in the high half: 0x3A gives 3, then 10. Pixels past the end of a
        // short row take index 0.
        scratch_[x] = (x % 2 == 0) ? static_cast<uint8_t>(b >> 4) : static_cast<uint8_t>(b & 0x0F);
      }
      encoder_->row(scratch_);
      break;
    case Mode::kPaletteAsRgb:
      scratch_.resize(static_cast<std::size_t>(width_) * 3);
      for (uint32_t x = 0; x < width_; ++x) {
        // The palette has exactly 256 entries in this mode, so any byte is a valid index.
        const Rgb c = x < row.size() ? palette_[row[x]] : Rgb{};
        scratch_[3 * x] = c.r;
        scratch_[3 * x + 1] = c.g;
        scratch_[3 * x + 2] = c.b;
      }
      encoder_->row(scratch_);
      break;
    default:
      // In the remaining modes the row already has the layout the encoder was set up for.
      encoder_->row(row);
      break;
  }
}

// With 7 rows received of 10, three white ones are added. Dropping the encoder afterwards makes a
// second end, or a late row, do nothing.
void BitmapPng::end() {
  if (!encoder_) return;
  while (encoder_->rowsWritten() < height_) encoder_->row(whiteRow_);
  png_ = encoder_->finish();
  encoder_.reset();
}

}  // namespace wpgconv
