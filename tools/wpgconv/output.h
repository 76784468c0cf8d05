// Where a conversion's bytes go: a buffered writer that the writers fill as they go, so that an
// output of any size costs a buffer, never a copy of itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wpgconv {

class Output {
 public:
  virtual ~Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void put(char c) {
    if (at_ == end_) room(1);
    *at_++ = c;
  }
  void write(std::string_view s) {
    if (static_cast<std::size_t>(end_ - at_) < s.size()) {
      large(s.data(), s.size());
      return;
    }
    for (const char c : s) *at_++ = c;
  }
  void write(std::span<const uint8_t> bytes) {
    write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // A number as SVG writes it: rounded to three decimals, without trailing zeros.
  void number(double v);
  void integer(long long v);
  // "#rrggbb".
  void hexColor(uint8_t r, uint8_t g, uint8_t b);

 protected:
  Output() = default;
  // Makes room for at least `n` more bytes at at_, moving what is written on.
  virtual void room(std::size_t n) = 0;
  // Takes `n` bytes that do not fit the room there is.
  virtual void large(const char* data, std::size_t n);
  char* at_ = nullptr;
  char* end_ = nullptr;
};

// Everything in memory, in one string.
class MemoryOutput : public Output {
 public:
  MemoryOutput() = default;
  // What was written so far.
  const std::string& text();
  std::size_t size() const { return used(); }
  // Puts `s` at `offset` of what was written, moving the rest on.
  void insert(std::size_t offset, std::string_view s);

 private:
  std::size_t used() const { return at_ - text_.data(); }
  void room(std::size_t n) override;
  std::string text_;
};

// A file written under a temporary name beside its path and renamed into place when committed,
// so that a failure never leaves a half-written file; or standard output, for the path "-". A
// symbolic link is followed to the file it names, which is the one replaced; a device or a FIFO
// is written directly.
class FileOutput : public Output {
 public:
  static std::unique_ptr<FileOutput> open(const std::string& path, std::string& error);
  ~FileOutput() override;
  // Writes what is buffered and puts the file in place; false with the reason when anything
  // failed since it was opened.
  bool commit(std::string& error);

 private:
  FileOutput() = default;
  void room(std::size_t n) override;
  void large(const char* data, std::size_t n) override;
  void drain(const char* data, std::size_t n);
  void flush();
  int name();
  int copyIntoPlace();
  std::string path_, temp_, final_;  // as given, the temporary file, the file it replaces
  bool unnamed_ = false;             // made without a name (O_TMPFILE), named by commit
  int fd_ = -1;
  int errno_ = 0;  // the first write error
  bool committed_ = false;
  std::vector<char> buffer_;
};

}  // namespace wpgconv
