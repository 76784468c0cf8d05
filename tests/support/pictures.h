// Whole pictures for tests that run every kind of input through a host: the real-world files of
// the corpus folder, and a few made by the builder to cover what those files lack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/host.h"

namespace wpgtest {

struct Picture {
  std::string name;
  Bytes bytes;
  uint16_t fileId = VW_FILE_ID_WPG;
};

// Every file under the corpus folder, by its path below it; empty when the folder is absent.
std::vector<Picture> corpusPictures();
bool corpusPresent();

// Bitmaps with repeated rows and early ends, and drawings with every kind of record.
std::vector<Picture> builtPictures();

// What a host sees of one picture from its first VwStreamRead on.
struct Reading {
  bool readable = false;       // opened and scanned to a bitmap or a drawing that was not abandoned
  bool bitmap = false;
  std::vector<Call> section;   // what VwStreamSection sent
  std::vector<Call> calls;     // from the first VwStreamRead on, answering every break with 0
};
Reading readStraight(const Picture& picture);

}  // namespace wpgtest
