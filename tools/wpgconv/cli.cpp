#include "wpgconv/cli.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/input.h"
#include "wpgconv/convert.h"
#include "wpgconv/info.h"
#include "wpgconv/output.h"
#include "wpgfilter/version.h"

namespace wpgconv {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char* const kHelp =
    "Usage: wpgconv [OPTION]... FILE...\n"
    "Converts WordPerfect Graphics (WPG) files: a drawing to SVG, a bitmap to PNG.\n"
    "\n"
    "  -o, --output OUT     write to OUT (its extension .svg, .png or .trace picks the\n"
    "                       format), '-' for standard output, or DIR/ for each input's\n"
    "                       output in DIR; without it the output goes beside the input\n"
    "  -f, --format FORMAT  svg, png or trace, whatever OUT says\n"
    "      --trace          the same as --format trace: every callback as a line of text,\n"
    "                       to standard output unless -o says otherwise\n"
    "      --info           tell what the file holds: kind, frame or size, palette and\n"
    "                       the records by type\n"
    "  -d, --dpi N          resolution of a drawing written as PNG (default 96)\n"
    "      --fit            a drawing's picture covers what is drawn instead of its frame\n"
    "      --bare           read a file without the WPG signature as a bare record stream\n"
    "      --filter PATH    read through the filter library at PATH instead of the\n"
    "                       linked one\n"
    "  -j, --jobs N         convert N files at a time (default: the number of cores)\n"
    "  -q, --quiet          no progress bar and no summary line\n"
    "  -h, --help           show this help\n"
    "  -V, --version        show the version of wpgconv and of the filter library\n"
    "\n"
    "Exit status: 0 when every file converted, 1 when any failed, 2 for bad usage.\n";

struct Options {
  std::vector<std::string> inputs;
  std::optional<std::string> output;
  Format format = Format::kAuto;
  bool info = false;
  double dpi = 96;
  bool fit = false;
  bool bare = false;
  std::string filterPath;
  int jobs = 0;
  bool quiet = false;
};

void usageError(const std::string& message) {
  std::fprintf(stderr, "wpgconv: %s\nTry 'wpgconv --help' for more information.\n", message.c_str());
}

std::optional<Format> parseFormat(const std::string& s) {
  if (s == "svg") return Format::kSvg;
  if (s == "png") return Format::kPng;
  if (s == "trace") return Format::kTrace;
  return std::nullopt;
}

bool parseNumber(const std::string& s, long lo, long hi, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Returns the exit status for bad usage, or -1 when the options are good.
int parseOptions(int argc, char** argv, Options& o, bool& done) {
  done = false;
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
      o.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyFiles = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    if (arg.rfind("--", 0) == 0) {
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasValue = true;
      }
    } else if (arg.size() > 2) {  // -oOUT, -j4
      value = arg.substr(2);
      arg = arg.substr(0, 2);
      hasValue = true;
    }
    auto needValue = [&](std::string& into) {
      if (hasValue) {
        into = value;
        return true;
      }
      if (i + 1 >= argc) {
        usageError("option " + arg + " needs a value");
        return false;
      }
      into = argv[++i];
      return true;
    };
    auto noValue = [&]() {
      if (!hasValue) return true;
      usageError("option " + arg + " takes no value");
      return false;
    };
    std::string v;
    if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      done = true;
      return kExitOk;
    } else if (arg == "-V" || arg == "--version") {
      // The program and the library share the project's version; this is the library's as built.
      std::printf("wpgconv %s\nwpgfilter library %s\n", WPGFILTER_VERSION_STRING, WPGFILTER_VERSION_STRING);
      done = true;
      return kExitOk;
    } else if (arg == "-o" || arg == "--output") {
      if (!needValue(v)) return kExitUsage;
      o.output = v;
    } else if (arg == "-f" || arg == "--format") {
      if (!needValue(v)) return kExitUsage;
      const auto f = parseFormat(v);
      if (!f) {
        usageError("unknown format '" + v + "' (svg, png or trace)");
        return kExitUsage;
      }
      o.format = *f;
    } else if (arg == "--trace") {
      if (!noValue()) return kExitUsage;
      o.format = Format::kTrace;
    } else if (arg == "--info") {
      if (!noValue()) return kExitUsage;
      o.info = true;
    } else if (arg == "-d" || arg == "--dpi") {
      long n = 0;
      if (!needValue(v)) return kExitUsage;
      if (!parseNumber(v, 1, 9600, n)) {
        usageError("--dpi wants a whole number from 1 to 9600, not '" + v + "'");
        return kExitUsage;
      }
      o.dpi = static_cast<double>(n);
    } else if (arg == "--fit") {
      if (!noValue()) return kExitUsage;
      o.fit = true;
    } else if (arg == "--bare") {
      if (!noValue()) return kExitUsage;
      o.bare = true;
    } else if (arg == "--filter") {
      if (!needValue(v)) return kExitUsage;
      o.filterPath = v;
    } else if (arg == "-j" || arg == "--jobs") {
      long n = 0;
      if (!needValue(v)) return kExitUsage;
      if (!parseNumber(v, 1, 1024, n)) {
        usageError("--jobs wants a whole number from 1 to 1024, not '" + v + "'");
        return kExitUsage;
      }
      o.jobs = static_cast<int>(n);
    } else if (arg == "-q" || arg == "--quiet") {
      if (!noValue()) return kExitUsage;
      o.quiet = true;
    } else {
      usageError("unknown option " + arg);
      return kExitUsage;
    }
  }
  if (o.inputs.empty()) {
    usageError("no input file");
    return kExitUsage;
  }
  return -1;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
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

