// Writes the example files into a directory: make_examples DIR
#include <cstdio>
#include <string>

#include "examples/examples.h"

// Exits with 2 on a wrong argument count and 1 at the first file that fails; files already written
// stay.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  for (const wpgexamples::Example& e : wpgexamples::all()) {
    const std::string path = std::string(argv[1]) + "/" + e.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    // fclose is checked too, because buffered bytes may reach the disk only then.
    if (f == nullptr || std::fwrite(e.bytes.data(), 1, e.bytes.size(), f) != e.bytes.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s: %s\n", path.c_str(), e.note.c_str());
  }
  return 0;
}
