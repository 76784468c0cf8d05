// wpgconv as a person runs it: outputs, formats, messages and exit codes, batches, --info, --trace
// golden files, --filter, the examples and the corpus.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "builder/compound_builder.h"
#include "builder/wpg2_builder.h"
#include "support/cases.h"
#include "examples/examples.h"
#include "support/builder.h"
#include "support/tool.h"

extern char** environ;

namespace {

using wpgconvtest::Bytes;
using wpgconvtest::decodePng;
using wpgconvtest::parseSvg;
using wpgconvtest::readFile;
using wpgconvtest::readText;
using wpgconvtest::TempDir;
using wpgconvtest::wpgconv;
using wpgtest::Body;
using wpgtest::WpgBuilder;

const std::string kExamples = WPGCONV_EXAMPLES_DIR;
const std::string kGolden = WPGCONV_GOLDEN_DIR;
const std::string kData = WPGCONV_TEST_DATA_DIR;

Bytes drawing() { return WpgBuilder().prefix().start(2400, 1200).line(0, 0, 2400, 1200).end().bytes(); }
Bytes bitmap() { return WpgBuilder().prefix().bitmap(8, 2, 1, {0x01, 0x0F, 0x00, 0x01}).end().bytes(); }
Bytes firstBytes(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

struct ErrorCase {
  const char* name;
  Bytes file;
  std::vector<std::string> extraArgs;
  std::string message;  // after "wpgconv: FILE: "
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class Errors : public testing::TestWithParam<ErrorCase> {};

// Every refusal is one line naming the file, exits 1 and leaves no file behind.
TEST_P(Errors, OneLineNamingTheFileAndNoOutput) {
  const ErrorCase& c = GetParam();
  TempDir dir;
  const std::string in = dir / "in.wpg";
  wpgconvtest::writeFile(in, c.file);
  std::vector<std::string> args{in};
  args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
  const auto run = wpgconv(args);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "wpgconv: " + in + ": " + c.message + "\n");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"in.wpg"}) << "a failure left a file behind";
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, Errors,
    testing::Values(
        ErrorCase{"NotWpg", Bytes{'G', 'I', 'F', '8', '9', 'a'}, {}, "not a WPG file"},
        ErrorCase{"EmptyFile", Bytes{}, {}, "not a WPG file"},
        ErrorCase{"Encrypted", WpgBuilder().prefix(16, 0x16, 1).start(10, 10).line(0, 0, 1, 1).bytes(), {}, "encrypted"},
        ErrorCase{"HeaderCutShort", Bytes{0xFF, 0x57, 0x50, 0x43, 16, 0, 0, 0, 1, 0x16}, {},
                  "truncated: the file ends inside its 16-byte header"},
        // The key is there and 0; the data offset points past the end.
        ErrorCase{"HeaderCutShortAfterItsKey", Bytes{0xFF, 0x57, 0x50, 0x43, 16, 0, 0, 0, 1, 0x16, 1, 0, 0, 0}, {},
                  "truncated: the file ends inside its 16-byte header"},
        ErrorCase{"FileType48", WpgBuilder().prefix(16, 48, 0).bytes(), {}, "file type 48, which holds no picture"},
        ErrorCase{"Version3", WpgBuilder().prefix(16, 0x16, 0, 3).start(10, 10).line(0, 0, 1, 1).end().bytes(), {},
                  "WPG version 3 is not supported"},
        ErrorCase{"Version0", WpgBuilder().prefix(16, 0x16, 0, 0).start(10, 10).line(0, 0, 1, 1).end().bytes(), {},
                  "WPG version 0 is not supported"},
        ErrorCase{"CompoundFile", Bytes{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0, 0, 0, 0, 0}, {},
                  "an OLE compound file without a WPG stream that can be read"},
        ErrorCase{"CompoundFileWithoutTheStream",
                  wpgbuild::CompoundBuilder().stream("Contents", Bytes(5000, 1)).build().bytes, {},
                  "an OLE compound file without a WPG stream that can be read"},
        ErrorCase{"CompoundFileHoldingVersion3",
                  wpgbuild::wrapped(WpgBuilder().prefix(16, 0x16, 0, 3).start(10, 10).line(0, 0, 1, 1).end().bytes())
                      .bytes,
                  {}, "the WPG file inside the compound file is of a version that is not supported"},
        ErrorCase{"NoPicture", WpgBuilder().prefix().start(100, 50).end().bytes(), {}, "no picture in the file"},
        ErrorCase{"EmptyFrame", WpgBuilder().prefix().line(0, 0, 5, 5).end().bytes(), {}, "drawing with an empty frame"},
        ErrorCase{"RefusedBitmap", WpgBuilder().prefix().bitmap(65535, 2, 64, {}).bytes(), {},
                  "refused bitmap: its rows are too long for the filter"},
        // The file ends inside the width of the bitmap record; the bytes missing read as 255.
        ErrorCase{"BitmapHeaderCut", firstBytes(bitmap(), 19), {},
                  "truncated: the file ends inside the header of its bitmap"},
        ErrorCase{"UnsupportedDepth", WpgBuilder().prefix().bitmap(8, 2, 3, {0x83, 0x00}).end().bytes(), {},
                  "bitmap of 3 bits per pixel cannot be shown"},
        ErrorCase{"TooLargeAtDpi", WpgBuilder().prefix().start(32000, 32000).line(0, 0, 1, 1).end().bytes(),
                  {"--format", "png", "--dpi", "9600"},
                  "picture of 256000 x 256000 pixels is too large: at most 32767 pixels a side and 268435456 in all; "
                  "--dpi 614 fits"},
        ErrorCase{"BareRecordsWithoutBare", WpgBuilder().start(100, 50).line(0, 0, 5, 5).end().bytes(), {},
                  "not a WPG file"}),
    [](const testing::TestParamInfo<ErrorCase>& i) { return i.param.name; });

TEST(Wpgconv, CannotReadGivesTheSystemsReason) {
  TempDir dir;
  const auto run = wpgconv({dir / "missing.wpg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "wpgconv: " + (dir / "missing.wpg") + ": cannot read: No such file or directory\n");
  const auto dirRun = wpgconv({dir.path()});
  EXPECT_EQ(dirRun.err, "wpgconv: " + dir.path() + ": cannot read: Is a directory\n");
}

TEST(Wpgconv, BadUsageExitsTwo) {
  TempDir dir;
  wpgconvtest::writeFile(dir / "a.wpg", drawing());
  const std::string a = dir / "a.wpg";
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
  };
  for (const Case& c : std::vector<Case>{
           {{}, "wpgconv: no input file"},
           {{"--frobnicate", a}, "wpgconv: unknown option --frobnicate"},
           {{"--dpi", "0", a}, "wpgconv: --dpi wants a whole number from 1 to 9600, not '0'"},
           {{"--format", "gif", a}, "wpgconv: unknown format 'gif' (svg, png or trace)"},
           {{"-o"}, "wpgconv: option -o needs a value"},
           {{a, "-o", dir / "a.jpg"}, "wpgconv: cannot tell the format from " + (dir / "a.jpg") +
                                          "; name it .svg, .png or .trace, or use --format"},
           {{a, a, "-o", dir / "x.svg"}, "wpgconv: several inputs need a directory for -o, such as -o " +
                                             (dir / "x.svg") + "/"},
           {{a, a, "-o", "-"}, "wpgconv: several inputs cannot all go to standard output; use -o DIR/"},
           {{"--filter", dir / "none.so", a}, "wpgconv: " + (dir / "none.so") + ": cannot load the filter library: " +
                                                  (dir / "none.so") + ": cannot open shared object file: No such file or directory"},
       }) {
    const auto run = wpgconv(c.args);
    EXPECT_EQ(run.status, 2) << c.firstLine;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine);
  }
  const auto help = wpgconv({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: wpgconv"), std::string::npos);
}

TEST(Wpgconv, OutputBesideTheInputInTheFormatOfThePicture) {
  TempDir dir;
  wpgconvtest::writeFile(dir / "d.wpg", drawing());
  wpgconvtest::writeFile(dir / "b.wpg", bitmap());
  EXPECT_EQ(wpgconv({dir / "d.wpg"}).status, 0);
  EXPECT_EQ(wpgconv({dir / "b.wpg"}).status, 0);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"b.png", "b.wpg", "d.svg", "d.wpg"}));
  EXPECT_EQ(parseSvg(readText(dir / "d.svg")).error, "");
  EXPECT_EQ(decodePng(readFile(dir / "b.png")).error, "");
}

TEST(Wpgconv, OutputNameAndFormatOptionPickTheFormat) {
  TempDir dir;
  const std::string d = dir / "d.wpg", b = dir / "b.wpg";
  wpgconvtest::writeFile(d, drawing());
  wpgconvtest::writeFile(b, bitmap());
  ASSERT_EQ(wpgconv({d, "-o", dir / "raster.png", "--dpi", "48"}).status, 0);
  const auto raster = decodePng(readFile(dir / "raster.png"));
  EXPECT_EQ(raster.error, "");
  EXPECT_EQ(raster.width, 96u);   // 2 inches at 48 dpi
  EXPECT_EQ(raster.height, 48u);
  ASSERT_EQ(wpgconv({b, "-o", dir / "image.svg"}).status, 0);
  const auto image = parseSvg(readText(dir / "image.svg"));
  ASSERT_EQ(image.error, "");
  EXPECT_EQ(image.count("image"), 1u);
  const auto toStdout = wpgconv({d, "-o", "-", "--format", "png"});
  EXPECT_EQ(toStdout.status, 0);
  EXPECT_EQ(decodePng(Bytes(toStdout.out.begin(), toStdout.out.end())).width, 192u);
  const Bytes file = drawing();
  const auto fromStdin = wpgconv({"-"}, std::string(file.begin(), file.end()));
  EXPECT_EQ(fromStdin.status, 0);
  EXPECT_EQ(parseSvg(fromStdin.out).error, "");
  const auto trace = wpgconv({"--trace", d});
  EXPECT_EQ(trace.status, 0);
  EXPECT_EQ(trace.out.substr(0, 18), "VwStreamOpen -> 0\n");
}