// Where one input's output goes.
struct Target {
  enum Kind { kStdout, kFile, kBeside, kInDirectory } kind = kBeside;
  std::string path;  // the file, or the directory
};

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

// Opens one input's output file once the format is known.
class FileTarget : public OutputTarget {
 public:
  FileTarget(const Target& target, const std::string& input) : target_(target), input_(input) {}
  Output* open(Format format, std::string& error) override {
    file_ = FileOutput::open(outputPath(target_, input_, format), error);
    return file_.get();
  }
  // Puts the file in place; without a call the file is never made.
  bool commit(std::string& error) { return file_ != nullptr && file_->commit(error); }

 private:
  const Target& target_;
  const std::string& input_;
  std::unique_ptr<FileOutput> file_;
};

struct FileOutcome {
  bool ok = false;
  // Why it failed, or a warning: one line for standard error, without the program's name.
  std::string message;
};

FileOutcome convertOne(const std::string& input, const Options& o, const Target& target,
                       const wpghost::Filter& filter) {
  FileOutcome r;
  std::string why;
  const auto in = wpghost::InputFile::open(input, why);
  if (!in) {
    r.message = input + ": cannot read: " + why;
    return r;
  }
  ConvertOptions co;
  co.format = o.format;
  if (co.format == Format::kAuto && target.kind == Target::kFile) co.format = *formatOfPath(target.path);
  co.dpi = o.dpi;
  co.fit = o.fit;
  co.bare = o.bare;
  co.filter = &filter;
  FileTarget out(target, input);
  const Converted c = convert(in->bytes(), co, out);
  if (c.written) {
    std::string werr;
    if (!out.commit(werr)) {
      r.message = input + ": " + werr;
      return r;
    }
  }
  if (!c.ok) {
    r.message = input + ": " + c.error;
    return r;
  }
  r.ok = true;
  if (c.outsideFrame) r.message = input + ": warning: the drawing lies outside its frame; --fit shows what is drawn";
  return r;
}

int runInfo(const Options& o, const wpghost::Filter& filter) {
  int status = kExitOk;
  for (const std::string& input : o.inputs) {
    std::string why;
    const auto in = wpghost::InputFile::open(input, why);
    if (!in) {
      std::fprintf(stderr, "wpgconv: %s: cannot read: %s\n", input.c_str(), why.c_str());
      status = kExitFailed;
      continue;
    }
    bool ok = false;
    std::string error;
    const std::string text = describeFile(input, in->bytes(), o.bare, filter, ok, error);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    if (!ok) {
      std::fprintf(stderr, "wpgconv: %s: %s\n", input.c_str(), error.c_str());
      status = kExitFailed;
    }
  }
  return status;
}

// The progress bar on standard error, drawn only when it is a terminal.
class Progress {
 public:
  Progress(std::size_t total, bool show) : total_(total), show_(show) {}
  void message(const std::string& line) {
    clear();
    std::fprintf(stderr, "wpgconv: %s\n", line.c_str());
    draw();
  }
  void step() {
    ++done_;
    draw();
  }
  void clear() {
    if (show_) std::fputs("\r\033[K", stderr);
  }

 private:
  void draw() {
    if (!show_) return;
    constexpr std::size_t kWidth = 30;
    const std::size_t filled = total_ == 0 ? kWidth : done_ * kWidth / total_;
    std::string bar(filled, '#');
    bar.resize(kWidth, '.');
    std::fprintf(stderr, "\r\033[K[%s] %zu/%zu", bar.c_str(), done_, total_);
    std::fflush(stderr);
  }
  std::size_t total_;
  std::size_t done_ = 0;
  bool show_;
};

int defaultJobs() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

