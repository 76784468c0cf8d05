// The benchmark: every sample file decoded by the filter through its public entry points, and by
// the reference kernel of the same file, in the same run. Each filter benchmark reports its
// throughput and its ratio to the reference kernel (the `ratio` counter; its median over the
// repetitions is the figure that counts), and the run ends with a table of both.
//
//   wpgfilter_bench [--smoke] [Google Benchmark flags]
//   wpgfilter_bench --write DIR [SCALE]
//
// --smoke runs every benchmark once on small files and checks their output; it is a test, not a
// measurement. --write writes the files to DIR as NAME.wpg, for timing other hosts on them (the whole
// job's benchmark, wholejob.sh, does), at full size or shrunk by SCALE (above 0, at most 1).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "roofline.h"
#include "roofline2.h"
#include "session.h"
#include "support/samples.h"

namespace {

using wpgbench::Sink;
using wpgtest::Sample;
using wpgtest::SampleKind;

double gScale = 1.0;
int gFailures = 0;

double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct File {
  SampleKind kind;
  std::unique_ptr<Sample> sample;  // made when first needed
  int verdict = 0;                 // 0 not checked, 1 good, -1 wrong output
};

std::map<SampleKind, File>& files() {
  static std::map<SampleKind, File> all;
  return all;
}

File& fileOf(SampleKind kind) {
  File& f = files()[kind];
  f.kind = kind;
  if (!f.sample) f.sample = std::make_unique<Sample>(wpgtest::makeSample(kind, gScale, 1));
  return f;
}

bool runKernel(const Sample& s, Sink& sink) {
  // The major version, byte 10 of the prefix, picks the kernel.
  if (s.bytes.size() > 10 && s.bytes[10] == 2) {
    return s.bitmap ? wpgbench::bitmapRoofline2(s.bytes.data(), s.bytes.size(), sink)
                    : wpgbench::drawingRoofline2(s.bytes.data(), s.bytes.size(), sink);
  }
  return s.bitmap ? wpgbench::bitmapRoofline(s.bytes.data(), s.bytes.size(), sink)
                  : wpgbench::drawingRoofline(s.bytes.data(), s.bytes.size(), sink);
}

// The filter and the reference kernel must deliver the same rows, as many as the file holds; for a
// drawing the filter the file's items and points, the kernel its records. Otherwise their times say
// nothing.
bool verify(File& f) {
  if (f.verdict != 0) return f.verdict > 0;
  const Sample& s = *f.sample;
  Sink filter;
  filter.check = true;
  Sink kernel;
  kernel.check = true;
  const bool ranFilter = wpgbench::runFilter(s.bytes.data(), s.bytes.size(), filter);
  const bool ranKernel = runKernel(s, kernel);
  bool good = ranFilter && ranKernel;
  if (s.bitmap) {
    good = good && filter.rows == s.height && kernel.rows == s.height && filter.hash == kernel.hash;
  } else {
    // The kernel hands over whole records, the filter items and points: each is checked against
    // what the file holds.
    good = good && filter.items == s.items && filter.points == s.points && kernel.records == s.records;
  }
  if (!good) {
    std::fprintf(stderr,
                 "%s: filter %s, rows %llu, items %llu, points %llu, hash %016llx; reference %s, rows %llu, "
                 "records %llu, hash %016llx; file rows %u, items %llu, points %llu, records %llu\n",
                 s.name.c_str(), ranFilter ? "ran" : "failed", static_cast<unsigned long long>(filter.rows),
                 static_cast<unsigned long long>(filter.items), static_cast<unsigned long long>(filter.points),
                 static_cast<unsigned long long>(filter.hash), ranKernel ? "ran" : "failed",
                 static_cast<unsigned long long>(kernel.rows), static_cast<unsigned long long>(kernel.records),
                 static_cast<unsigned long long>(kernel.hash), unsigned{s.height},
                 static_cast<unsigned long long>(s.items), static_cast<unsigned long long>(s.points),
                 static_cast<unsigned long long>(s.records));
    ++gFailures;
  }
  f.verdict = good ? 1 : -1;
  return good;
}

void setThroughput(benchmark::State& state, const Sample& s) {
  if (s.bitmap) {
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.decodedBytes));
    return;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.bytes.size()));
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(s.records), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(s.points), benchmark::Counter::kIsIterationInvariantRate);
}