// A 2-bit picture arrives as 4 bits and shows the first four palette entries; a picture whose data
// ends after its first row has white rows after it.
TEST(Wpgconv, BitmapsThroughTheFilter) {
  TempDir dir;
  wpgconvtest::writeFile(dir / "two.wpg", WpgBuilder().prefix().bitmap(4, 2, 2, {0x81, 0x1B, 0x00, 0x01}).end().bytes());
  wpgconvtest::writeFile(dir / "short.wpg", WpgBuilder().prefix().bitmap(16, 3, 1, {0x82, 0x00}).end().bytes());
  ASSERT_EQ(wpgconv({"-q", "-o", dir.path(), dir / "two.wpg", dir / "short.wpg"}).status, 0);
  const auto two = decodePng(readFile(dir / "two.png"));
  ASSERT_EQ(two.error, "");
  EXPECT_EQ(two.bitDepth, 4);
  const uint32_t want[4] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA};
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(two.rgb(x, y), want[x]) << "pixel " << x << "," << y;
  }
  const auto cut = decodePng(readFile(dir / "short.png"));
  ASSERT_EQ(cut.error, "");
  ASSERT_EQ(cut.height, 3u);
  EXPECT_EQ(cut.rgb(3, 0), 0u);
  EXPECT_EQ(cut.rgb(3, 1), 0xFFFFFFu);
  EXPECT_EQ(cut.rgb(3, 2), 0xFFFFFFu);
}

TEST(Wpgconv, BareAsksForARecordStream) {
  TempDir dir;
  wpgconvtest::writeFile(dir / "bare.wpg", WpgBuilder().start(1200, 1200).line(0, 0, 5, 5).end().bytes());
  const auto run = wpgconv({"--bare", dir / "bare.wpg"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(parseSvg(readText(dir / "bare.svg")).count("line"), 1u);
}

TEST(Wpgconv, AFailureLeavesTheOldOutputAsItWas) {
  TempDir dir;
  wpgconvtest::writeFile(dir / "x.wpg", WpgBuilder().prefix().start(100, 50).end().bytes());
  wpgconvtest::writeFile(dir / "x.svg", Bytes{'o', 'l', 'd'});
  EXPECT_EQ(wpgconv({dir / "x.wpg"}).status, 1);
  EXPECT_EQ(readText(dir / "x.svg"), "old");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"x.svg", "x.wpg"}));
}

// A new output and one written over an old file alike: the picture in place, the mode the umask
// leaves of 0666, and no other name left in the folder.
TEST(Wpgconv, AnOutputIsPutInPlaceWholeWithTheUmasksMode) {
  TempDir dir;
  wpgconvtest::writeFile(dir / "x.wpg", drawing());
  wpgconvtest::writeFile(dir / "old.svg", Bytes{'o', 'l', 'd'});
  ASSERT_EQ(::chmod((dir / "old.svg").c_str(), 0600), 0);
  const mode_t before = ::umask(022);
  for (const char* name : {"new.svg", "old.svg"}) {
    const auto run = wpgconv({dir / "x.wpg", "-o", dir / name});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(parseSvg(readText(dir / name)).count("line"), 1u) << name;
    struct stat st {};
    ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << name;
  }
  ::umask(before);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"new.svg", "old.svg", "x.wpg"}));
}

struct OntoInputCase {
  const char* name;
  const char* input;                // the WPG file, in the test's folder
  const char* link;                 // made first: a symbolic link to the input, or ""
  const char* hardLink;             // made first: a hard link to the input, or ""
  std::vector<std::string> args;    // after the input; names are in the folder
  std::string output;               // the path the message names
};

void PrintTo(const OntoInputCase& c, std::ostream* os) { *os << c.name; }

class OntoInput : public testing::TestWithParam<OntoInputCase> {};

// Writing onto the input would destroy it: refused in one line, exit 1, the input as it was.
TEST_P(OntoInput, IsRefusedAndTheInputKept) {
  const OntoInputCase& c = GetParam();
  TempDir dir;
  const std::string in = dir / c.input;
  const Bytes original = drawing();
  wpgconvtest::writeFile(in, original);
  if (*c.link != '\0') {
    ASSERT_EQ(::symlink(c.input, (dir / c.link).c_str()), 0);
  }
  if (*c.hardLink != '\0') {
    ASSERT_EQ(::link(in.c_str(), (dir / c.hardLink).c_str()), 0);
  }
  std::vector<std::string> args{in};
  for (const std::string& a : c.args) args.push_back(a.rfind('-', 0) == 0 ? a : dir / a);
  const auto run = wpgconv(args);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "wpgconv: " + in + ": the output " + (dir / c.output) + " is this input file; nothing written\n");
  EXPECT_EQ(readFile(in), original);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OntoInput,
    testing::Values(OntoInputCase{"NamedWithO", "self.wpg", "", "", {"-o", "self.wpg", "--format=svg"}, "self.wpg"},
                    OntoInputCase{"ThroughASymbolicLink", "self.wpg", "link.svg", "", {"-o", "link.svg"}, "link.svg"},
                    OntoInputCase{"ThroughAHardLink", "self.wpg", "", "hard.svg", {"-o", "hard.svg"}, "hard.svg"},
                    OntoInputCase{"BesideWithTheSameName", "pic.svg", "", "", {}, "pic.svg"}),
    [](const testing::TestParamInfo<OntoInputCase>& i) { return i.param.name; });

