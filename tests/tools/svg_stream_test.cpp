// SVG as it is streamed: numbers formatted without printf exactly as printf rounded them, the
// example drawing as it was written before streaming, and the streamed file equal to the document
// one reading builds in memory, on generated drawings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "host/session.h"
#include "support/samples.h"
#include "support/tool.h"
#include "wpgconv/drawing.h"
#include "wpgconv/svg.h"

namespace {

using wpgconvtest::readText;
using wpgconvtest::TempDir;
using wpgconvtest::wpgconv;

// How numbers were written before: printf at three decimals of the value rounded to thousandths.
std::string printfNumber(double v) {
  const double r = std::round(v * 1000.0) / 1000.0;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.3f", r == 0 ? 0.0 : r);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

TEST(SvgNumber, SameDigitsAsPrintf) {
  std::vector<double> values{0, -0.0, 1, -1, 0.5, -0.5, 0.0005, -0.0005, 0.0004999, 1.0005, 2.5e-4, 12.5,
                             1e-9, -1e-9, 32767, -32768, 1200.0 / 96.0, 100.0 / 3, -100.0 / 3, 0.1 + 0.2,
                             999.9995, 1e11 + 0.123, -4.2e11, 123456789.0125, 1e300, -1e300};
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> drawing(-40000, 40000);
  std::uniform_int_distribution<int> thousandths(-40000000, 40000000);
  for (int i = 0; i < 200000; ++i) {
    values.push_back(drawing(random));
    // Exact halves of a thousandth and their neighbours, where rounding decides.
    const double half = (thousandths(random) + 0.5) / 1000.0;
    values.push_back(half);
    values.push_back(std::nextafter(half, 1e9));
    values.push_back(std::nextafter(half, -1e9));
    values.push_back(thousandths(random) / 1000.0 * (1 / 1.2));
  }
  int wrong = 0;
  for (const double v : values) {
    const std::string have = wpgconv::svgNumber(v), want = printfNumber(v);
    if (have != want && ++wrong <= 10) ADD_FAILURE() << "value " << v << ": have " << have << ", want " << want;
  }
  EXPECT_EQ(wrong, 0);
}

// The example, streamed, is byte for byte the file written whole before streaming came in.
TEST(SvgStream, ExampleAsBefore) {
  TempDir dir;
  const auto run = wpgconv({std::string(WPGCONV_EXAMPLES_DIR) + "/shapes.wpg", "-o", dir / "shapes.svg"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readText(dir / "shapes.svg"), readText(std::string(WPGCONV_GOLDEN_DIR) + "/shapes.svg"));
}

struct Generated {
  const char* name;
  wpgtest::SampleKind kind;
  double scale;
  bool hatched;  // the drawing fills shapes with hatches of several colours
};

void PrintTo(const Generated& g, std::ostream* os) { *os << g.name; }

class StreamedSvg : public testing::TestWithParam<Generated> {};

// wpgconv finds the hatch patterns first and streams the shapes; the canvas alone, in memory, puts
// each pattern's definition in as it first meets it. Both must give the same bytes.
TEST_P(StreamedSvg, EqualsTheDocumentBuiltInMemory) {
  const wpgtest::Sample sample = wpgtest::makeSample(GetParam().kind, GetParam().scale, 3);
  TempDir dir;
  wpgconvtest::writeFile(dir / "in.wpg", sample.bytes);
  const auto run = wpgconv({dir / "in.wpg", "-o", dir / "out.svg"});
  ASSERT_EQ(run.status, 0) << run.err;

  wpgconv::SvgCanvas memory;
  wpgconv::DrawingInterpreter reader(memory);
  wpghost::PictureAssembler assembler(reader);
  const auto result = wpghost::readDocument(wpghost::linkedFilter(), sample.bytes, {}, assembler);
  ASSERT_TRUE(result.ok()) << wpghost::describe(result);
  const std::string streamed = readText(dir / "out.svg");
  EXPECT_EQ(streamed.size(), memory.svg().size());
  EXPECT_TRUE(streamed == memory.svg()) << "the streamed SVG differs";
  if (GetParam().hatched) {
    EXPECT_NE(streamed.find("<pattern id=\"hatch2\""), std::string::npos) << "no hatches";
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, StreamedSvg,
                         testing::Values(Generated{"lines", wpgtest::SampleKind::kLines, 0.01, false},
                                         Generated{"polys", wpgtest::SampleKind::kPolys, 0.05, false},
                                         Generated{"mix", wpgtest::SampleKind::kMix, 0.002, true}),
                         [](const testing::TestParamInfo<Generated>& p) { return p.param.name; });

}  // namespace
