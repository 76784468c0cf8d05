// Where each output goes: the target -o names and the output file of each input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wpgconv/convert.h"

namespace wpgconv {

struct Options;

// Where one input's output goes.
struct Target {
  enum Kind { kStdout, kFile, kBeside, kInDirectory } kind = kBeside;
  std::string path;  // the file, or the directory
};

// The target the options name, or none (after saying why on standard error) when they name
// none that works for the inputs.
std::optional<Target> targetOf(const Options& o);

// The output path of `input` written as `format` ("-" for standard output).
std::string outputPath(const Target& t, const std::string& input, Format format);

// For each input of a batch, why it is not to be converted: empty when it may be; else its
// output would be another input's output, or another input. Without a format the picture's
// kind picks .svg or .png, so outputs that differ only there count as one. Names compare without
// regard to case in folders whose file system ignores it.
std::vector<std::string> clashesOf(const Target& t, const std::vector<std::string>& inputs, Format format);

// The format a path's extension names: .svg, .png, .trace or .txt.
std::optional<Format> formatOfPath(const std::string& path);

bool endsWith(const std::string& s, const std::string& tail);
bool isDirectory(const std::string& path);

// Writes all of `bytes` to the file descriptor; false when the system refuses.
bool writeAll(int fd, const std::vector<uint8_t>& bytes);

}  // namespace wpgconv