// A FIFO and a device are written where they are; a symbolic link is followed to its file, which
// is replaced, the link kept.
TEST(Wpgconv, WritesIntoWhatTheOutputPathNames) {
  TempDir dir;
  wpgconvtest::writeFile(dir / "in.wpg", drawing());
  const std::string fifo = dir / "fifo.svg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const auto toFifo = wpgconv({dir / "in.wpg", "-o", fifo});
  EXPECT_EQ(toFifo.status, 0) << toFifo.err;
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(reader, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  ::close(reader);
  EXPECT_EQ(parseSvg(got).count("line"), 1u) << got;
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  const std::string device = dir / "null.svg";
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    const auto toDevice = wpgconv({dir / "in.wpg", "-o", device});
    EXPECT_EQ(toDevice.status, 0) << toDevice.err;
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device node was replaced";
  } else {
    std::printf("no device node test: mknod is not permitted here\n");
  }

  wpgconvtest::writeFile(dir / "target.svg", Bytes{'o', 'l', 'd'});
  ASSERT_EQ(::symlink("target.svg", (dir / "link.svg").c_str()), 0);
  ASSERT_EQ(::symlink("later.svg", (dir / "dangling.svg").c_str()), 0);
  for (const char* link : {"link.svg", "dangling.svg"}) {
    const auto run = wpgconv({dir / "in.wpg", "-o", dir / link});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(::lstat((dir / link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " was replaced";
  }
  EXPECT_EQ(parseSvg(readText(dir / "target.svg")).count("line"), 1u);
  EXPECT_EQ(parseSvg(readText(dir / "later.svg")).count("line"), 1u);
}

// Files whose outputs would be one file are refused before anything is written; the rest convert.
TEST(Wpgconv, BatchRefusesFilesWhoseOutputsClash) {
  TempDir in, out;
  ASSERT_EQ(::mkdir((in / "a").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((in / "b").c_str(), 0700), 0);
  for (const char* name : {"a/x.wpg", "b/x.wpg", "y.wpg", "y.WPG", "z.wpg"}) wpgconvtest::writeFile(in / name, drawing());
  const auto toFolder = wpgconv({"-j", "2", in / "a/x.wpg", in / "b/x.wpg", in / "z.wpg", "-o", out.path() + "/"});
  EXPECT_EQ(toFolder.status, 1);
  EXPECT_EQ(toFolder.err, "wpgconv: " + (in / "a/x.wpg") + ": its output would be the same file as " + (in / "b/x.wpg") +
                              "'s; not converted\n"
                              "wpgconv: " + (in / "b/x.wpg") + ": its output would be the same file as " +
                              (in / "a/x.wpg") + "'s; not converted\n"
                              "wpgconv: 1 of 3 files converted, 2 failed\n");
  EXPECT_EQ(out.list(), std::vector<std::string>{"z.svg"});

  const auto beside = wpgconv({in / "y.wpg", in / "y.WPG", in / "z.wpg"});
  EXPECT_EQ(beside.status, 1);
  EXPECT_NE(beside.err.find("wpgconv: " + (in / "y.WPG") + ": its output would be the same file as " + (in / "y.wpg")),
            std::string::npos) << beside.err;
  EXPECT_FALSE(wpgconvtest::exists(in / "y.svg"));
  EXPECT_TRUE(wpgconvtest::exists(in / "z.svg"));
  for (const char* name : {"a/x.wpg", "b/x.wpg"}) ::unlink((in / name).c_str());
  ::rmdir((in / "a").c_str());
  ::rmdir((in / "b").c_str());
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WPGCONV_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WPGCONV_TEST_SANITIZED 1
#endif
#endif

// A shell command run under `ulimit -v` (KiB), bounded by timeout(1), so a regression fails
// instead of hanging; its wait status and what it said on either output.
struct ShellRun {
  int status = -1;
  std::string said;
};
ShellRun underMemoryLimit(long kib, const std::string& command) {
  const std::string line =
      "timeout -s KILL 120 sh -c 'ulimit -v " + std::to_string(kib) + "; " + command + "' 2>&1";
  ShellRun run;
  FILE* p = ::popen(line.c_str(), "r");
  if (p == nullptr) return run;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.said.append(buf, n);
  run.status = ::pclose(p);
  return run;
}

struct EndlessCase {
  const char* name;
  std::string pipeline;  // a shell command; WPGCONV stands for the program
  std::string message;   // what it says on standard error
};

void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.name; }

class EndlessInput : public testing::TestWithParam<EndlessCase> {};

// Endless input ends with a message under a memory limit far below what reading it whole would
// take: the signature is checked on the first bytes, and a pipe or device is read to a limit.
TEST_P(EndlessInput, EndsWithAMessageUnderAMemoryLimit) {
#ifdef WPGCONV_TEST_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under ulimit -v";
#endif
  const EndlessCase& c = GetParam();
  std::string pipeline = c.pipeline;
  pipeline.replace(pipeline.find("WPGCONV"), 7, WPGCONV_EXE);
  const ShellRun run = underMemoryLimit(1000000, pipeline);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.said;
  EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.said;
  EXPECT_EQ(run.said, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, EndlessInput,
    testing::Values(
        EndlessCase{"DeviceOfZeros", "WPGCONV /dev/zero", "wpgconv: /dev/zero: not a WPG file\n"},
        EndlessCase{"PipeOfZeros", "cat /dev/zero | WPGCONV -", "wpgconv: -: not a WPG file\n"},
        EndlessCase{"BareDeviceOfZeros", "WPGCONV --bare /dev/zero",
                    "wpgconv: /dev/zero: cannot read: more than 268435456 bytes, the limit for input that is not a "
                    "regular file\n"},
        EndlessCase{"BarePipeWithALimit", "cat /dev/zero | WPGCONV --bare --max-input 1M -",
                    "wpgconv: -: cannot read: more than 1048576 bytes, the limit for input that is not a regular "
                    "file\n"}),
    [](const testing::TestParamInfo<EndlessCase>& i) { return i.param.name; });

// A WPG file from a pipe is read whole, its signature and all.
TEST(Wpgconv, AWpgFileFromAPipeIsReadWhole) {
  std::string in;
  for (const uint8_t b : drawing()) in.push_back(static_cast<char>(b));
  const auto run = wpgconv({"-", "--max-input=1K"}, in);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(parseSvg(run.out).count("line"), 1u);
}

// A drawing of many lines, long enough to convert that a signal can come while it is written.
Bytes manyLines(int count) {
  WpgBuilder b;
  b.prefix().start(2400, 1200);
  for (int i = 0; i < count; ++i) b.line(i % 2400, 0, 2400 - i % 2400, 1200);
  return b.end().bytes();
}

// A drawing whose SVG is larger than the memory wpgconv may have converts all the same: the SVG is
// written as the records come, at the cost of a buffer.
TEST(Wpgconv, ALargeDrawingConvertsToSvgUnderAMemoryLimit) {
#ifdef WPGCONV_TEST_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under ulimit -v";
#endif
  TempDir dir;
  wpgconvtest::writeFile(dir / "big.wpg", manyLines(2000000));  // 20 MB of line records
  const ShellRun run = underMemoryLimit(160000, std::string(WPGCONV_EXE) + " -q " + (dir / "big.wpg"));
  ASSERT_TRUE(WIFEXITED(run.status)) << run.said;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.said;
  EXPECT_EQ(run.said, "");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "big.svg").c_str(), &st), 0);
  EXPECT_GT(st.st_size, 160000 * 1024) << "the SVG is larger than the memory limit";
  std::ifstream svg(dir / "big.svg", std::ios::binary);
  svg.seekg(-7, std::ios::end);
  std::string tail(7, '\0');
  svg.read(tail.data(), 7);
  EXPECT_EQ(tail, "</svg>\n");
  ::unlink((dir / "big.svg").c_str());
}

// wpgconv started in a process group of its own, standard error to a file.
struct Started {
  pid_t pid = -1;
  int status = -1;  // exit status, or 128 + signal
};

Started startWpgconv(const std::vector<std::string>& args, const std::string& errFile) {
  Started s;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<std::string> argv{WPGCONV_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  if (posix_spawn(&s.pid, WPGCONV_EXE, &fa, &attr, cargv.data(), environ) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  return s;
}

// Whether a name in `dir` begins with `prefix`.
bool hasFileStartingWith(const TempDir& dir, const std::string& prefix) {
  const auto names = dir.list();
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
}

// Whether a process of the process group `group` holds a file of `dir` open for writing: an
// output being written, named or not yet named.
bool writesInto(pid_t group, const TempDir& dir) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (dirent* e = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0 || ::getpgid(pid) != group) continue;
    const std::string fds = "/proc/" + std::string(e->d_name) + "/fd";
    DIR* open = ::opendir(fds.c_str());
    if (open == nullptr) continue;
    while (dirent* f = ::readdir(open)) {
      char target[4096];
      const ssize_t n = ::readlink((fds + "/" + f->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      if (std::string(target).rfind(dir.path() + "/", 0) == 0) found = true;
    }
    ::closedir(open);
    if (found) break;
  }
  ::closedir(proc);
  return found;
}

struct SignalCase {
  const char* name;
  int signal;
  int files;  // 1: a single conversion; more: a batch, the signal to its parent alone
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class Interrupted : public testing::TestWithParam<SignalCase> {};

// Sent while an output is being written, the signal leaves no temporary file and no process, a
// batch says its summary so far, and wpgconv ends by the signal (a shell sees 128 + it).
TEST_P(Interrupted, LeavesNoTemporaryFileAndNoProcess) {
  const SignalCase& c = GetParam();
  TempDir in, out;
  const Bytes big = manyLines(c.files == 1 ? 1200000 : 400000);
  std::vector<std::string> args{"-o", out.path() + "/", "-j", "2"};
  for (int i = 0; i < c.files; ++i) {
    const std::string name = in / ("big" + std::to_string(i) + ".wpg");
    wpgconvtest::writeFile(name, big);
    args.push_back(name);
  }
  Started run = startWpgconv(args, in / "stderr");
  ASSERT_GT(run.pid, 0);
  // Waits, without a fixed sleep, for the first output being written (a temporary file, or one
  // without a name yet); bounded by a generous deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    seen = hasFileStartingWith(out, ".big") || writesInto(run.pid, out);
    if (!seen) {
      int status = 0;
      if (::waitpid(run.pid, &status, WNOHANG) == run.pid) break;  // it ended before an output was begun
      std::this_thread::yield();
    }
  }
  ASSERT_TRUE(seen) << "no output was being written while wpgconv ran";
  ASSERT_EQ(::kill(run.pid, c.signal), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(run.pid, &status, 0), run.pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
  // The workers are gone: nothing is left in the process group.
  bool left = true;
  while (left && std::chrono::steady_clock::now() < deadline) {
    left = ::kill(-run.pid, 0) == 0;
    if (left) std::this_thread::yield();
  }
  EXPECT_FALSE(left) << "a process of wpgconv's is left";
  EXPECT_FALSE(hasFileStartingWith(out, ".")) << "a temporary file is left";
  const std::string err = readText(in / "stderr");
  if (c.files > 1) {
    EXPECT_NE(err.find("wpgconv: interrupted: "), std::string::npos) << err;
    EXPECT_NE(err.find(" of " + std::to_string(c.files) + " files converted, 0 failed\n"), std::string::npos) << err;
  } else {
    EXPECT_EQ(err, "");
  }
  for (int i = 0; i < c.files; ++i) ::unlink((out / ("big" + std::to_string(i) + ".svg")).c_str());
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         testing::Values(SignalCase{"SingleInterrupted", SIGINT, 1},
                                         SignalCase{"SingleTerminated", SIGTERM, 1},
                                         SignalCase{"BatchInterrupted", SIGINT, 6},
                                         SignalCase{"BatchHungUp", SIGHUP, 6}),
                         [](const testing::TestParamInfo<SignalCase>& i) { return i.param.name; });

// The traces of several inputs go to standard output, one after another in the order given.
TEST(Wpgconv, TracesOfSeveralInputsGoToStandardOutput) {
  TempDir dir;
  wpgconvtest::writeFile(dir / "a.wpg", drawing());
  wpgconvtest::writeFile(dir / "b.wpg", bitmap());
  const auto a = wpgconv({"--trace", dir / "a.wpg"});
  const auto b = wpgconv({"--trace", dir / "b.wpg"});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"-o", "-"}, {"-j", "4"}}) {
    std::vector<std::string> args{"-q", "--trace", dir / "a.wpg", dir / "b.wpg"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto both = wpgconv(args);
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, a.out + b.out);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.wpg", "b.wpg"})) << "a trace went to a file";
  }
}

struct OptionCase {
  const char* name;
  std::vector<std::string> args;  // IN, IN2: the input files; OUT: the output folder
  int status;
  std::string firstLine;              // of standard error, "" for none
  std::vector<std::string> outputs;   // what the output folder holds afterwards
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class OptionForms : public testing::TestWithParam<OptionCase> {};

// The command line as GNU tools read it: bundled short options, --opt=value and --opt value,
// unambiguous prefixes, -- before file names; and options that cannot go together.
TEST_P(OptionForms, ReadAsGnuToolsReadThem) {
  const OptionCase& c = GetParam();
  TempDir in, out;
  wpgconvtest::writeFile(in / "a.wpg", drawing());
  wpgconvtest::writeFile(in / "-b.wpg", drawing());
  auto expand = [&](std::string a) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"IN2", in / "-b.wpg"}, {"IN", in / "a.wpg"}, {"OUT", out.path()}}) {
      const auto at = a.find(from);
      if (at != std::string::npos) a.replace(at, from.size(), to);
    }
    return a;
  };
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(expand(a));
  const auto run = wpgconv(args);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), expand(c.firstLine));
  EXPECT_EQ(out.list(), c.outputs);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, OptionForms,
    testing::Values(
        OptionCase{"BundledShortOptions", {"-qj4", "IN", "IN2", "-oOUT/"}, 0, "", {"-b.svg", "a.svg"}},
        OptionCase{"LongOptionWithEquals", {"--output=OUT/a.svg", "IN"}, 0, "", {"a.svg"}},
        OptionCase{"LongOptionWithItsValueAfter", {"--output", "OUT/a.svg", "IN"}, 0, "", {"a.svg"}},
        OptionCase{"UnambiguousPrefix", {"--out=OUT/a.svg", "--form", "svg", "--qu", "IN"}, 0, "", {"a.svg"}},
        OptionCase{"AmbiguousPrefix", {"--fi", "IN"}, 2, "wpgconv: option --fi is ambiguous (--fit, --filter)", {}},
        OptionCase{"OptionsAfterTheFiles", {"IN", "-o", "OUT/a.svg"}, 0, "", {"a.svg"}},
        OptionCase{"DoubleDashEndsTheOptions", {"--", "-o"}, 1, "wpgconv: -o: cannot read: No such file or directory", {}},
        OptionCase{"HelpTakesNoValue", {"--help=foo"}, 2, "wpgconv: option --help takes no value", {}},
        OptionCase{"MissingValueOfALongOption", {"IN", "--output"}, 2, "wpgconv: option --output needs a value", {}},
        OptionCase{"UnknownShortOptionInABundle", {"-qx", "IN"}, 2, "wpgconv: unknown option -x", {}},
        OptionCase{"TraceWithInfo", {"--trace", "--info", "IN"}, 2,
                   "wpgconv: --trace and --info cannot go together: --info tells what the file holds, --trace its "
                   "callbacks",
                   {}},
        OptionCase{"DpiWithSvgOutput", {"--dpi", "300", "-o", "OUT/a.svg", "IN"}, 0,
                   "wpgconv: warning: --dpi is for PNG output; an SVG has no resolution", {"a.svg"}},
        OptionCase{"StandardInputIntoAFolder", {"-", "-o", "OUT/"}, 2,
                   "wpgconv: standard input has no name to put in OUT/; name the output file with -o", {}}),
    [](const testing::TestParamInfo<OptionCase>& i) { return i.param.name; });

