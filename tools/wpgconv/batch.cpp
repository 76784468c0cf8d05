#include "wpgconv/batch.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "wpgconv/cores.h"
#include "wpgconv/one_file.h"
#include "wpgconv/progress.h"
#include "wpgconv/signals.h"

namespace wpgconv {

namespace {

constexpr std::size_t kMostWorkers = 1024;  // the most --jobs allows

// What the parent and its workers share, in memory mapped into all of them: the next input to
// take, and for each worker the input it holds (its index + 1, or 0 between files) and its
// temporary file, so that the parent can name the file of a worker that crashed and remove what
// it left.
struct Shared {
  std::atomic<std::size_t> next;
  std::atomic<std::size_t> held[kMostWorkers];
  // The workers' TemporaryNotes follow, one per worker.
};
static_assert(std::atomic<std::size_t>::is_always_lock_free, "the counters are shared between processes");
static_assert(sizeof(Shared) % alignof(TemporaryNote) == 0, "the notes follow the counters");

// One file's outcome, from a worker to the parent through its pipe; `length` bytes of the
// message follow.
struct Report {
  std::uint32_t index;
  std::uint32_t ok;
  std::uint32_t length;
};
static_assert(sizeof(Report) == 12, "Report layout");

const char* signalName(int signal) {
  switch (signal) {
    case SIGABRT: return "SIGABRT";
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGKILL: return "SIGKILL";
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGPIPE: return "SIGPIPE";
    case SIGXCPU: return "SIGXCPU";
    case SIGXFSZ: return "SIGXFSZ";
    default: return nullptr;
  }
}

std::string crashText(int status) {
  if (!WIFSIGNALED(status)) return "the conversion failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  const int s = WTERMSIG(status);
  const char* name = signalName(s);
  return "the conversion crashed (" + (name != nullptr ? std::string(name) : "signal " + std::to_string(s)) + ")";
}

int defaultJobs() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

// A pool of long-lived worker processes. Each takes the next input from the shared counter,
// converts it and reports it through its pipe, until none is left. A worker that dies takes only
// the file it held with it; another takes its place.
class Pool {
 public:
  Pool(const Options& o, const Target& target, const wpghost::Filter& filter, const std::vector<std::string>& clashes,
       Progress& progress)
      : o_(o), target_(target), filter_(filter), clashes_(clashes), progress_(progress), done_(o.inputs.size(), 0) {}
  ~Pool() {
    if (shared_ != nullptr) ::munmap(shared_, mapped_);
  }

  // Runs `jobs` workers until every input is taken and every worker has ended, or until a signal.
  void run(std::size_t jobs) {
    const std::size_t size = sizeof(Shared) + jobs * sizeof(TemporaryNote);
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) {
      mapped_ = size;
      shared_ = new (memory) Shared{};
      // Plain data, zero from the mapping: no temporary file noted.
      temporaries_ = reinterpret_cast<TemporaryNote*>(static_cast<char*>(memory) + sizeof(Shared));
      workers_.resize(jobs);
      for (std::size_t slot = 0; slot < jobs; ++slot) start(slot);
      while (alive() > 0) collect();
    }
    // Without workers (none could be started, or the last could not be replaced), here.
    while (caughtSignal() == 0) {
      const std::size_t i = take();
      if (i >= o_.inputs.size()) break;
      if (clashes_[i].empty()) finish(i, convertOne(o_.inputs[i], o_, target_, filter_));
    }
    if (caughtSignal() != 0) return;
    // Taken by a worker that was killed before it could note the file.
    for (std::size_t i = 0; i < o_.inputs.size(); ++i) {
      if (done_[i] == 0 && clashes_[i].empty()) fail(i, "its worker ended before converting it");
    }
  }

  std::size_t converted = 0, failed = 0;

 private:
  struct Worker {
    pid_t pid = -1;
    int pipe = -1;
    std::string pending;  // bytes of a report not yet whole
  };

  std::size_t take() {
    if (shared_ == nullptr) return next_++;
    return shared_->next.fetch_add(1);
  }

  std::size_t alive() const {
    return static_cast<std::size_t>(
        std::count_if(workers_.begin(), workers_.end(), [](const Worker& w) { return w.pid > 0; }));
  }

  void start(std::size_t slot) {
    if (shared_->next.load() >= o_.inputs.size()) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    // Until the worker is noted, and the child has a worker's handler, a signal waits.
    std::optional<SignalsHeld> held(std::in_place);
    if (caughtSignal() != 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return;
    }
    if (pid == 0) {
      watchSignals(false);
      keepTemporaryNoteIn(&temporaries_[slot]);
      held.reset();
      ::close(fds[0]);
      for (const Worker& w : workers_) {
        if (w.pipe >= 0) ::close(w.pipe);
      }
      work(slot, fds[1]);
    }
    ::close(fds[1]);
    noteWorker(pid);
    held.reset();
    workers_[slot] = Worker{pid, fds[0], {}};
  }

