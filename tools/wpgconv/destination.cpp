#include "wpgconv/destination.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "wpgconv/options.h"

namespace wpgconv {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withoutExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return path;
  return path.substr(0, dot);
}

}  // namespace

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::optional<Format> formatOfPath(const std::string& path) {
  const std::string p = lower(path);
  if (endsWith(p, ".svg")) return Format::kSvg;
  if (endsWith(p, ".png")) return Format::kPng;
  if (endsWith(p, ".trace") || endsWith(p, ".txt")) return Format::kTrace;
  return std::nullopt;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<Target> targetOf(const Options& o) {
  const bool several = o.inputs.size() > 1;
  Target target;
  if (o.output) {
    const std::string& out = *o.output;
    if (out == "-") {
      if (several) {
        usageError("several inputs cannot all go to standard output; use -o DIR/");
        return std::nullopt;
      }
      target.kind = Target::kStdout;
    } else if (endsWith(out, "/") || isDirectory(out)) {
      if (!isDirectory(out)) {
        usageError("no directory " + out);
        return std::nullopt;
      }
      target.kind = Target::kInDirectory;
      target.path = out;
    } else {
      if (several) {
        usageError("several inputs need a directory for -o, such as -o " + out + "/");
        return std::nullopt;
      }
      if (o.format == Format::kAuto && !formatOfPath(out)) {
        usageError("cannot tell the format from " + out + "; name it .svg, .png or .trace, or use --format");
        return std::nullopt;
      }
      target.kind = Target::kFile;
      target.path = out;
    }
  } else if (!several && (o.format == Format::kTrace || o.inputs[0] == "-")) {
    target.kind = Target::kStdout;
  }
  for (const std::string& input : o.inputs) {
    if (input == "-" && target.kind != Target::kStdout && target.kind != Target::kFile) {
      usageError("standard input has no name to write beside; use -o");
      return std::nullopt;
    }
  }
  return target;
}

std::string outputPath(const Target& t, const std::string& input, Format format) {
  switch (t.kind) {
    case Target::kFile: return t.path;
    case Target::kInDirectory: {
      std::string dir = t.path;
      if (!endsWith(dir, "/")) dir += '/';
      return dir + withoutExtension(baseName(input)) + extension(format);
    }
    case Target::kBeside: return withoutExtension(input) + extension(format);
    case Target::kStdout: break;
  }
  return "-";
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace wpgconv