// Converts several files, each in a process of its own, so that a file that brings a worker down
// takes no other file with it, and a filter loaded with --filter need not be safe to use from
// several threads.
int runBatch(const Options& o, const Target& target, const wpghost::Filter& filter) {
  const int jobs = o.jobs > 0 ? o.jobs : defaultJobs();
  Progress progress(o.inputs.size(), !o.quiet && ::isatty(STDERR_FILENO) != 0);
  struct Worker {
    std::size_t index;
    int pipe;
  };
  std::map<pid_t, Worker> running;
  std::size_t next = 0, converted = 0, failed = 0;
  std::fflush(stdout);
  std::fflush(stderr);

  auto collect = [&]() {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0) return false;
    const auto it = running.find(pid);
    if (it == running.end()) return true;
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(it->second.pipe, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
      if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(it->second.pipe);
    const std::string& input = o.inputs[it->second.index];
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ok) {
      ++converted;
      if (!text.empty()) progress.message(text);
    } else {
      ++failed;
      if (text.empty()) {
        text = input + (WIFSIGNALED(status) ? ": the conversion crashed (signal " + std::to_string(WTERMSIG(status)) + ")"
                                            : ": the conversion failed");
      }
      progress.message(text);
    }
    progress.step();
    running.erase(it);
    return true;
  };

  while (next < o.inputs.size() || !running.empty()) {
    while (next < o.inputs.size() && running.size() < static_cast<std::size_t>(jobs)) {
      int fds[2];
      if (::pipe(fds) != 0) break;
      const pid_t pid = ::fork();
      if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        break;
      }
      if (pid == 0) {
        ::close(fds[0]);
        const FileOutcome r = convertOne(o.inputs[next], o, target, filter);
        if (!r.message.empty()) {
          const std::vector<uint8_t> msg(r.message.begin(), r.message.end());
          (void)writeAll(fds[1], msg);
        }
        ::_exit(r.ok ? 0 : 1);
      }
      ::close(fds[1]);
      running[pid] = Worker{next, fds[0]};
      ++next;
    }
    if (running.empty()) {  // no worker could be started: convert here
      const FileOutcome r = convertOne(o.inputs[next], o, target, filter);
      if (r.ok) {
        ++converted;
      } else {
        ++failed;
      }
      if (!r.message.empty()) progress.message(r.message);
      progress.step();
      ++next;
      continue;
    }
    if (!collect()) break;
  }
  progress.clear();
  if (!o.quiet) {
    std::fprintf(stderr, "wpgconv: %zu of %zu files converted, %zu failed\n", converted, o.inputs.size(), failed);
  }
  return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  Options o;
  bool done = false;
  const int parsed = parseOptions(argc, argv, o, done);
  if (done || parsed >= 0) return parsed;

  std::unique_ptr<wpghost::LoadedFilter> loaded;
  const wpghost::Filter* filter = &wpghost::linkedFilter();
  if (!o.filterPath.empty()) {
    std::string why;
    loaded = wpghost::LoadedFilter::load(o.filterPath, why);
    if (!loaded) {
      std::fprintf(stderr, "wpgconv: %s: %s\n", o.filterPath.c_str(), why.c_str());
      return kExitUsage;
    }
    filter = &loaded->filter();
  }

  if (o.info) {
    if (o.output) {
      usageError("--info writes to standard output; it takes no -o");
      return kExitUsage;
    }
    return runInfo(o, *filter);
  }

  const bool several = o.inputs.size() > 1;
  Target target;
  if (o.output) {
    const std::string& out = *o.output;
    if (out == "-") {
      if (several) {
        usageError("several inputs cannot all go to standard output; use -o DIR/");
        return kExitUsage;
      }
      target.kind = Target::kStdout;
    } else if (endsWith(out, "/") || isDirectory(out)) {
      if (!isDirectory(out)) {
        usageError("no directory " + out);
        return kExitUsage;
      }
      target.kind = Target::kInDirectory;
      target.path = out;
    } else {
      if (several) {
        usageError("several inputs need a directory for -o, such as -o " + out + "/");
        return kExitUsage;
      }
      if (o.format == Format::kAuto && !formatOfPath(out)) {
        usageError("cannot tell the format from " + out + "; name it .svg, .png or .trace, or use --format");
        return kExitUsage;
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
      return kExitUsage;
    }
  }

  if (!several) {
    const FileOutcome r = convertOne(o.inputs[0], o, target, *filter);
    if (!r.message.empty()) std::fprintf(stderr, "wpgconv: %s\n", r.message.c_str());
    return r.ok ? kExitOk : kExitFailed;
  }
  return runBatch(o, target, *filter);
}

}  // namespace wpgconv
