// The callback stream as text: one stable line per So call and per entry-point result, with
// payload fields by name and rows as hex. The form to debug with and to compare in tests.
#pragma once

#include <string>

#include "host/session.h"

namespace wpgconv {

class TraceWriter : public wpghost::Callbacks {
 public:
  void sectionKind(int32_t kind) override;
  void abort(int32_t value) override;
  void bitmapHeader(const VwBitmapHeader& h) override;
  void vectorHeader(const VwVectorHeader& h) override;
  void paletteBegin() override;
  void paletteEntry(int32_t red, int32_t green, int32_t blue) override;
  void paletteEnd() override;
  void scanLine(std::span<const uint8_t> row) override;
  void drawAttr(int32_t code, std::span<const uint8_t> payload) override;
  void drawItem(int32_t code, std::span<const uint8_t> payload) override;
  void extension(int32_t code, std::span<const uint8_t> payload) override;
  void breakCall(int32_t code, int32_t second, int32_t answer) override;
  void entryResult(wpghost::Entry entry, int16_t status) override;

  const std::string& text() const { return text_; }

 private:
  void line(const std::string& s) { text_ += s + '\n'; }
  std::string text_;
  int paletteIndex_ = 0;
  uint32_t row_ = 0;
};

// The name of a drawing attribute or item code, or "?" for one the filter does not send.
const char* codeName(int32_t code);

}  // namespace wpgconv