TEST(Wpgconv, BatchConvertsTheGoodFilesAndNamesTheBadOne) {
  TempDir in, out;
  std::vector<std::string> args{"-o", out.path() + "/", "-j", "3"};
  for (int i = 0; i < 6; ++i) {
    const std::string name = in / ("good" + std::to_string(i) + ".wpg");
    wpgconvtest::writeFile(name, i % 2 == 0 ? drawing() : bitmap());
    args.push_back(name);
    if (i == 2) {
      wpgconvtest::writeFile(in / "bad.wpg", Bytes{'n', 'o', 'p', 'e'});
      args.push_back(in / "bad.wpg");
    }
  }
  const auto run = wpgconv(args);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "wpgconv: " + (in / "bad.wpg") + ": not a WPG file\n"
                     "wpgconv: 6 of 7 files converted, 1 failed\n");
  EXPECT_EQ(out.list(), (std::vector<std::string>{"good0.svg", "good1.png", "good2.svg", "good3.png", "good4.svg",
                                                  "good5.png"}));
  const auto allGood = wpgconv({"-q", "-o", out.path(), in / "good0.wpg", in / "good1.wpg"});
  EXPECT_EQ(allGood.status, 0);
  EXPECT_EQ(allGood.err, "");
}

struct CrashCase {
  const char* name;
  const char* marker;  // what makes the test filter kill the worker
  const char* signal;  // as the message names it
  const char* jobs;
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class WorkerCrash : public testing::TestWithParam<CrashCase> {};

// A worker that dies on a file takes only that file with it: the file is reported with the
// signal, another worker takes the dead one's place, and the other files convert. With one job
// the second crash proves the replacement: converted anywhere else, it would end wpgconv itself.
// A worker that dies while it writes leaves no temporary file.
TEST_P(WorkerCrash, TakesOnlyItsFileAndAnotherWorkerGoesOn) {
  const CrashCase& c = GetParam();
  TempDir in, out;
  Bytes crashing = bitmap();
  crashing.insert(crashing.end(), c.marker, c.marker + std::strlen(c.marker));
  std::vector<std::string> args{"--filter", WPGCONV_CRASHING_FILTER, "-j", c.jobs, "-o", out.path() + "/"};
  std::vector<std::string> expected, outputs;
  for (int i = 0; i < 8; ++i) {
    const bool crash = i == 1 || i == 4;
    const std::string name = (crash ? "crash" : "good") + std::to_string(i);
    wpgconvtest::writeFile(in / (name + ".wpg"), crash ? crashing : i % 2 == 0 ? drawing() : bitmap());
    args.push_back(in / (name + ".wpg"));
    if (crash) {
      expected.push_back("wpgconv: " + (in / (name + ".wpg")) + ": the conversion crashed (" + c.signal + ")");
    } else {
      outputs.push_back(name + (i % 2 == 0 ? ".svg" : ".png"));
    }
  }
  const auto run = wpgconv(args);
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> lines;
  std::istringstream err(run.err);
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty()) << run.err;
  EXPECT_EQ(lines.back(), "wpgconv: 6 of 8 files converted, 2 failed");
  lines.pop_back();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, expected) << run.err;
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(out.list(), outputs) << "a temporary file is left, or an output is missing";
}

INSTANTIATE_TEST_SUITE_P(Batch, WorkerCrash,
                         testing::Values(CrashCase{"AbortWithOneJob", "crash: abort", "SIGABRT", "1"},
                                         CrashCase{"KilledWithThreeJobs", "crash: kill", "SIGKILL", "3"},
                                         CrashCase{"AbortWhileWriting", "crash: late", "SIGABRT", "2"}),
                         [](const testing::TestParamInfo<CrashCase>& i) { return i.param.name; });

TEST(Wpgconv, InfoTellsWhatTheScanFound) {
  const auto run = wpgconv({"--info", kExamples + "/palette.wpg"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kExamples + "/palette.wpg:\n"
                     "  stream: WPG file (file id 1507)\n"
                     "  kind: bitmap\n"
                     "  size: 96 x 64 x 8 bits per pixel\n"
                     "  palette: 256 entries\n"
                     "  records: 3\n"
                     "     11 (0x0B) bitmap: 1\n"
                     "     14 (0x0E) colour map: 1\n"
                     "     16 (0x10) end: 1\n");
  TempDir dir;
  wpgconvtest::writeFile(dir / "d.wpg", WpgBuilder().prefix().start(2400, 1200).colorMap(0, {0xFF0000})
                                           .line(0, 0, 1, 1).record(200, Body().fill(3, 0)).end().bytes());
  const auto d = wpgconv({"--info", dir / "d.wpg"});
  EXPECT_EQ(d.status, 0) << d.err;
  EXPECT_NE(d.out.find("  kind: drawing\n  frame: 2400 x 1200 units (2.00 x 1.00 in)\n"
                       "  colours: palette indices\n  palette: 256 entries\n  records: 5\n"),
            std::string::npos)
      << d.out;
  EXPECT_NE(d.out.find("    200 (0xC8) not read: 1\n"), std::string::npos) << d.out;
}

// A WPG file wrapped in a compound file converts as the file itself does, and --info says where
// the picture came from.
TEST(Wpgconv, ACompoundFilesWpgStreamConvertsAsTheFileItself) {
  TempDir dir;
  const Bytes wpg = wpgbuild::Wpg2Builder().prefix().bitmapPicture(3, 2, 4, 0, Bytes(6, 1), {0xFF0000}).bytes();
  wpgconvtest::writeFile(dir / "bare.wpg", wpg);
  wpgconvtest::writeFile(dir / "wrapped.wpg", wpgbuild::wrapped(wpg).bytes);
  wpgconvtest::writeFile(dir / "d.wpg", drawing());
  wpgconvtest::writeFile(dir / "dw.wpg", wpgbuild::wrapped(drawing(), 12).bytes);
  ASSERT_EQ(wpgconv({dir / "bare.wpg", dir / "wrapped.wpg", dir / "d.wpg", dir / "dw.wpg"}).status, 0);
  EXPECT_EQ(readFile(dir / "wrapped.png"), readFile(dir / "bare.png"));
  EXPECT_EQ(readText(dir / "dw.svg"), readText(dir / "d.svg"));
  const auto run = wpgconv({"--info", dir / "wrapped.wpg"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, (dir / "wrapped.wpg") + ":\n"
                     "  stream: OLE compound file, its PerfectOffice_MAIN stream read as a WPG file (file id 1507)\n"
                     "  kind: bitmap\n"
                     "  size: 3 x 2 x 8 bits per pixel\n"
                     "  palette: 256 entries\n"
                     "  records: not counted inside a compound file\n");
}

TEST(Wpgconv, InfoNamesVersion2AndItsRecords) {
  TempDir dir;
  wpgconvtest::writeFile(dir / "v2.wpg", wpgbuild::Wpg2Builder().prefix().bitmapPicture(3, 2, 4, 0, Bytes(6, 1), {0xFF0000})
                                             .bytes());
  const auto run = wpgconv({"--info", dir / "v2.wpg"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, (dir / "v2.wpg") + ":\n"
                     "  stream: WPG file (file id 1507)\n"
                     "  format: WPG version 2\n"
                     "  kind: bitmap\n"
                     "  size: 3 x 2 x 8 bits per pixel\n"
                     "  palette: 256 entries\n"
                     "  records: 5\n"
                     "      1 (0x01) start WPG: 1\n"
                     "      2 (0x02) end WPG: 1\n"
                     "     12 (0x0C) color palette: 1\n"
                     "     14 (0x0E) bitmap data: 1\n"
                     "     27 (0x1B) bitmap: 1\n");
}

// Version-2 text: --info names its records, the trace shows its font and items, the SVG draws
// each run in its face, size and colour.
TEST(Wpgconv, Version2Text) {
  TempDir dir;
  wpgbuild::Wpg2Start st;
  st.extent = {0, 0, 2400, 1200};
  st.extension = 1;
  wpgbuild::Wpg2Builder b;
  b.prefix().start(st).fontSettings(600, 600, "DejaVu Sans");
  b.text({1200, 600}, wpgbuild::Wpg2Text().chars("Hello ").color(0xFF0000).on(12).chars("world"), 1, 3).end();
  wpgconvtest::writeFile(dir / "t.wpg", b.bytes());
  const auto info = wpgconv({"--info", dir / "t.wpg"});
  EXPECT_EQ(info.status, 0) << info.err;
  for (const char* line : {"     15 (0x0F) text data: 1\n", "     28 (0x1C) text line: 1\n", "     34 (0x22) font settings: 1\n"}) {
    EXPECT_NE(info.out.find(line), std::string::npos) << info.out;
  }
  const auto trace = wpgconv({"--trace", dir / "t.wpg"});
  EXPECT_EQ(trace.status, 0) << trace.err;
  EXPECT_NE(trace.out.find("chars=\"Hello \""), std::string::npos) << trace.out;
  EXPECT_NE(trace.out.find("chars=\"world\""), std::string::npos) << trace.out;
  ASSERT_EQ(wpgconv({dir / "t.wpg", "-o", dir / "t.svg"}).status, 0);
  const auto svg = parseSvg(readText(dir / "t.svg"));
  ASSERT_EQ(svg.error, "");
  std::vector<std::string> runs;
  for (const auto& e : svg.elements) {
    if (e.name != "text") continue;
    runs.push_back(e.text + " " + e.attrs.at("font-family").substr(0, 13) + " " + e.attrs.at("fill") + " " +
                   (e.attrs.count("font-weight") != 0 ? e.attrs.at("font-weight") : "400"));
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"Hello  'DejaVu Sans' #000000 400", "world 'DejaVu Sans' #ff0000 700"}));
}

// ---- A drawing outside its frame ---------------------------------------------------------------

// Two lines below a frame 2 x 1 inches, as old exports draw with every y negative: from (100, -300)
// to (1300, -900) and from (500, -1100) to (700, -1100), a pen of 20 units.
Bytes drawingBelowItsFrame() {
  return WpgBuilder().prefix().start(2400, 1200).lineAttributes(1, 0, 20).line(100, -300, 1300, -900)
      .line(500, -1100, 700, -1100).end().bytes();
}

const std::string kOutsideWarning = ": warning: the drawing lies outside its frame; --fit shows what is drawn\n";

// The picture is written as the frame says, with a warning that names --fit; a drawing that draws
// inside its frame gets none.
TEST(Wpgconv, ADrawingOutsideItsFrameIsWrittenWithAWarning) {
  TempDir dir;
  const std::string out = dir / "out.wpg", in = dir / "in.wpg";
  wpgconvtest::writeFile(out, drawingBelowItsFrame());
  wpgconvtest::writeFile(in, drawing());
  const auto run = wpgconv({out});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "wpgconv: " + out + kOutsideWarning);
  const auto svg = parseSvg(readText(dir / "out.svg"));
  ASSERT_EQ(svg.error, "");
  EXPECT_EQ(svg.first("svg")->attrs.at("viewBox"), "0 0 2400 1200");
  const auto inside = wpgconv({in});
  EXPECT_EQ(inside.status, 0);
  EXPECT_EQ(inside.err, "");
  // In a batch too, among the converted files.
  const auto batch = wpgconv({"-q", "-o", dir.path(), out, in, "-f", "png"});
  EXPECT_EQ(batch.status, 0);
  EXPECT_EQ(batch.err, "wpgconv: " + out + kOutsideWarning);
}

