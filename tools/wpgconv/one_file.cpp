#include "wpgconv/one_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "host/input.h"
#include "host/session.h"
#include "wpgconv/output.h"

namespace wpgconv {

namespace {

// Opens one input's output file once the format is known.
class FileTarget : public OutputTarget {
 public:
  FileTarget(const Target& target, const std::string& input) : target_(target), input_(input) {
    struct stat st {};
    if ((input == "-" ? ::fstat(STDIN_FILENO, &st) : ::stat(input.c_str(), &st)) == 0) {
      device_ = st.st_dev;
      inode_ = st.st_ino;
      known_ = true;
    }
  }
  Output* open(Format format, std::string& error) override {
    const std::string path = outputPath(target_, input_, format);
    struct stat st {};
    // Through links and hard links alike, writing onto the input would destroy it.
    if (known_ && path != "-" && ::stat(path.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) {
      error = "the output " + path + " is this input file; nothing written";
      return nullptr;
    }
    file_ = FileOutput::open(path, error);
    return file_.get();
  }
  // Puts the file in place; without a call the file is never made.
  bool commit(std::string& error) { return file_ != nullptr && file_->commit(error); }

 private:
  const Target& target_;
  const std::string& input_;
  std::unique_ptr<FileOutput> file_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool known_ = false;
};

}  // namespace

wpghost::InputLimits inputLimits(const Options& o) {
  wpghost::InputLimits limits;
  limits.maxBytes = o.maxInput;
  if (!o.bare) limits.signature = wpghost::kWpgSignature;
  return limits;
}

FileOutcome convertOne(const std::string& input, const Options& o, const Target& target,
                       const wpghost::Filter& filter) {
  FileOutcome r;
  std::string why;
  const auto in = wpghost::InputFile::open(input, why, inputLimits(o));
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
  if (c.result.cut) {
    // Written as far as it was read, and a failure all the same, as a cut archive is.
    r.message = input + ": warning: " + wpghost::describeCut(c.result) + "; written as far as it was read";
    return r;
  }
  r.ok = true;
  if (c.outsideFrame) r.message = input + ": warning: the drawing lies outside its frame; --fit shows what is drawn";
  return r;
}

}  // namespace wpgconv
