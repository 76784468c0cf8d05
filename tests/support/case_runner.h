// Runs vector record cases one record at a time over a bare record stream, as the read loop
// does: reads the header, runs the case, then moves the reader past what the case left of the
// record. Shows what each case sent and where it left the reader and the record length.
#pragma once

#include <cstdint>
#include <vector>

#include "boundary/proc_block.h"
#include "support/host.h"
#include "vector/record_case.h"
#include "wpg/record.h"
#include "wpg/session.h"

namespace wpgtest {

using RecordFn = void (*)(wpg::Session&, wpg::RecordCase&);

class CaseRunner {
 public:
  explicit CaseRunner(Bytes records, uint32_t paletteMode = 0) : host(std::move(records)) {
    host.open(VW_FILE_ID_WPG_BARE);
    host.proc->state.paletteMode = paletteMode;
  }

  wpg::Session session() {
    return wpg::Session{wpg::Reader(host.local->file, host.proc->state.reader), host.proc->state,
                        wpg::SoCalls(*host.proc)};
  }
  wpg::StreamState& state() { return host.proc->state; }

  // Reads the next record header and runs `fn` on the body. Returns the type read (255 runs
  // nothing). Afterwards `rc` is what the case reported and `recordLength` the length it left.
  uint8_t run(RecordFn fn) {
    wpg::Session s = session();
    uint32_t& length = state().save.recordLength;
    const uint8_t type = wpg::readRecordHeader(s.reader, length);
    rc = wpg::RecordCase{};
    if (type == wpg::kEndOfRecords) return type;
    fn(s, rc);
    recordLength = length;
    if (rc.consumed < length) s.reader.skipForward(length - rc.consumed);
    return type;
  }

  // Reads the next record header without running anything: the type and the offset it stood at.
  struct Next {
    uint8_t type;
    int64_t at;
  };
  Next next() {
    wpg::Session s = session();
    const int64_t at = s.reader.position();
    uint32_t length = 0;
    return {wpg::readRecordHeader(s.reader, length), at};
  }

  int64_t position() { return session().reader.position(); }
  const std::vector<Call>& calls() const { return host.rec.calls; }

  Host host;
  wpg::RecordCase rc;
  uint32_t recordLength = 0;
};

}  // namespace wpgtest