// --fit: the picture covers the lines and their pen, 10 units on every side: x 90 to 1310, y on
// the canvas (1200 - y) 1490 to 2310, so 1220 x 820 units; in SVG and in PNG, without a warning.
TEST(Wpgconv, FitCoversWhatIsDrawn) {
  TempDir dir;
  const std::string in = dir / "in.wpg";
  wpgconvtest::writeFile(in, drawingBelowItsFrame());
  const auto svgRun = wpgconv({"--fit", in, "-o", "-"});
  ASSERT_EQ(svgRun.status, 0) << svgRun.err;
  EXPECT_EQ(svgRun.err, "");
  const auto svg = parseSvg(svgRun.out);
  ASSERT_EQ(svg.error, "");
  EXPECT_EQ(svg.first("svg")->attrs.at("viewBox"), "0 0 1220 820");
  EXPECT_EQ(svg.first("svg")->attrs.at("width"), "1.017in");
  EXPECT_EQ(wpgconvtest::lineEnds(svg.first("line")), "10,10 1210,610");

  const auto pngRun = wpgconv({"--fit", in, "-o", "-", "-f", "png", "--dpi", "120"});
  ASSERT_EQ(pngRun.status, 0) << pngRun.err;
  EXPECT_EQ(pngRun.err, "");
  const auto png = decodePng(Bytes(pngRun.out.begin(), pngRun.out.end()));
  ASSERT_EQ(png.error, "");
  EXPECT_EQ(png.width, 122u);
  EXPECT_EQ(png.height, 82u);
  // The short line, 200 units long at y 2300 on the canvas, 810 in the picture: pixel row 81.
  EXPECT_NE(png.rgb(60, 81), 0xFFFFFFu);
  EXPECT_EQ(png.rgb(60, 40), 0xFFFFFFu);
  // Without --fit the same picture is the empty frame.
  const auto whole = wpgconv({in, "-o", "-", "-f", "png", "--dpi", "120"});
  const auto framePng = decodePng(Bytes(whole.out.begin(), whole.out.end()));
  ASSERT_EQ(framePng.error, "");
  EXPECT_EQ(framePng.width, 240u);
  for (uint32_t y = 0; y < framePng.height; y += 7) {
    for (uint32_t x = 0; x < framePng.width; x += 7) ASSERT_EQ(framePng.rgb(x, y), 0xFFFFFFu) << x << "," << y;
  }
}

// ---- Bitmaps inside drawings ------------------------------------------------------------------

// A 2 x 2 bitmap of 24 bits (red, green over blue, yellow) at (300, 300)-(900, 900) in a frame of
// 1200 units: on the canvas, whose y grows downwards, it stands at 300 to 900 too, its first row
// at the top.
Bytes drawingWithABitmap() {
  const Bytes rows = wpgtest::BitmapData()
                         .literal({0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00})
                         .literal({0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00})
                         .bytes();
  return WpgBuilder().prefix().start(1200, 1200).line(0, 0, 100, 0)
      .placedBitmap(300, 300, 900, 900, 0, 2, 2, 24, rows).end().bytes();
}

// The same in version 2: a Bitmap at (150, 150)-(450, 450) that a group doubles.
Bytes version2DrawingWithABitmap() {
  using namespace wpgbuild;
  Wpg2Transform twice;
  twice.scale = {{2, 2}};
  return Wpg2Builder().prefix().start(1200, 1200).polyline(kWpg2Frame, {{0, 0}, {100, 0}}).group(1, twice)
      .bitmap({150, 150, 450, 450}, 1).bitmapData(2, 2, 8, 0, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0})
      .end().bytes();
}

struct PlacedBitmapCase {
  const char* name;
  Bytes file;
  int recordType;
};

class WpgconvPlacedBitmap : public testing::TestWithParam<PlacedBitmapCase> {};

INSTANTIATE_TEST_SUITE_P(Versions, WpgconvPlacedBitmap,
                         testing::Values(PlacedBitmapCase{"version1", drawingWithABitmap(), 20},
                                         PlacedBitmapCase{"version2", version2DrawingWithABitmap(), 27}),
                         wpgtest::CaseName());

TEST_P(WpgconvPlacedBitmap, IsPaintedAtItsBoxTheRightWayUp) {
  const Bytes& file = GetParam().file;
  const std::string type = std::to_string(GetParam().recordType);
  const std::string input(file.begin(), file.end());
  const auto svgRun = wpgconv({"-", "-o", "-"}, input);
  ASSERT_EQ(svgRun.status, 0) << svgRun.err;
  const auto svg = parseSvg(svgRun.out);
  ASSERT_EQ(svg.error, "");
  ASSERT_EQ(svg.count("image"), 1u);
  const auto* image = svg.first("image");
  EXPECT_EQ(image->attrs.at("x"), "300");
  EXPECT_EQ(image->attrs.at("y"), "300");
  EXPECT_EQ(image->attrs.at("width"), "600");
  EXPECT_EQ(image->attrs.at("height"), "600");
  EXPECT_EQ(image->attrs.at("href").rfind("data:image/png;base64,", 0), 0u);

  const auto pngRun = wpgconv({"-", "-o", "-", "-f", "png", "--dpi", "96"}, input);
  ASSERT_EQ(pngRun.status, 0) << pngRun.err;
  const auto png = decodePng(Bytes(pngRun.out.begin(), pngRun.out.end()));
  ASSERT_EQ(png.error, "");
  ASSERT_EQ(png.width, 96u);
  // The box is pixels 24 to 72; each quarter holds one pixel of the bitmap.
  EXPECT_EQ(png.rgb(36, 36), 0xFF0000u);
  EXPECT_EQ(png.rgb(60, 36), 0x00FF00u);
  EXPECT_EQ(png.rgb(36, 60), 0x0000FFu);
  EXPECT_EQ(png.rgb(60, 60), 0xFFFF00u);
  EXPECT_EQ(png.rgb(12, 48), 0xFFFFFFu);
  EXPECT_EQ(png.rgb(84, 48), 0xFFFFFFu);

  const auto info = wpgconv({"--info", "-"}, input);
  EXPECT_NE(info.out.find("  bitmaps: 1\n    type " + type + ": 2 x 2 x 24 at (300, 300)-(900, 900)\n"), std::string::npos)
      << info.out;
  const auto trace = wpgconv({"--trace", "-"}, input);
  EXPECT_NE(trace.out.find("SoExtension 2 bitmap-begin size=808 record=" + type), std::string::npos);
  EXPECT_NE(trace.out.find("SoExtension 3 bitmap-row ff000000ff00"), std::string::npos);
}

// A version-2 pen's caps, join and own dashes reach the SVG; the line before them has the
// format's defaults, flat caps (the SVG's own) and a bevel join, not the SVG's mitre.
TEST(Wpgconv, Version2StrokesReachTheSvg) {
  using namespace wpgbuild;
  const Bytes file = Wpg2Builder().prefix().start(1200, 1200).polyline(kWpg2Frame, {{0, 0}, {100, 0}})
      .record(45, Body().u8(1).u8(1)).record(46, Body().u8(3)).penStyle(9).polyline(kWpg2Frame, {{0, 50}, {100, 50}})
      .end().bytes();
  const std::string input(file.begin(), file.end());
  const auto run = wpgconv({"-", "-o", "-"}, input);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto svg = parseSvg(run.out);
  ASSERT_EQ(svg.error, "");
  std::vector<std::string> seen;
  for (const auto& e : svg.elements) {
    if (e.name != "polyline") continue;
    auto get = [&](const char* k) { return e.attrs.count(k) != 0 ? e.attrs.at(k) : std::string("-"); };
    seen.push_back(get("stroke-linecap") + " " + get("stroke-linejoin") + " " + get("stroke-dasharray"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"- bevel -", "round round 145 36 138 36 18 36"}));
  const auto trace = wpgconv({"--trace", "-"}, input);
  EXPECT_NE(trace.out.find("SoExtension 6 stroke size=40 caps=1,1 join=2 dashes=145,36,138,36,18,36"), std::string::npos)
      << trace.out;
}

// A version-2 pen of its own, 100 units wide (8 pixels at 96 dpi), dashed 200 on and 200 off
// along y 600 from x 100: the PNG strokes each dash with the caps told. A dash ends at pixel 24;
// a cap reaches 4 pixels past it, a round one only near the line's middle.
struct CapCase {
  const char* name;
  uint8_t cap;     // as the file has it: 0 flat, 1 round, 2 square
  bool pastEnd;    // ink 2 pixels past the dash's end, on the middle
  bool corner;     // ink 3 pixels past it and 4 above the middle
};

class Version2Caps : public testing::TestWithParam<CapCase> {};

