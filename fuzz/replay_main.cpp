// Replays fuzz inputs through the session harness, with any compiler: every file under the
// directories given is one input. After --raw, files are WPG files as they come, and each is
// replayed under a set of host scripts: straight through, stopping at every break with saves and
// restores, with a second open, and under both file ids.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "host_session.h"

namespace fs = std::filesystem;
using wpgfuzz::scriptByte;

namespace {

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Scripts for files that come without one.
std::vector<std::vector<uint8_t>> rawScripts() {
  using namespace wpgfuzz;
  std::vector<std::vector<uint8_t>> scripts;
  scripts.push_back({});
  for (unsigned every = 1; every <= 3; ++every) {
    std::vector<uint8_t> s;
    for (unsigned i = 0; i < 255; ++i) {
      if (i % every != 0) {
        s.push_back(scriptByte(kAnswerGo));
        continue;
      }
      switch ((i / every) % 4) {
        case 0: s.push_back(scriptByte(kAnswerStop, kActionSave, 1)); break;
        case 1: s.push_back(scriptByte(kAnswerMinusOne, kActionReadOn)); break;
        case 2: s.push_back(scriptByte(kAnswerStop, kActionRestore, 1)); break;
        default: s.push_back(scriptByte(kAnswerHighGo)); break;
      }
    }
    scripts.push_back(s);
  }
  // Read to the end, then come back to the start of the picture.
  scripts.push_back({scriptByte(kAnswerStop, kActionSave, 2), scriptByte(kAnswerGo, kActionRestore, 2),
                     scriptByte(kAnswerGo, kActionRestore, 0)});
  return scripts;
}

int replayRaw(const fs::path& path) {
  using namespace wpgfuzz;
  static const uint8_t kOptions[] = {
      0, 1, kOptionSecondOpen, kOptionSecondOpen | kOptionNoClose | kOptionOtherId, kOptionHighCountBits};
  const std::vector<uint8_t> file = readFile(path);
  int n = 0;
  for (const std::vector<uint8_t>& script : rawScripts()) {
    for (uint8_t options : kOptions) {
      const std::vector<uint8_t> input = makeInput(file, options, script);
      runSession(input.data(), input.size());
      ++n;
    }
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  bool raw = false;
  int inputs = 0;
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--raw") == 0) {
      raw = true;
      continue;
    }
    const fs::path root(argv[i]);
    std::error_code ec;
    if (!fs::exists(root, ec)) {
      std::printf("skipped %s: not there\n", argv[i]);
      continue;
    }
    std::vector<fs::path> paths;
    if (fs::is_directory(root)) {
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) paths.push_back(entry.path());
      }
    } else {
      paths.push_back(root);
    }
    for (const fs::path& path : paths) {
      std::fprintf(stderr, "replaying %s\n", path.c_str());
      if (raw) {
        inputs += replayRaw(path);
      } else {
        const std::vector<uint8_t> input = readFile(path);
        wpgfuzz::runSession(input.data(), input.size());
        ++inputs;
      }
      ++files;
    }
  }
  std::printf("replayed %d inputs from %d files\n", inputs, files);
  return 0;
}
