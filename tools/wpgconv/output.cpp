#include "wpgconv/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "wpgconv/signals.h"

namespace wpgconv {

namespace {

constexpr std::size_t kFileBuffer = std::size_t{1} << 16;

// Below this many thousandths a number is exact as an integer count of them, and the nearest
// double to that count over 1000 rounds back to it at three decimals.
constexpr double kExactThousandths = 1e15;

}  // namespace

void Output::large(const char* data, std::size_t n) {
  room(n);
  std::memcpy(at_, data, n);
  at_ += n;
}

void Output::integer(long long v) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  write(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
}

void Output::number(double v) {
  const double thousandths = std::round(v * 1000.0);
  if (!(std::fabs(thousandths) < kExactThousandths)) {  // far out, or not a number: as printf has it
    const double r = thousandths / 1000.0;
    char buf[400];
    int n = std::snprintf(buf, sizeof buf, "%.3f", r);
    n = std::clamp(n, 0, static_cast<int>(sizeof buf) - 1);
    while (n > 0 && buf[n - 1] == '0') --n;
    if (n > 0 && buf[n - 1] == '.') --n;
    write(std::string_view(buf, static_cast<std::size_t>(n)));
    return;
  }
  long long k = static_cast<long long>(thousandths);
  if (k == 0) {
    put('0');
    return;
  }
  if (k < 0) {
    put('-');
    k = -k;
  }
  integer(k / 1000);
  const int fraction = static_cast<int>(k % 1000);
  if (fraction == 0) return;
  put('.');
  put(static_cast<char>('0' + fraction / 100));
  if (fraction % 100 == 0) return;
  put(static_cast<char>('0' + fraction / 10 % 10));
  if (fraction % 10 != 0) put(static_cast<char>('0' + fraction % 10));
}

void Output::hexColor(uint8_t r, uint8_t g, uint8_t b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const char text[7] = {'#', kDigits[r >> 4], kDigits[r & 15], kDigits[g >> 4], kDigits[g & 15], kDigits[b >> 4],
                        kDigits[b & 15]};
  write(std::string_view(text, sizeof text));
}

const std::string& MemoryOutput::text() {
  text_.resize(used());
  at_ = end_ = text_.data() + text_.size();
  return text_;
}

void MemoryOutput::insert(std::size_t offset, std::string_view s) {
  text();
  text_.insert(std::min(offset, text_.size()), s);
  at_ = end_ = text_.data() + text_.size();
}

void MemoryOutput::room(std::size_t n) {
  const std::size_t at = text_.empty() ? 0 : used();
  text_.resize(std::max({at + n, 2 * text_.size(), std::size_t{4096}}));
  at_ = text_.data() + at;
  end_ = text_.data() + text_.size();
}

namespace {

// The file a path names once its symbolic links are followed: the path itself when it is no link
// (or names nothing yet), else the end of its chain of links, each relative to its link's folder.
std::string followLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    std::string to(target.data(), static_cast<std::size_t>(n));
    const auto slash = path.find_last_of('/');
    if (to[0] != '/' && slash != std::string::npos) to = path.substr(0, slash + 1) + to;
    path = to;
  }
  return path;  // a loop of links: opening it says so
}

// The name beside `file` that a temporary file of it starts with: ".name" in its folder.
std::string hiddenBeside(const std::string& file) {
  const auto slash = file.find_last_of('/');
  return slash == std::string::npos ? "." + file : file.substr(0, slash + 1) + "." + file.substr(slash + 1);
}

// Makes a temporary file beside `file` (".name.XXXXXX"), noted for the signal handler, and gives
// it the mode a new file would have (`modeError` the errno when that fails): its descriptor and
// name, or -1 and errno. The caller holds the signals.
int temporaryBeside(const std::string& file, std::string& temp, int& modeError) {
  temp = hiddenBeside(file) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return -1;
  noteTemporary(temp.c_str());
  const mode_t mask = ::umask(0);
  ::umask(mask);
  modeError = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  return fd;
}

}  // namespace

std::unique_ptr<FileOutput> FileOutput::open(const std::string& path, std::string& error) {
  std::unique_ptr<FileOutput> out(new FileOutput());
  out->path_ = path;
  out->buffer_.resize(kFileBuffer);
  out->at_ = out->buffer_.data();
  out->end_ = out->at_ + out->buffer_.size();
  if (path == "-") {
    out->fd_ = STDOUT_FILENO;
    return out;
  }
  const std::string file = followLinks(path);
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A device or a FIFO: written where it is, since renaming over it would replace it.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return nullptr;
    }
    out->fd_ = fd;
    return out;
  }
  out->final_ = file;