INSTANTIATE_TEST_SUITE_P(Wpgconv, Version2Caps,
                         testing::Values(CapCase{"flat", 0, false, false}, CapCase{"round", 1, true, false},
                                         CapCase{"square", 2, true, true}),
                         wpgtest::CaseName());

TEST_P(Version2Caps, DashesOfItsOwnGetTheirCapsInThePng) {
  using namespace wpgbuild;
  const CapCase& c = GetParam();
  const Bytes file = Wpg2Builder().prefix().start(1200, 1200).record(8, Body().u16(20).u16(1).u16(200).u16(200))
      .penColor(0x0000FF).penSize(100).penStyle(20).record(45, Body().u8(c.cap).u8(c.cap))
      .polyline(kWpg2Frame, {{100, 600}, {1100, 600}}).end().bytes();
  const std::string input(file.begin(), file.end());
  const auto svgRun = wpgconv({"-", "-o", "-"}, input);
  ASSERT_EQ(svgRun.status, 0) << svgRun.err;
  const auto svg = parseSvg(svgRun.out);
  ASSERT_EQ(svg.error, "");
  ASSERT_NE(svg.first("polyline"), nullptr);
  EXPECT_EQ(svg.first("polyline")->attrs.at("stroke-dasharray"), "200 200");
  const auto run = wpgconv({"-", "-o", "-", "-f", "png", "--dpi", "96"}, input);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto png = decodePng(Bytes(run.out.begin(), run.out.end()));
  ASSERT_EQ(png.error, "");
  EXPECT_EQ(png.rgb(16, 48), 0x0000FFu);  // in the first dash
  EXPECT_EQ(png.rgb(32, 48), 0xFFFFFFu);  // in the first gap
  EXPECT_EQ(png.rgb(48, 48), 0x0000FFu);  // in the second dash
  EXPECT_EQ(png.rgb(26, 48), c.pastEnd ? 0x0000FFu : 0xFFFFFFu);
  EXPECT_EQ(png.rgb(27, 44), c.corner ? 0x0000FFu : 0xFFFFFFu);
}

// The join told for a corner of a version-2 pen 100 units wide: a line to (600, 600) on the canvas
// and up from there, whose outer corner at (650, 650) is the bottom right of pixel 51 at 96 dpi.
// Round caps make each pen differ from the one a section starts with (flat, bevel), so that the
// bevel is told too.
struct JoinCase {
  const char* name;
  uint8_t join;  // as the file has it: 1 bevel, 2 miter, 3 round
  bool inner;    // pixel (50, 50), within 50 units of the corner's centre
  bool outer;    // pixel (51, 51), reached by a mitre only
};

class Version2Joins : public testing::TestWithParam<JoinCase> {};

INSTANTIATE_TEST_SUITE_P(Wpgconv, Version2Joins,
                         testing::Values(JoinCase{"bevel", 1, false, false}, JoinCase{"miter", 2, true, true},
                                         JoinCase{"round", 3, true, false}),
                         wpgtest::CaseName());

TEST_P(Version2Joins, AreDrawnAsToldInThePng) {
  using namespace wpgbuild;
  const JoinCase& c = GetParam();
  const Bytes file = Wpg2Builder().prefix().start(1200, 1200).penColor(0x0000FF).penSize(100)
      .record(45, Body().u8(1).u8(1)).record(46, Body().u8(c.join)).polyline(kWpg2Frame, {{200, 600}, {600, 600}, {600, 1000}}).end().bytes();
  const auto run = wpgconv({"-", "-o", "-", "-f", "png", "--dpi", "96"}, std::string(file.begin(), file.end()));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto png = decodePng(Bytes(run.out.begin(), run.out.end()));
  ASSERT_EQ(png.error, "");
  auto inked = [&](uint32_t x, uint32_t y) { return (png.rgb(x, y) >> 16) < 0x40; };
  auto blank = [&](uint32_t x, uint32_t y) { return (png.rgb(x, y) >> 16) > 0xC0; };
  EXPECT_TRUE(inked(48, 44));  // on the line
  EXPECT_TRUE(c.inner ? inked(50, 50) : blank(50, 50)) << std::hex << png.rgb(50, 50);
  EXPECT_TRUE(c.outer ? inked(51, 51) : blank(51, 51)) << std::hex << png.rgb(51, 51);
}

// A version-2 compound polygon is one SVG path with its hole, and one filled shape in the PNG: a
// square ring of red, 1/4 inch wide. Even-odd leaves the inner square empty whatever its
// direction; non-zero only when it runs against the outer one.
struct HoleCase {
  const char* name;
  bool nonzero;
  bool inner_reversed;
  bool hole;  // the inner square shows the background
};

class Version2CompoundPolygon : public testing::TestWithParam<HoleCase> {};

INSTANTIATE_TEST_SUITE_P(
    Wpgconv, Version2CompoundPolygon,
    testing::Values(HoleCase{"even_odd", false, false, true}, HoleCase{"even_odd_reversed", false, true, true},
                    HoleCase{"nonzero", true, false, false}, HoleCase{"nonzero_reversed", true, true, true}),
    wpgtest::CaseName());

TEST_P(Version2CompoundPolygon, IsOneShapeWithItsHole) {
  using namespace wpgbuild;
  const HoleCase& c = GetParam();
  std::vector<Wpg2Point> inner{{300, 300}, {900, 300}, {900, 900}, {300, 900}};
  if (c.inner_reversed) std::reverse(inner.begin(), inner.end());
  const Bytes file = Wpg2Builder().prefix().start(1200, 1200).brushColor(0xFF0000).penColor(0x0000FF).penSize(25)
      .compoundPolygon(2, static_cast<uint16_t>(kWpg2Fill | kWpg2Frame | (c.nonzero ? 0x1000 : 0)))
      .polyline(kWpg2Closed, {{0, 0}, {1200, 0}, {1200, 1200}, {0, 1200}}).polyline(kWpg2Closed, inner).end().bytes();
  const std::string input(file.begin(), file.end());
  const auto run = wpgconv({"-", "-o", "-"}, input);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto svg = parseSvg(run.out);
  ASSERT_EQ(svg.error, "");
  ASSERT_EQ(svg.count("path"), 1u);
  EXPECT_EQ(svg.count("polygon"), 0u);
  EXPECT_EQ(svg.first("path")->attrs.at("d").substr(0, 28), "M0,1200 1200,1200 1200,0 0,0");
  EXPECT_EQ(svg.first("path")->attrs.count("fill-rule"), c.nonzero ? 1u : 0u);
  EXPECT_EQ(svg.first("path")->attrs.at("fill"), "#ff0000");
  const auto pngRun = wpgconv({"-", "-o", "-", "-f", "png", "--dpi", "96"}, input);
  ASSERT_EQ(pngRun.status, 0) << pngRun.err;
  const auto png = decodePng(Bytes(pngRun.out.begin(), pngRun.out.end()));
  ASSERT_EQ(png.error, "");
  EXPECT_EQ(png.rgb(48, 48), c.hole ? 0xFFFFFFu : 0xFF0000u);  // the middle of the inner square
  EXPECT_EQ(png.rgb(12, 48), 0xFF0000u);                      // the ring
  EXPECT_EQ(png.rgb(84, 60), 0xFF0000u);
  // Both outlines are stroked in the pen's colour, two pixels wide: the inner one over pixels 23
  // and 24, the outer one half outside the picture.
  for (const uint32_t x : {0u, 24u}) {
    EXPECT_GE(png.rgb(x, 48) & 0xFFu, 0xF0u) << x;
    EXPECT_LT(png.rgb(x, 48) >> 16, 0x20u) << x;
  }
}

// Version-2 gradients in SVG and PNG: a linear one mirrored about its reference point, a radial one about
// it, each element written once before the first shape that uses it.
TEST(Wpgconv, Version2GradientsInTheSvgAndThePng) {
  using namespace wpgbuild;
  const Bytes file = Wpg2Builder().prefix().start(1200, 1200).brushGradient(1, {0xFFFF00, 0x0000FF})
      .rectangle(kWpg2Fill, {0, 0, 600, 600}).rectangle(kWpg2Fill, {600, 0, 1200, 600})
      .record(47, Body().u32(0).u16(16384).u16(49152).u8(0x40)).brushGradient(3, {0xFFFFFF, 0xFF0000})
      .rectangle(kWpg2Fill, {0, 600, 1200, 1200}).end().bytes();
  const std::string input(file.begin(), file.end());
  const auto run = wpgconv({"-", "-o", "-"}, input);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto svg = parseSvg(run.out);
  ASSERT_EQ(svg.error, "");
  ASSERT_EQ(svg.count("linearGradient"), 1u);
  ASSERT_EQ(svg.count("radialGradient"), 1u);
  const auto* linear = svg.first("linearGradient");
  EXPECT_EQ(linear->attrs.at("spreadMethod"), "reflect");
  EXPECT_EQ(linear->attrs.at("x1") + "," + linear->attrs.at("y1") + " " + linear->attrs.at("x2") + "," + linear->attrs.at("y2"),
            "0.5,0.5 0.5,1");
  const auto* radial = svg.first("radialGradient");
  EXPECT_EQ(radial->attrs.at("cx") + "," + radial->attrs.at("cy"), "0.25,0.25");
  std::vector<std::string> fills;
  for (const auto& e : svg.elements) {
    if (e.name == "polygon") fills.push_back(e.attrs.at("fill"));
  }
  EXPECT_EQ(fills, (std::vector<std::string>{"url(#gradient1)", "url(#gradient1)", "url(#gradient2)"}));
  // The PNG paints the same geometry. The linear ones (pixels 0 to 96 across, 48 to 96 down):
  // yellow along the middle row, blue at the top and bottom, half way between a quarter down.
  const auto pngRun = wpgconv({"-", "-o", "-", "-f", "png", "--dpi", "96"}, input);
  ASSERT_EQ(pngRun.status, 0) << pngRun.err;
  const auto png = decodePng(Bytes(pngRun.out.begin(), pngRun.out.end()));
  ASSERT_EQ(png.error, "");
  auto near = [](uint32_t got, uint32_t want) {
    for (const int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 8) return false;
    }
    return true;
  };
  for (const uint32_t x : {10u, 70u}) {
    EXPECT_PRED2(near, png.rgb(x, 72), 0xFFFF00u) << x;
    EXPECT_PRED2(near, png.rgb(x, 48), 0x0000FFu) << x;
    EXPECT_PRED2(near, png.rgb(x, 95), 0x0000FFu) << x;
    EXPECT_PRED2(near, png.rgb(x, 60), 0x808080u) << x;
    EXPECT_PRED2(near, png.rgb(x, 84), 0x808080u) << x;
  }
  // The radial one (0 to 48 down): white at its reference point, a quarter across and down, red at
  // the far corner.
  EXPECT_PRED2(near, png.rgb(24, 12), 0xFFFFFFu);
  EXPECT_EQ(png.rgb(95, 47), 0xFF0000u);
  EXPECT_GT(png.rgb(60, 30) & 0xFFu, 0x20u);  // between them, neither
  EXPECT_LT(png.rgb(60, 30) & 0xFFu, 0xE0u);
}

