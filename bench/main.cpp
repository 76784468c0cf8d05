// The benchmark: every sample file decoded by the filter through its public entry points, and by
// the reference kernel of the same file, in the same run. Each filter benchmark reports its
// throughput and its ratio to the reference kernel (the `ratio` counter; its median over the
// repetitions is the figure that counts), and the run ends with a table of both.
//
//   wpgfilter_bench [--smoke] [Google Benchmark flags]
//
// --smoke runs every benchmark once on small files and checks their output; it is a test, not a
// measurement.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "roofline.h"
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
  std::unique_ptr<Sample> sample;   // made when first needed
  std::vector<double> rooflineTimes;  // CPU seconds per pass of the reference kernel
  int verdict = 0;                    // 0 not checked, 1 good, -1 wrong output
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
  return s.bitmap ? wpgbench::bitmapRoofline(s.bytes.data(), s.bytes.size(), sink)
                  : wpgbench::drawingRoofline(s.bytes.data(), s.bytes.size(), sink);
}

// The filter and the reference kernel must deliver the same rows, or the same items and points,
// and as many as the file holds; otherwise their times say nothing.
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
    good = good && filter.items == s.items && kernel.items == s.items && filter.points == s.points &&
           kernel.points == s.points && filter.hash == kernel.hash;
  }
  if (!good) {
    std::fprintf(stderr,
                 "%s: filter %s, rows %llu, items %llu, points %llu, hash %016llx; reference %s, rows %llu, "
                 "items %llu, points %llu, hash %016llx; file rows %u, items %llu, points %llu\n",
                 s.name.c_str(), ranFilter ? "ran" : "failed", static_cast<unsigned long long>(filter.rows),
                 static_cast<unsigned long long>(filter.items), static_cast<unsigned long long>(filter.points),
                 static_cast<unsigned long long>(filter.hash), ranKernel ? "ran" : "failed",
                 static_cast<unsigned long long>(kernel.rows), static_cast<unsigned long long>(kernel.items),
                 static_cast<unsigned long long>(kernel.points), static_cast<unsigned long long>(kernel.hash),
                 unsigned{s.height}, static_cast<unsigned long long>(s.items),
                 static_cast<unsigned long long>(s.points));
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

// CPU seconds per pass of the reference kernel: the median of what its own benchmark measured
// in this run, or, when that benchmark was filtered out, of a few timed passes made here.
double rooflineSeconds(File& f) {
  if (f.rooflineTimes.empty()) {
    for (int rep = 0; rep < 5; ++rep) {
      int passes = 0;
      const double start = threadSeconds();
      double elapsed = 0;
      do {
        Sink sink;
        (void)runKernel(*f.sample, sink);
        benchmark::DoNotOptimize(sink.touched);
        ++passes;
        elapsed = threadSeconds() - start;
      } while (elapsed < 0.05 && passes < 1000000);
      f.rooflineTimes.push_back(elapsed / passes);
    }
  }
  std::vector<double> t = f.rooflineTimes;
  std::sort(t.begin(), t.end());
  const std::size_t n = t.size();
  return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
}

void benchRoofline(benchmark::State& state, SampleKind kind) {
  File& f = fileOf(kind);
  if (!verify(f)) {
    state.SkipWithError("the reference kernel and the filter disagree");
    return;
  }
  const double start = threadSeconds();
  for (auto _ : state) {
    Sink sink;
    (void)runKernel(*f.sample, sink);
    benchmark::DoNotOptimize(sink.touched);
  }
  f.rooflineTimes.push_back((threadSeconds() - start) / static_cast<double>(state.iterations()));
  setThroughput(state, *f.sample);
}

void benchFilter(benchmark::State& state, SampleKind kind) {
  File& f = fileOf(kind);
  if (!verify(f)) {
    state.SkipWithError("the reference kernel and the filter disagree");
    return;
  }
  const double roofline = rooflineSeconds(f);
  const double start = threadSeconds();
  for (auto _ : state) {
    Sink sink;
    (void)wpgbench::runFilter(f.sample->bytes.data(), f.sample->bytes.size(), sink);
    benchmark::DoNotOptimize(sink.touched);
  }
  const double seconds = (threadSeconds() - start) / static_cast<double>(state.iterations());
  setThroughput(state, *f.sample);
  state.counters["ratio"] = benchmark::Counter(roofline / seconds);
}

// Prints the usual console output, then the table of filter and reference throughput.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (single || median) results_[run.run_name.function_name] = run;
    }
  }

  void Finalize() override {
    std::FILE* out = stdout;
    std::fflush(out);
    std::fprintf(out, "\n| file | content | filter | reference | ratio |\n|---|---|---|---|---|\n");
    for (const auto& [kind, f] : files()) {
      const auto filter = results_.find("filter/" + f.sample->name);
      const auto roof = results_.find("roofline/" + f.sample->name);
      if (filter == results_.end() || roof == results_.end()) continue;
      const Sample& s = *f.sample;
      std::fprintf(out, "| %s | %s | %s | %s | %.2f |\n", s.name.c_str(), describe(s).c_str(),
                   rate(s, filter->second).c_str(), rate(s, roof->second).c_str(),
                   counter(filter->second, "ratio"));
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
  static std::string rate(const Sample& s, const Run& run) {
    char text[96];
    if (s.bitmap) {
      std::snprintf(text, sizeof text, "%.0f MB/s", counter(run, "bytes_per_second") / 1e6);
    } else {
      std::snprintf(text, sizeof text, "%.1f M records/s, %.1f M points/s", counter(run, "records/s") / 1e6,
                    counter(run, "points/s") / 1e6);
    }
    return text;
  }

  std::map<std::string, Run> results_;
};

}  // namespace

int main(int argc, char** argv) {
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
    const std::string name = wpgtest::sampleName(kind);
    for (const bool filter : {false, true}) {
      benchmark::internal::Benchmark* b =
          benchmark::RegisterBenchmark(((filter ? "filter/" : "roofline/") + name).c_str(),
                                       filter ? &benchFilter : &benchRoofline, kind);
      b->Unit(benchmark::kMillisecond);
      if (smoke) b->Iterations(1)->Repetitions(1);
    }
  }
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return gFailures == 0 ? 0 : 1;
}