  [[noreturn]] void work(std::size_t slot, int pipe) {
    std::vector<std::uint8_t> record;
    for (;;) {
      const std::size_t i = shared_->next.fetch_add(1);
      if (i >= o_.inputs.size()) break;
      if (!clashes_[i].empty()) continue;
      shared_->held[slot].store(i + 1);
      const FileOutcome r = convertOne(o_.inputs[i], o_, target_, filter_);
      const Report report{static_cast<std::uint32_t>(i), r.ok ? 1u : 0u, static_cast<std::uint32_t>(r.message.size())};
      record.resize(sizeof report);
      std::memcpy(record.data(), &report, sizeof report);
      record.insert(record.end(), r.message.begin(), r.message.end());
      if (!writeAll(pipe, record)) ::_exit(1);
      shared_->held[slot].store(0);
    }
    ::_exit(0);
  }

  // Waits for reports or an ending worker, and takes in what came.
  void collect() {
    std::vector<pollfd> fds;
    std::vector<std::size_t> slots;
    for (std::size_t slot = 0; slot < workers_.size(); ++slot) {
      if (workers_[slot].pid <= 0) continue;
      fds.push_back(pollfd{workers_[slot].pipe, POLLIN, 0});
      slots.push_back(slot);
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) return;  // a signal: the workers are being stopped
    for (std::size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].revents != 0) read(slots[k]);
    }
  }

  void read(std::size_t slot) {
    Worker& w = workers_[slot];
    char buf[16384];
    const ssize_t n = ::read(w.pipe, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return;  // poll again
    if (n > 0) {
      w.pending.append(buf, static_cast<std::size_t>(n));
      std::size_t at = 0;
      Report report;
      while (w.pending.size() - at >= sizeof report) {
        std::memcpy(&report, w.pending.data() + at, sizeof report);
        if (w.pending.size() - at - sizeof report < report.length) break;
        const std::string message = w.pending.substr(at + sizeof report, report.length);
        at += sizeof report + report.length;
        if (report.index < done_.size() && done_[report.index] == 0) {
          finish(report.index, FileOutcome{report.ok != 0, message});
        }
      }
      w.pending.erase(0, at);
      return;
    }
    // The pipe's end (or a pipe that cannot be read): the worker has ended.
    ::close(w.pipe);
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    forgetWorker(w.pid);
    w.pid = -1;
    w.pipe = -1;
    w.pending.clear();
    TemporaryNote& left = temporaries_[slot];
    if (left.has != 0) ::unlink(left.path);
    left.has = 0;
    if (caughtSignal() != 0 && WIFSIGNALED(status)) return;  // stopped by the signal: its file counts for nothing
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      const std::size_t held = shared_->held[slot].exchange(0);
      if (held != 0 && done_[held - 1] == 0) fail(held - 1, crashText(status));
    }
    start(slot);
  }

  void finish(std::size_t i, const FileOutcome& r) {
    done_[i] = 1;
    if (r.ok) {
      ++converted;
    } else {
      ++failed;
    }
    if (!r.message.empty()) progress_.message(r.message);
    progress_.step();
  }

  void fail(std::size_t i, const std::string& why) { finish(i, FileOutcome{false, o_.inputs[i] + ": " + why}); }

  const Options& o_;
  const Target& target_;
  const wpghost::Filter& filter_;
  const std::vector<std::string>& clashes_;
  Progress& progress_;
  std::vector<char> done_;
  Shared* shared_ = nullptr;
  TemporaryNote* temporaries_ = nullptr;
  std::size_t mapped_ = 0;
  std::size_t next_ = 0;  // the counter when no memory could be shared
  std::vector<Worker> workers_;
};

}  // namespace

// Converts several files in a pool of worker processes, so that a file that brings a worker down
// takes no other file with it, and a filter loaded with --filter need not be safe to use from
// several threads.
int runBatch(const Options& o, const Target& target, const wpghost::Filter& filter) {
  // Traces to standard output come one after another, in the order of the inputs.
  const int jobs = target.kind == Target::kStdout ? 1 : o.jobs > 0 ? o.jobs : defaultJobs();
  Progress progress(o.inputs.size(), !o.quiet && ::isatty(STDERR_FILENO) != 0);
  std::fflush(stdout);
  std::fflush(stderr);
  watchSignals(true);
  // Outputs that clash are found before anything is written; those files are refused.
  const std::vector<std::string> clashes = clashesOf(target, o.inputs, o.format);
  std::size_t refused = 0;
  for (std::size_t i = 0; i < o.inputs.size(); ++i) {
    if (clashes[i].empty()) continue;
    ++refused;
    progress.message(o.inputs[i] + ": " + clashes[i]);
    progress.step();
  }
  const std::size_t workers = std::min(static_cast<std::size_t>(jobs), o.inputs.size() - refused);
  // Each conversion's threads (a PNG's bands and pieces) take a share of the cores, so that the
  // workers together keep to about one thread a core.
  if (workers > 1) setThreadsPerConversion(std::max(1u, usableCores(kMostWorkers) / static_cast<unsigned>(workers)));
  Pool pool(o, target, filter, clashes, progress);
  pool.run(workers);
  progress.clear();
  const std::size_t failed = pool.failed + refused;
  const int signal = caughtSignal();
  if (!o.quiet) {
    std::fprintf(stderr, "wpgconv: %s%zu of %zu files converted, %zu failed\n", signal != 0 ? "interrupted: " : "",
                 pool.converted, o.inputs.size(), failed);
  }
  if (signal != 0) {
    std::fflush(stderr);
    endBySignal(signal);
  }
  return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace wpgconv