// The image library's test file: a 1-bit mask and an 8-bit icon over it, both before any drawing
// record. Both are shown at their boxes; outside them the picture stays white.
TEST(Corpus, BothBitmapsOfTheMaskedIconAreShown) {
  const std::string path = std::string(WPGFILTER_CORPUS_DIR) + "/wpg1/gm-input1_8_1.wpg";
  if (!wpgconvtest::exists(path)) GTEST_SKIP() << "no corpus file " << path;
  const auto svgRun = wpgconv({path, "-o", "-"});
  ASSERT_EQ(svgRun.status, 0) << svgRun.err;
  const auto svg = parseSvg(svgRun.out);
  ASSERT_EQ(svg.error, "");
  std::vector<std::string> boxes;
  for (const auto& e : svg.elements) {
    if (e.name == "image") {
      boxes.push_back(e.attrs.at("x") + "," + e.attrs.at("y") + " " + e.attrs.at("width") + "x" + e.attrs.at("height"));
    }
  }
  // The frame is 11632 units high: the record's top y 9368 stands at 11632 - 9368 on the canvas.
  EXPECT_EQ(boxes, (std::vector<std::string>{"128,2264 7130x7131", "531,2481 6461x6669"}));

  const auto pngRun = wpgconv({path, "-o", "-", "-f", "png", "--dpi", "24"});
  ASSERT_EQ(pngRun.status, 0) << pngRun.err;
  const auto png = decodePng(Bytes(pngRun.out.begin(), pngRun.out.end()));
  ASSERT_EQ(png.error, "");
  const double scale = 24.0 / 1200.0;
  uint32_t inked = 0, inside = 0;
  for (uint32_t y = 0; y < png.height; ++y) {
    for (uint32_t x = 0; x < png.width; ++x) {
      const double ux = (x + 0.5) / scale, uy = (y + 0.5) / scale;
      const bool inMask = ux > 128 - 60 && ux < 7258 + 60 && uy > 2264 - 60 && uy < 9395 + 60;
      if (!inMask) {
        ASSERT_EQ(png.rgb(x, y), 0xFFFFFFu) << x << "," << y;
        continue;
      }
      ++inside;
      if (png.rgb(x, y) != 0xFFFFFFu) ++inked;
    }
  }
  // The mask and the icon cover most of their box.
  EXPECT_GT(inked, inside / 2);
}

// ---- Fonts ------------------------------------------------------------------------------------

// A font number the filter does not know, a text-attribute record of font 0: read as fixed pitch
// and decorative, it is drawn in monospace, not in a display face.
TEST(Wpgconv, AnUnknownFontNumberIsReadable) {
  wpgtest::TextAttributes t;
  t.height = 240;
  t.font = 0;
  t.vAlign = 1;
  const Bytes file = WpgBuilder().prefix().start(2400, 1200).record(13, wpgtest::textAttributesBody(t))
                         .record(12, wpgtest::graphicsTextBody(4, 100, 600, {'T', 'e', 'x', 't'})).end().bytes();
  const auto run = wpgconv({"-", "-o", "-"}, std::string(file.begin(), file.end()));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto svg = parseSvg(run.out);
  ASSERT_EQ(svg.error, "");
  ASSERT_NE(svg.first("text"), nullptr);
  EXPECT_EQ(svg.first("text")->attrs.at("font-family"), "monospace");
  EXPECT_EQ(svg.first("text")->attrs.at("font-size"), "208.696");  // the em of a cell of 240
}

// ---- Dia's exports -----------------------------------------------------------------------------

struct DiaCase {
  const char* name;
  // Where Dia's picture shows what wpgconv does not show yet (pixels at 127 dpi).
  std::vector<wpgconvtest::InkBox> notYetShown;
};

void PrintTo(const DiaCase& c, std::ostream* os) { *os << c.name; }

// Dia's PNGs have 50 pixels to the centimetre, 127 dpi. The comparison's cells are 6 pixels, about
// 1/20 inch, and a cell may find its match 2 cells away.
constexpr uint32_t kDiaDpi = 127;
constexpr uint32_t kCell = 6;
constexpr int kReach = 2;
// Close pictures leave less than this share of inked cells unmatched; each Dia file's own picture,
// moved by 1/4 inch, turned upside down or emptied, leaves more than that.
constexpr double kClose = 0.25;

wpgconvtest::Pixels diaPixels(const std::string& name) {
  const auto png = decodePng(readFile(kData + "/" + name + ".png"));
  EXPECT_EQ(png.error, "") << name;
  return wpgconvtest::pixelsOf(png);
}

class DiaExports : public testing::TestWithParam<DiaCase> {};

// Each file converts as a user would convert it, and the PNG wpgconv makes looks like the one Dia
// made of the same diagram, up to antialiasing, dash lengths and font faces.
TEST_P(DiaExports, ConvertLikeDiasOwnPicture) {
  const DiaCase& c = GetParam();
  const std::string wpg = kData + "/" + c.name + ".wpg";
  const auto svgRun = wpgconv({wpg, "-o", "-"});
  ASSERT_EQ(svgRun.status, 0) << svgRun.err;
  EXPECT_EQ(svgRun.err, "");
  const auto svg = parseSvg(svgRun.out);
  ASSERT_EQ(svg.error, "");
  for (const auto& e : svg.elements) {
    if (e.name == "text") {
      EXPECT_EQ(e.attrs.at("font-family").find("fantasy"), std::string::npos) << e.text;
    }
  }
  const auto pngRun = wpgconv({wpg, "-o", "-", "-f", "png", "--dpi", std::to_string(kDiaDpi)});
  ASSERT_EQ(pngRun.status, 0) << pngRun.err;
  const auto png = decodePng(Bytes(pngRun.out.begin(), pngRun.out.end()));
  ASSERT_EQ(png.error, "");
  const wpgconvtest::Pixels want = diaPixels(c.name);
  EXPECT_NEAR(png.width, want.width, 2);
  EXPECT_NEAR(png.height, want.height, 2);
  const auto like = wpgconvtest::compareInk(wpgconvtest::pixelsOf(png), want, kCell, kReach, c.notYetShown);
  EXPECT_LT(like.missing, kClose) << "share of Dia's picture that wpgconv's lacks";
  EXPECT_LT(like.extra, kClose) << "share of wpgconv's picture that Dia's lacks";
}

INSTANTIATE_TEST_SUITE_P(
    Files, DiaExports,
    testing::Values(DiaCase{"dia-lines", {}}, DiaCase{"dia-shapes", {}}, DiaCase{"dia-text", {}},
                    // The embedded image, a bitmap inside the drawing, 6 cm square.
                    DiaCase{"dia-image", {}}),
    [](const testing::TestParamInfo<DiaCase>& i) {
      std::string n = i.param.name;
      n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
      return n;
    });

// The comparison tells a picture out of place apart: Dia's own picture moved by 1/4 inch, turned
// upside down or emptied is not close to itself.
TEST(DiaExports, TheComparisonTellsAMisplacedPictureApart) {
  for (const DiaCase& c : {DiaCase{"dia-lines", {}}, DiaCase{"dia-shapes", {}}, DiaCase{"dia-text", {}},
                           DiaCase{"dia-image", {}}}) {
    const wpgconvtest::Pixels want = diaPixels(c.name);
    const auto self = wpgconvtest::compareInk(want, want, kCell, kReach, c.notYetShown);
    EXPECT_EQ(self.missing, 0) << c.name;
    EXPECT_EQ(self.extra, 0) << c.name;
    const int quarter = static_cast<int>(kDiaDpi / 4);
    struct Spoilt {
      const char* how;
      wpgconvtest::Pixels picture;
    };
    for (const Spoilt& s : {Spoilt{"moved", wpgconvtest::shifted(want, quarter, quarter)},
                            Spoilt{"turned upside down", wpgconvtest::flipped(want)},
                            Spoilt{"emptied", wpgconvtest::blank(want)}}) {
      const auto like = wpgconvtest::compareInk(s.picture, want, kCell, kReach, c.notYetShown);
      EXPECT_GT(std::max(like.missing, like.extra), kClose) << c.name << " " << s.how;
    }
  }
}

// ---- The examples ------------------------------------------------------------------------------

TEST(Examples, RegeneratingGivesTheSameBytes) {
  for (const auto& e : wpgexamples::all()) {
    EXPECT_EQ(readFile(kExamples + "/" + e.name), e.bytes)
        << e.name << " differs from what the generator makes: run wpgconv_make_examples examples";
  }
}

std::string goldenName(const std::string& name) { return kGolden + "/" + name.substr(0, name.size() - 4) + ".trace"; }

// The first line where two texts differ, as "line N: have ..., want ...", or "" when they agree.
std::string firstDifference(const std::string& have, const std::string& want) {
  std::istringstream h(have), w(want);
  std::string hl, wl;
  for (int n = 1;; ++n) {
    const bool hm = static_cast<bool>(std::getline(h, hl)), wm = static_cast<bool>(std::getline(w, wl));
    if (!hm && !wm) return "";
    if (!hm || !wm || hl != wl) {
      return "line " + std::to_string(n) + ": have \"" + (hm ? hl : "(end)") + "\", want \"" + (wm ? wl : "(end)") + "\"";
    }
  }
}

// Set WPGCONV_UPDATE_GOLDEN=1 to write the golden files anew.
TEST(Examples, TraceMatchesTheGoldenFile) {
  const bool update = std::getenv("WPGCONV_UPDATE_GOLDEN") != nullptr;
  for (const auto& e : wpgexamples::all()) {
    const auto run = wpgconv({"--trace", kExamples + "/" + e.name});
    ASSERT_EQ(run.status, 0) << e.name << ": " << run.err;
    if (update) {
      std::ofstream(goldenName(e.name), std::ios::binary) << run.out;
      continue;
    }
    EXPECT_EQ(firstDifference(run.out, readText(goldenName(e.name))), "") << e.name << " against " << goldenName(e.name);
  }
}