#ifdef O_TMPFILE
  // A file without a name in the output's folder, named when it is whole: the folder changes
  // once, not three times (a temporary name made, renamed, removed), and a signal leaves nothing
  // behind. Conversions side by side into one folder waited on its lock for most of their time.
  {
    const auto slash = file.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : file.substr(0, slash + 1);
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
      out->fd_ = fd;
      out->unnamed_ = true;
      return out;
    }
  }
#endif
  const SignalsHeld held;
  std::string temp;
  const int fd = temporaryBeside(file, temp, out->errno_);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  out->fd_ = fd;
  out->temp_ = temp;
  return out;
}

FileOutput::~FileOutput() {
  if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
  if (temp_.empty()) return;
  const SignalsHeld held;
  if (!committed_) ::unlink(temp_.c_str());
  forgetTemporary();
}

void FileOutput::drain(const char* data, std::size_t n) {
  while (n > 0 && errno_ == 0) {
    const ssize_t w = ::write(fd_, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      errno_ = errno;
      return;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

void FileOutput::flush() {
  drain(buffer_.data(), static_cast<std::size_t>(at_ - buffer_.data()));
  at_ = buffer_.data();
}

void FileOutput::room(std::size_t /*n*/) { flush(); }

void FileOutput::large(const char* data, std::size_t n) {
  flush();
  if (n < buffer_.size()) {
    std::memcpy(at_, data, n);
    at_ += n;
    return;
  }
  drain(data, n);
}

bool FileOutput::commit(std::string& error) {
  flush();
  if (fd_ == STDOUT_FILENO) {
    committed_ = true;
    if (errno_ == 0) return true;
    error = std::string("cannot write to standard output: ") + std::strerror(errno_);
    return false;
  }
  if (unnamed_ && errno_ == 0) errno_ = name();
  if (::close(fd_) != 0 && errno_ == 0) errno_ = errno;
  fd_ = -1;
  if (errno_ == 0 && !temp_.empty()) {
    const SignalsHeld held;
    if (::rename(temp_.c_str(), final_.c_str()) != 0) {
      errno_ = errno;
    } else {
      forgetTemporary();
    }
  }
  if (errno_ != 0) {
    error = "cannot write " + path_ + ": " + std::strerror(errno_);
    return false;
  }
  committed_ = true;
  return true;
}

// Gives the unnamed file its name: a link to it, or, where a file has the name already, a link
// under a name of its own beside it, renamed over the old one in one step. 0 or the error.
int FileOutput::name() {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  auto linkAs = [&](const std::string& to) -> int {
    if (::linkat(fd_, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    // Without the right to link a descriptor, through its name in /proc.
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
  };
  const SignalsHeld held;
  struct stat st {};
  if (::lstat(final_.c_str(), &st) != 0) {  // most often: nothing has the name yet
    const int e = linkAs(final_);
    if (e == 0) return 0;
    if (e != EEXIST) return copyIntoPlace();
  }
  const std::string stem = hiddenBeside(final_);
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string temp = stem + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    const int t = linkAs(temp);
    if (t == EEXIST) continue;
    if (t != 0) return copyIntoPlace();
    noteTemporary(temp.c_str());
    const int r = ::rename(temp.c_str(), final_.c_str()) == 0 ? 0 : errno;
    if (r != 0) ::unlink(temp.c_str());
    forgetTemporary();
    return r;
  }
  return EEXIST;
}

// Where the unnamed file cannot be linked (no /proc, no right to link a descriptor): its bytes
// copied into a temporary file beside the output, renamed into place. 0 or the error.
int FileOutput::copyIntoPlace() {
  std::string temp;
  int e = 0;
  const int fd = temporaryBeside(final_, temp, e);
  if (fd < 0) return errno;
  std::vector<char> chunk(kFileBuffer);
  for (off_t at = 0; e == 0;) {
    const ssize_t n = ::pread(fd_, chunk.data(), chunk.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) e = errno;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && e == 0;) {
      const ssize_t w = ::write(fd, chunk.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno != EINTR) e = errno;
      if (w > 0) done += w;
    }
    at += n;
  }
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && ::rename(temp.c_str(), final_.c_str()) != 0) e = errno;
  if (e != 0) ::unlink(temp.c_str());
  forgetTemporary();
  return e;
}

}  // namespace wpgconv
