#include "wpgconv/one_file.h"

#include "host/input.h"

namespace wpgconv {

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
  co.bare = o.bare;
  co.filter = &filter;
  const Converted c = convert(in->bytes(), co);
  if (!c.bytes.empty() || c.ok) {
    std::string werr;
    if (!writeFile(outputPath(target, input, c.format), c.bytes, werr)) {
      r.message = input + ": " + werr;
      return r;
    }
  }
  if (!c.ok) {
    r.message = input + ": " + c.error;
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace wpgconv