TEST(Examples, FilterLoadedFromTheSharedLibraryGivesTheSameTrace) {
  for (const auto& e : wpgexamples::all()) {
    const auto linked = wpgconv({"--trace", kExamples + "/" + e.name});
    const auto loaded = wpgconv({"--trace", "--filter", WPGCONV_FILTER_LIBRARY, kExamples + "/" + e.name});
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(firstDifference(loaded.out, linked.out), "") << e.name;
  }
}

TEST(Examples, ShapesBecomeAnSvgWithEveryElement) {
  const auto run = wpgconv({kExamples + "/shapes.wpg", "-o", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto svg = parseSvg(run.out);
  ASSERT_EQ(svg.error, "");
  EXPECT_EQ(svg.first("svg")->attrs.at("width"), "8in");
  EXPECT_EQ(svg.first("svg")->attrs.at("height"), "6in");
  // The polyline, and the grouped point list, dotted in draw mode 2, over a white line.
  EXPECT_EQ(svg.count("polyline"), 3u);
  EXPECT_EQ(svg.count("polygon"), 1u);
  EXPECT_EQ(svg.count("ellipse"), 2u);   // the whole ellipse and the rotated one
  EXPECT_EQ(svg.count("path"), 4u);      // the curve, the open arc, the pie and the chord
  EXPECT_EQ(svg.count("pattern"), 2u);   // two hatches
  EXPECT_GE(svg.count("rect"), 2u);
  std::vector<std::string> texts;
  for (const auto& el : svg.elements) {
    if (el.name == "text") texts.push_back(el.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"WPG text", "caf\u00e9 & <1>", "Type 2"}));
}

TEST(Examples, BitmapsBecomePngsWithTheirPaletteAndRows) {
  TempDir dir;
  ASSERT_EQ(wpgconv({"-q", "-o", dir.path(), kExamples + "/mono.wpg", kExamples + "/palette.wpg"}).status, 0);
  const auto mono = decodePng(readFile(dir / "mono.png"));
  ASSERT_EQ(mono.error, "");
  EXPECT_EQ(mono.width, 64u);
  EXPECT_EQ(mono.height, 64u);
  EXPECT_EQ(mono.colorType, 0);
  EXPECT_EQ(mono.bitDepth, 1);
  EXPECT_EQ(mono.rgb(0, 0), 0xFFFFFFu);
  EXPECT_EQ(mono.rgb(32, 32), 0u);   // the bar across the middle
  EXPECT_EQ(mono.rgb(32, 10), 0u);   // the ring
  EXPECT_EQ(mono.rgb(32, 20), 0xFFFFFFu);

  const auto pal = decodePng(readFile(dir / "palette.png"));
  ASSERT_EQ(pal.error, "");
  EXPECT_EQ(pal.width, 96u);
  EXPECT_EQ(pal.height, 64u);
  EXPECT_EQ(pal.colorType, 3);
  ASSERT_EQ(pal.palette.size(), 256u * 3);
  EXPECT_EQ(pal.rgb(0, 0), 0xFFFFFFu);     // the white frame
  EXPECT_EQ(pal.rgb(5, 5), 0xFF0000u);     // the first hue
  EXPECT_EQ(pal.rows[5][5], 16);           // entry 16, which the colour map set
  EXPECT_EQ(pal.rows[40][30], 16 + 2 * 8 + 2);
}

// ---- Files cut short -----------------------------------------------------------------------------

std::string cutWarning(const std::string& file, const std::string& where) {
  return "wpgconv: " + file + ": warning: the file is cut short: its data ends at byte " + where +
         "; the picture ends before it; written as far as it was read\n";
}

// A bitmap cut in a row: the rows before it as the whole file has them, the rest white, a warning
// naming the byte and the row, and status 1.
TEST(CutShort, ABitmapIsWrittenToTheRowBeforeTheCutAndTheRestIsWhite) {
  TempDir dir;
  const Bytes whole = readFile(kExamples + "/palette.wpg");
  wpgconvtest::writeFile(dir / "cut.wpg", firstBytes(whole, 200));
  const auto run = wpgconv({dir / "cut.wpg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, cutWarning(dir / "cut.wpg", "200, in row 49 of 64"));
  ASSERT_EQ(wpgconv({"-q", "-o", dir / "whole.png", kExamples + "/palette.wpg"}).status, 0);
  const auto cut = wpgconvtest::pixelsOf(decodePng(readFile(dir / "cut.png")));
  const auto want = wpgconvtest::pixelsOf(decodePng(readFile(dir / "whole.png")));
  ASSERT_EQ(cut.height, 64u);
  ASSERT_EQ(cut.width, want.width);
  for (uint32_t y = 0; y < cut.height; ++y) {
    for (uint32_t x = 0; x < cut.width; ++x) {
      ASSERT_EQ(cut.at(x, y), y < 48 ? want.at(x, y) : 0xFFFFFFu) << x << ", " << y;
    }
  }
}

// A drawing cut inside a record: the shapes before it, nothing made of the missing bytes. The SVG
// is the one of the file cut where that record begins (which ends its records there, a normal end).
TEST(CutShort, ADrawingIsWrittenToTheRecordBeforeTheCut) {
  const Bytes whole = readFile(kExamples + "/shapes.wpg");
  TempDir dir;
  // The fifth line record begins at byte 94.
  wpgconvtest::writeFile(dir / "before.wpg", firstBytes(whole, 94));
  const auto before = wpgconv({dir / "before.wpg", "-o", "-"});
  ASSERT_EQ(before.status, 0) << before.err;
  const auto svg = parseSvg(before.out);
  ASSERT_EQ(svg.error, "");
  EXPECT_EQ(svg.count("line"), 7u);
  EXPECT_EQ(svg.count("polyline") + svg.count("polygon") + svg.count("ellipse") + svg.count("path"), 0u);
  for (const std::size_t size : {95, 100, 103}) {
    SCOPED_TRACE(size);
    wpgconvtest::writeFile(dir / "cut.wpg", firstBytes(whole, size));
    const auto run = wpgconv({dir / "cut.wpg", "-o", "-"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, cutWarning(dir / "cut.wpg", std::to_string(size)));
    EXPECT_EQ(run.out, before.out);
  }
}

// The trace and the description of a cut file are written too, with the same warning and status.
TEST(CutShort, TraceAndInfoSayWhereTheDataEnds) {
  TempDir dir;
  wpgconvtest::writeFile(dir / "cut.wpg", firstBytes(readFile(kExamples + "/shapes.wpg"), 33));
  const auto trace = wpgconv({"--trace", dir / "cut.wpg", "-o", "-"});
  EXPECT_EQ(trace.status, 1);
  EXPECT_EQ(trace.err, cutWarning(dir / "cut.wpg", "33"));
  EXPECT_EQ(trace.out.find("SoDrawItem"), std::string::npos) << trace.out;
  EXPECT_NE(trace.out.find("SoBreak code=2 End arg=0 -> 1\nVwStreamRead -> -10\n"), std::string::npos) << trace.out;

  wpgconvtest::writeFile(dir / "bitmap.wpg", firstBytes(readFile(kExamples + "/palette.wpg"), 150));
  const auto info = wpgconv({"--info", dir / "bitmap.wpg"});
  EXPECT_EQ(info.status, 1);
  EXPECT_NE(info.out.find("  cut short: its data ends at byte 150, in row 2\n"), std::string::npos) << info.out;
  EXPECT_EQ(info.err, "wpgconv: " + (dir / "bitmap.wpg") +
                          ": warning: the file is cut short: its data ends at byte 150, in row 2 of 64; the picture "
                          "ends before it\n");
}

// In a batch a cut file is written and counts as failed.
TEST(CutShort, ABatchCountsACutFileAsFailed) {
  TempDir in, out;
  wpgconvtest::writeFile(in / "cut.wpg", firstBytes(readFile(kExamples + "/palette.wpg"), 200));
  const auto run = wpgconv({"-o", out.path() + "/", kExamples + "/mono.wpg", in / "cut.wpg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, cutWarning(in / "cut.wpg", "200, in row 49 of 64") + "wpgconv: 1 of 2 files converted, 1 failed\n");
  EXPECT_EQ(out.list(), (std::vector<std::string>{"cut.png", "mono.png"}));
}

// ---- The corpus --------------------------------------------------------------------------------

TEST(Corpus, EveryVersionOneFileIsReadAndConverts) {
  const std::string dirName = std::string(WPGFILTER_CORPUS_DIR) + "/wpg1";
  DIR* d = opendir(dirName.c_str());
  if (d == nullptr) GTEST_SKIP() << "no corpus at " << dirName;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() > 4 && n.substr(n.size() - 4) == ".wpg") names.push_back(n);
  }
  closedir(d);
  ASSERT_FALSE(names.empty());
  for (const std::string& n : names) {
    // As SVG whatever the picture is: a bitmap's SVG holds its PNG.
    const auto run = wpgconv({dirName + "/" + n, "-f", "svg", "-o", "-"});
    const Bytes bytes = readFile(dirName + "/" + n);
    if (bytes.size() < 16) {  // a prefix header cut short: the missing key bytes read as 255
      EXPECT_EQ(run.status, 1) << n;
      EXPECT_EQ(run.err, "wpgconv: " + dirName + "/" + n + ": truncated: the file ends inside its 16-byte header\n");
      continue;
    }
    EXPECT_EQ(run.status, 0) << n << ": " << run.err;
    EXPECT_EQ(parseSvg(run.out).error, "") << n;
  }
}

TEST(Corpus, TheShipHasFivePolygons) {
  const std::string path = std::string(WPGFILTER_CORPUS_DIR) + "/wpg1/exiftool-wpg.wpg";
  if (!wpgconvtest::exists(path)) GTEST_SKIP() << "no corpus file " << path;
  const auto run = wpgconv({path, "-o", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto svg = parseSvg(run.out);
  EXPECT_EQ(svg.count("polygon"), 5u);
  EXPECT_EQ(svg.first("svg")->attrs.at("viewBox"), "0 0 10617 4614");
}

}  // namespace
