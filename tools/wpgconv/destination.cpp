/*
 * Decides where each output goes and finds batch inputs whose outputs would collide. The options
 * are first turned into one target for the whole run, and output paths are then derived from that
 * target, the input's name and a format. The clash check builds those same paths ahead of
 * conversion and compares them by resolved folder and name, then by file identity against the
 * inputs. Along the way it may create and remove a small probe file in an output folder.
 */
#include "wpgconv/destination.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "wpgconv/options.h"

namespace wpgconv {

namespace {

// Changes A to Z only, so the result does not depend on the locale and bytes above 0x7F pass
// through.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot of the file name alone: "dir/pic.wpg" gives "dir/pic", while "a.b/pic" and
// ".wpg" stay whole. Without a slash, slash + 1 wraps from npos to 0, so the test for a leading
// dot works there too.
std::string withoutExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return path;
  return path.substr(0, dot);
}

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the file system of `folder` takes two names that differ only in case for one file:
// a file made there is looked up under its name with every letter's case turned.
bool ignoresCase(const std::string& folder) {
  std::string probe = folder + "/.wpgconv-case-XXXXXX";
  // mkstemp writes the name it chose into its argument, so it needs a writable, terminated buffer.
  std::vector<char> name(probe.begin(), probe.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  // Where no probe can be made, names are compared exactly.
  if (fd < 0) return false;
  ::close(fd);
  std::string turned = name.data();
  // Starts after the folder and its slash, so only the probe's own name changes case; the fixed
  // letters in it make sure something does.
  for (std::size_t i = folder.size() + 1; i < turned.size(); ++i) {
    char& c = turned[i];
    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  struct stat made {}, looked {};
  // The same device and inode mean both spellings reached one file. A different file that happens
  // to have the turned name does not count.
  const bool same = ::stat(name.data(), &made) == 0 && ::stat(turned.c_str(), &looked) == 0 &&
                    made.st_dev == looked.st_dev && made.st_ino == looked.st_ino;
  ::unlink(name.data());
  return same;
}

}  // namespace

// Works in two passes: inputs sharing an output are found by grouping on a key, then outputs that
// already exist are matched against the inputs. An input keeps the first reason it is given.
std::vector<std::string> clashesOf(const Target& t, const std::vector<std::string>& inputs, Format format) {
  std::vector<std::string> why(inputs.size());
  // The other kinds do not derive a path from the input's name, so there is nothing to compare.
  if (t.kind != Target::kBeside && t.kind != Target::kInDirectory) return why;
  std::map<std::string, bool> caseless;  // by folder
  std::map<std::string, std::vector<std::size_t>> byName;
  std::vector<std::vector<std::string>> outputs(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::vector<Format> formats{format};
    // The kind of picture is not known yet, so both names it could get are kept for the check
    // against the inputs.
    if (format == Format::kAuto) formats = {Format::kSvg, Format::kPng};
    for (const Format f : formats) outputs[i].push_back(outputPath(t, inputs[i], f));
    // One key for the output whatever its extension: the folder as the system resolves it, and the name.
    const std::string path = outputPath(t, inputs[i], Format::kSvg);
    const std::string folder = folderOf(path);
    char* real = ::realpath(folder.c_str(), nullptr);
    // Resolving the folder makes "out", "./out" and a link to it one key. If it cannot be
    // resolved, the path as written is used.
    std::string key = real != nullptr ? std::string(real) : folder;
    std::free(real);
    // Remembered by folder, so the probe file is made once for each folder and not for each input.
    if (!caseless.count(key)) caseless[key] = ignoresCase(key);
    std::string name = withoutExtension(baseName(path));
    // Under kAuto the extension is left out, so "pic.wpg" and "pic.bak" clash on "pic" even if one
    // would become .svg and the other .png.
    if (format != Format::kAuto) name += extension(format);
    byName[key + "/" + (caseless[key] ? lower(name) : name)].push_back(i);
  }
  for (const auto& [key, group] : byName) {
    if (group.size() < 2) continue;
    for (const std::size_t i : group) {
      // The whole group is refused, with no winner by order: the first member names the second,
      // and the others name the first.
      const std::size_t other = i == group[0] ? group[1] : group[0];
      why[i] = "its output would be the same file as " + inputs[other] + "'s; not converted";
    }
  }
  std::map<std::pair<dev_t, ino_t>, std::size_t> inputFiles;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    struct stat st {};
    // Standard input has no path to look up. When two inputs are the same file, emplace keeps the
    // earlier index.
    if (inputs[i] != "-" && ::stat(inputs[i].c_str(), &st) == 0) inputFiles.emplace(std::pair{st.st_dev, st.st_ino}, i);
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (const std::string& out : outputs[i]) {
      struct stat st {};
      // An output that does not exist yet cannot be one of the inputs found above.
      if (!why[i].empty() || ::stat(out.c_str(), &st) != 0) continue;
      const auto it = inputFiles.find({st.st_dev, st.st_ino});
      if (it != inputFiles.end() && it->second != i) {
        why[i] = "its output " + out + " is the input " + inputs[it->second] + "; not converted";
      }
    }
  }
  return why;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Compares in lower case, so "A.SVG" is recognised. No value means the extension names no format.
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

// Needs at least one input, since the first is looked at when there is no -o. Each refusal prints
// its reason before returning none.
std::optional<Target> targetOf(const Options& o) {
  const bool several = o.inputs.size() > 1;
  Target target;
  if (o.output) {
    const std::string& out = *o.output;
    if (out == "-") {
      // Traces are the one format of which several may follow each other on standard output.
      if (several && o.format != Format::kTrace) {
        usageError("several inputs cannot all go to standard output; use -o DIR/");
        return std::nullopt;
      }
      target.kind = Target::kStdout;
    } else if (endsWith(out, "/") || isDirectory(out)) {
      // A trailing slash asks for a directory, and one that is missing is refused here and not
      // created.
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
      // The extension matters only while the format is open; with --format any file name is
      // accepted.
      if (o.format == Format::kAuto && !formatOfPath(out)) {
        usageError("cannot tell the format from " + out + "; name it .svg, .png or .trace, or use --format");
        return std::nullopt;
      }
      target.kind = Target::kFile;
      target.path = out;
    }
  } else if (o.format == Format::kTrace || (!several && o.inputs[0] == "-")) {
    // Without -o, traces and a lone standard input go to standard output. Otherwise the target
    // keeps its default, beside each input.
    target.kind = Target::kStdout;
  }
  for (const std::string& input : o.inputs) {
    if (input == "-" && target.kind == Target::kInDirectory) {
      usageError("standard input has no name to put in " + target.path + "; name the output file with -o");
      return std::nullopt;
    }
    // Reached when "-" is one of several inputs and there is no -o.
    if (input == "-" && target.kind != Target::kStdout && target.kind != Target::kFile) {
      usageError("standard input has no name to write beside; use -o");
      return std::nullopt;
    }
  }
  return target;
}

// With the target directory "out", "a/pic.wpg" as SVG becomes "out/pic.svg"; beside the input it
// becomes "a/pic.svg". A named file is returned as given, whatever the format. Callers pass a
// concrete format, as kAuto adds no extension.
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

// A write may take only part of the bytes, so the loop continues from where the last one stopped.
// An interruption by a signal is retried; other errors end the loop with part of the data possibly
// written.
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
