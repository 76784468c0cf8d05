#include "session.h"

#include "host/document.h"
#include "host/host_file.h"
#include "host/picture.h"
#include "wpgfilter/wpgfilter.h"

namespace wpgbench {

namespace {

// The benchmark's So routines, on the sink itself: every payload goes to it, every break is
// answered with 0.
struct Delivery : Sink {
  int32_t soBreak(int32_t code, int32_t /*zero*/) {
    if (code == VW_BREAK_ITEM) ++items;
    if (code == VW_BREAK_END) ended = true;
    return 0;
  }
  void bitmapHeader(const VwBitmapHeader* h) { rowBytes = wpghost::rowBytes(*h); }
  void scanLine(const uint8_t* row) { wpgbench::scanLine(*this, row); }
  void drawItem(int32_t code, int32_t size, const void* payload) {
    if (code == VW_ITEM_POINTS) {
      pointBatch(*this, payload, static_cast<uint32_t>(size) / 4);
    } else {
      touch(*this, payload, static_cast<uint32_t>(size));
    }
  }
  void drawAttr(int32_t /*code*/, int32_t size, const void* payload) {
    touch(*this, payload, static_cast<uint32_t>(size));
  }
};

}  // namespace

bool runFilter(const uint8_t* data, std::size_t size, Sink& sink) {
  wpghost::MemoryHostFile file({data, size});
  wpghost::Document doc(wpghost::linkedFilter(), &file.base);
  if (!doc.ready()) return false;
  // The sink's counts and hash go on from where they stand, and come back at the end.
  Delivery delivery;
  static_cast<Sink&>(delivery) = sink;
  doc.attach(delivery, 0);

  VwFileInfo info;
  bool ok = doc.open(VW_FILE_ID_WPG, &info) == VW_OK;
  if (ok) ok = doc.section() == VW_OK;
  // Every break is answered with 0, so one read normally reaches the end; the bound only keeps
  // a faulty filter from spinning here.
  for (int calls = 0; ok && !delivery.ended && calls < 1000000; ++calls) (void)doc.read();
  ok = ok && delivery.ended;
  doc.close();
  sink = delivery;
  return ok;
}

}  // namespace wpgbench
