#include "wpgconv/batch.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wpgconv/one_file.h"
#include "wpgconv/progress.h"
#include "wpgconv/signals.h"

namespace wpgconv {

namespace {

int defaultJobs() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace

// Converts several files, each in a process of its own, so that a file that brings a worker down
// takes no other file with it, and a filter loaded with --filter need not be safe to use from
// several threads.
int runBatch(const Options& o, const Target& target, const wpghost::Filter& filter) {
  // Traces to standard output come one after another, in the order of the inputs.
  const int jobs = target.kind == Target::kStdout ? 1 : o.jobs > 0 ? o.jobs : defaultJobs();
  Progress progress(o.inputs.size(), !o.quiet && ::isatty(STDERR_FILENO) != 0);
  struct Worker {
    std::size_t index;
    int pipe;
  };
  std::map<pid_t, Worker> running;
  std::size_t next = 0, converted = 0, failed = 0;
  std::fflush(stdout);
  std::fflush(stderr);
  watchSignals(true);
  // Outputs that clash are found before anything is written; those files are refused.
  const std::vector<std::string> clashes = clashesOf(target, o.inputs, o.format);
  auto refusedByClash = [&]() {
    while (next < o.inputs.size() && !clashes[next].empty()) {
      ++failed;
      progress.message(o.inputs[next] + ": " + clashes[next]);
      progress.step();
      ++next;
    }
  };

  auto collect = [&]() {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0) return errno == EINTR;  // a signal: the loop looks at it
    forgetWorker(pid);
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
    if (caughtSignal() != 0 && WIFSIGNALED(status)) {
      // Stopped by the signal: neither converted nor failed.
    } else if (ok) {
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

  refusedByClash();
  while ((next < o.inputs.size() && caughtSignal() == 0) || !running.empty()) {
    while (next < o.inputs.size() && caughtSignal() == 0 && running.size() < static_cast<std::size_t>(jobs)) {
      int fds[2];
      if (::pipe(fds) != 0) break;
      // Until the worker is noted, and the child has a worker's handler, a signal waits.
      std::optional<SignalsHeld> held(std::in_place);
      const pid_t pid = ::fork();
      if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        break;
      }
      if (pid == 0) {
        watchSignals(false);
        held.reset();
        ::close(fds[0]);
        const FileOutcome r = convertOne(o.inputs[next], o, target, filter);
        if (!r.message.empty()) {
          const std::vector<uint8_t> msg(r.message.begin(), r.message.end());
          (void)writeAll(fds[1], msg);
        }
        ::_exit(r.ok ? 0 : 1);
      }
      ::close(fds[1]);
      noteWorker(pid);
      held.reset();
      running[pid] = Worker{next, fds[0]};
      ++next;
      refusedByClash();
    }
    if (running.empty()) {  // no worker could be started: convert here
      if (caughtSignal() != 0) break;
      const FileOutcome r = convertOne(o.inputs[next], o, target, filter);
      if (r.ok) {
        ++converted;
      } else {
        ++failed;
      }
      if (!r.message.empty()) progress.message(r.message);
      progress.step();
      ++next;
      refusedByClash();
      continue;
    }
    if (!collect()) break;
  }
  progress.clear();
  const int signal = caughtSignal();
  if (!o.quiet) {
    std::fprintf(stderr, "wpgconv: %s%zu of %zu files converted, %zu failed\n", signal != 0 ? "interrupted: " : "",
                 converted, o.inputs.size(), failed);
  }
  if (signal != 0) {
    std::fflush(stderr);
    endBySignal(signal);
  }
  return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace wpgconv
