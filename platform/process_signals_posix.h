// The process's signals as the file system's saves and the terminal share
// them: one handler for every signal that ends the process by default
// (ending_signals_posix.cc), which lets a save finish first and lets the
// terminal put its modes back, and the plain calls both sides make.
#pragma once

#include <signal.h>

namespace kestrel {

/// Blocks every signal while it lives, so that a handler never sees state
/// it shares with the main line half changed.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~AllSignalsBlocked() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

/// Catches the signal with every other signal blocked while the handler
/// runs; restart: the calls it interrupts go on by themselves.
void catchSignal(int signal, void (*handler)(int), bool restart);
/// Gives the signal its default action and delivers it now; returns only
/// where that action returns (a stop, once continued).
void raiseByDefault(int signal);
/// From the first call on, every signal whose default action ends the
/// process, apart from one its starter ignores, ends it through the one
/// ending handler: beforeEnding (safe in a signal handler) runs first, and
/// one from outside the program waits while a save is under way
/// (ending_signals.h). A later call replaces beforeEnding.
void endThroughHandler(void (*beforeEnding)());

}  // namespace kestrel