// Each iteration is one pass of the reference kernel and then one pass of the filter over the same
// file, each timed in CPU seconds of this thread; the benchmark's time is the filter's. Both thus
// meet the same noise from the rest of the machine, and their ratio holds where absolute times
// do not.
void benchFile(benchmark::State& state, SampleKind kind) {
  File& f = fileOf(kind);
  if (!verify(f)) {
    state.SkipWithError("the reference kernel and the filter disagree");
    return;
  }
  const Sample& s = *f.sample;
  double reference = 0;
  double filter = 0;
  for (auto _ : state) {
    const double start = threadSeconds();
    Sink kernelSink;
    (void)runKernel(s, kernelSink);
    benchmark::DoNotOptimize(kernelSink.touched);
    const double middle = threadSeconds();
    Sink filterSink;
    (void)wpgbench::runFilter(s.bytes.data(), s.bytes.size(), filterSink);
    benchmark::DoNotOptimize(filterSink.touched);
    const double end = threadSeconds();
    reference += middle - start;
    filter += end - middle;
    state.SetIterationTime(end - middle);
  }
  setThroughput(state, s);
  const auto passes = static_cast<double>(state.iterations());
  state.counters["ratio"] = benchmark::Counter(reference > 0 && filter > 0 ? reference / filter : 0);
  // The reference kernel's throughput, in the unit of the file's main figure.
  const double units = s.bitmap ? static_cast<double>(s.decodedBytes) : static_cast<double>(s.records);
  state.counters[s.bitmap ? "ref_bytes/s" : "ref_records/s"] =
      benchmark::Counter(reference > 0 ? units * passes / reference : 0);
}

// Prints the usual console output, then the table of filter and reference throughput.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  TableReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (single || median) results_[run.run_name.function_name.substr(run.run_name.function_name.find('/') + 1)] = run;
    }
  }

  void Finalize() override {
    std::FILE* out = stdout;
    std::fflush(out);
    std::fprintf(out, "\n| file | content | filter | reference | ratio |\n|---|---|---|---|---|\n");
    for (const auto& [kind, f] : files()) {
      const auto found = results_.find(f.sample->name);
      if (found == results_.end() || !f.sample) continue;
      const Sample& s = *f.sample;
      const Run& run = found->second;
      std::fprintf(out, "| %s | %s | %s | %s | %.2f |\n", s.name.c_str(), describe(s).c_str(), rate(s, run).c_str(),
                   reference(s, run).c_str(), counter(run, "ratio"));
    }
  }

 private:
  static double counter(const Run& run, const char* name) {
    const auto it = run.counters.find(name);
    return it == run.counters.end() ? 0.0 : it->second.value;
  }
  static std::string describe(const Sample& s) {
    char text[160];
    const double mb = static_cast<double>(s.bytes.size()) / 1e6;
    if (s.bitmap) {
      std::snprintf(text, sizeof text, "%u-bit %u x %u, %.1f MB file", unsigned{s.depth}, unsigned{s.width},
                    unsigned{s.height}, mb);
    } else {
      std::snprintf(text, sizeof text, "%llu records, %llu points, %.1f MB file",
                    static_cast<unsigned long long>(s.records), static_cast<unsigned long long>(s.points), mb);
    }
    return text;
  }
  static std::string reference(const Sample& s, const Run& run) {
    char text[64];
    if (s.bitmap) {
      std::snprintf(text, sizeof text, "%.0f MB/s", counter(run, "ref_bytes/s") / 1e6);
    } else {
      std::snprintf(text, sizeof text, "%.1f M records/s", counter(run, "ref_records/s") / 1e6);
    }
    return text;
  }
  static std::string rate(const Sample& s, const Run& run) {
    char text[96];
    if (s.bitmap) {
      std::snprintf(text, sizeof text, "%.0f MB/s", counter(run, "bytes_per_second") / 1e6);
    } else {
      const double points = counter(run, "points/s");
      if (points > 0) {
        std::snprintf(text, sizeof text, "%.1f M records/s, %.0f M points/s", counter(run, "records/s") / 1e6,
                      points / 1e6);
      } else {
        std::snprintf(text, sizeof text, "%.1f M records/s", counter(run, "records/s") / 1e6);
      }
    }
    return text;
  }

  std::map<std::string, Run> results_;
};

}  // namespace

// Writes every sample file into `dir`; false when one cannot be written.
bool writeFiles(const std::string& dir) {
  for (SampleKind kind : wpgtest::kAllSampleKinds) {
    const Sample s = wpgtest::makeSample(kind, gScale, 1);
    const std::string path = dir + "/" + s.name + ".wpg";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) == s.bytes.size();
    if (f != nullptr && std::fclose(f) != 0) return false;
    if (!ok) {
      std::fprintf(stderr, "wpgfilter_bench: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--write") == 0) {
    if (argc == 4) gScale = std::atof(argv[3]);
    if (!(gScale > 0 && gScale <= 1)) return 2;
    return writeFiles(argv[2]) ? 0 : 1;
  }
  bool smoke = false;
  std::vector<char*> args{argv[0]};
  // Defaults first, so flags given on the command line override them.
  std::string repetitions = "--benchmark_repetitions=5";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  args.push_back(repetitions.data());
  args.push_back(aggregates.data());
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (smoke) {
    gScale = 0.01;
    args.resize(1);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

  for (SampleKind kind : wpgtest::kAllSampleKinds) {
    const std::string name = std::string("wpg/") + wpgtest::sampleName(kind);
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), &benchFile, kind);
    b->Unit(benchmark::kMillisecond)->UseManualTime();
    if (smoke) b->Iterations(1)->Repetitions(1);
  }
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return gFailures == 0 ? 0 : 1;
}
