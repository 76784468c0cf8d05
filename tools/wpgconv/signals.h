// What wpgconv does when SIGINT, SIGTERM or SIGHUP comes: a conversion removes its temporary file
// and ends by the signal; a batch stops its workers and returns to give its summary so far.
#pragma once

#include <limits.h>
#include <signal.h>
#include <sys/types.h>

namespace wpgconv {

// Catches the three signals. In a batch's parent a signal is only noted (and the workers are
// stopped); anywhere else the temporary file is removed and the process ends by the signal.
void watchSignals(bool batchParent);

// Holds the three signals back while it lives, so that making, renaming or removing a temporary
// file and noting it are one step for the handler.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// The temporary file to remove on a signal (one at a time), and no longer.
void noteTemporary(const char* path);
void forgetTemporary();

// Where that note is kept. A batch's worker keeps it in memory it shares with the parent, so that
// the parent removes the file of a worker that crashed.
struct TemporaryNote {
  volatile sig_atomic_t has;
  char path[PATH_MAX + 1];
};
void keepTemporaryNoteIn(TemporaryNote* note);

// A batch's running workers, stopped on a signal.
void noteWorker(pid_t pid);
void forgetWorker(pid_t pid);

// The signal caught in a batch's parent, or 0.
int caughtSignal();

// Ends the process as `signal` would have, so that its parent sees it killed by that signal
// (a shell reports 128 + the signal).
[[noreturn]] void endBySignal(int signal);

}  // namespace wpgconv
