#include "wpgconv/signals.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace wpgconv {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kMaxWorkers = 1024;  // the most --jobs allows

// Read by the handler: only plain stores and loads of what it may see half-made.
TemporaryNote gOwnNote;
TemporaryNote* volatile gNote = &gOwnNote;
volatile sig_atomic_t gBatchParent = 0;
volatile sig_atomic_t gCaught = 0;
volatile pid_t gWorkers[kMaxWorkers];

void onSignal(int signal) {
  if (gBatchParent != 0) {
    gCaught = signal;
    for (const volatile pid_t& pid : gWorkers) {
      if (pid > 0) ::kill(pid, SIGTERM);
    }
    return;
  }
  if (gNote->has != 0) ::unlink(gNote->path);
  endBySignal(signal);
}

}  // namespace

void watchSignals(bool batchParent) {
  gBatchParent = batchParent ? 1 : 0;
  gCaught = 0;
  for (volatile pid_t& pid : gWorkers) pid = 0;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = 0;  // no SA_RESTART: a parent waiting for its workers wakes to see the signal
  for (const int s : kSignals) ::sigaction(s, &action, nullptr);
}

SignalsHeld::SignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kSignals) sigaddset(&set, s);
  ::sigprocmask(SIG_BLOCK, &set, &before_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

void noteTemporary(const char* path) {
  TemporaryNote* const note = gNote;
  note->has = 0;
  const std::size_t n = std::strlen(path);
  if (n > PATH_MAX) return;  // too long to keep: then it cannot be removed on a signal
  std::memcpy(note->path, path, n + 1);
  note->has = 1;
}

void forgetTemporary() { gNote->has = 0; }

void keepTemporaryNoteIn(TemporaryNote* note) {
  note->has = 0;
  gNote = note;
}

void noteWorker(pid_t pid) {
  for (volatile pid_t& slot : gWorkers) {
    if (slot == 0) {
      slot = pid;
      return;
    }
  }
}

void forgetWorker(pid_t pid) {
  for (volatile pid_t& slot : gWorkers) {
    if (slot == pid) slot = 0;
  }
}

int caughtSignal() { return gCaught; }

void endBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: the signal ends the process
}

}  // namespace wpgconv
