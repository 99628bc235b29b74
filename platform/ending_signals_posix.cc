// The ending signals of a POSIX process and the saves they wait for. One
// handler takes every signal that ends the process by default: one from
// outside (a hang-up, Ctrl+C, a request to end) that comes during a save is
// set down and waits until the save is over; otherwise, and then, whatever
// the terminal registered runs (its modes are put back) and the signal ends
// the process with its default action, as if no handler had been there.
#include <signal.h>

#include <atomic>

#include "platform/ending_signals.h"
#include "platform/process_signals_posix.h"

namespace kestrel {

namespace {

// The signals whose default action ends the process, apart from SIGKILL,
// which cannot be caught; the real-time signals are added at run time.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPOLL  // SIGIO under its other name; where SIGPOLL is missing, SIGIO is ignored by default
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// Calls f with every ending signal.
template <typename F>
void forEachEndingSignal(F f) {
  for (int signal : kEndingSignals) {
    f(signal);
  }
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    f(signal);
  }
#endif
}

// The ending signals that a fault of the program's own raises, at the
// instruction that made it: they cannot wait for a save to be over.
bool raisedByAFault(int signal) {
  return signal == SIGILL || signal == SIGTRAP || signal == SIGABRT || signal == SIGBUS ||
         signal == SIGFPE || signal == SIGSEGV || signal == SIGSYS;
}

// Saves under way, and the first ending signal that came during one, 0 for
// none. Atomic: a handler on any thread reads and sets them.
std::atomic<int> gSavesUnderWay{0};
std::atomic<int> gEndingWaits{0};
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers use them");
// What runs before the process ends; set with every signal blocked.
void (*volatile gBeforeEnding)() = nullptr;

void endProcess(int signal) {
  if (!raisedByAFault(signal)) {
    int none = 0;
    gEndingWaits.compare_exchange_strong(none, signal);
    // Set down before the saves are counted, as the last save ends before
    // it looks at the signal: one of the two sees the other.
    if (gSavesUnderWay.load() > 0) {
      return;
    }
  }
  if (void (*before)() = gBeforeEnding) {
    before();
  }
  raiseByDefault(signal);
}

// Catches with the one ending handler, once, every ending signal whose
// action the test passes.
void catchEndingsOnce(bool& caught, bool (*passes)(int signal, const struct sigaction& now)) {
  if (caught) {
    return;
  }
  caught = true;
  forEachEndingSignal([passes](int signal) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) == 0 && passes(signal, now)) {
      // One that waits for a save returns: the save's calls go on as if it had not come.
      catchSignal(signal, endProcess, true);
    }
  });
}

// Handles, for a save, the ending signals from outside the program whose
// action is still the default one, which would end it with the new file
// left behind. One ignored stays ignored, and one that another part of the
// process handles (a fuzzer's timer, a sanitizer) stays its own.
void handleEndingsForASave() {
  static bool caught = false;
  catchEndingsOnce(caught, [](int signal, const struct sigaction& now) {
    return !raisedByAFault(signal) && (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_DFL;
  });
}

}  // namespace

void catchSignal(int signal, void (*handler)(int), bool restart) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);  // the first ending signal decides how the program ends
  action.sa_flags = restart ? SA_RESTART : 0;
  sigaction(signal, &action, nullptr);
}

void raiseByDefault(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

void endThroughHandler(void (*beforeEnding)()) {
  {
    AllSignalsBlocked blocked;
    gBeforeEnding = beforeEnding;
  }
  // Every one but those whoever started the program ignores.
  static bool caught = false;
  catchEndingsOnce(caught,
                   [](int, const struct sigaction& now) { return now.sa_handler != SIG_IGN; });
}

EndingSignalsHeld::EndingSignalsHeld() {
  handleEndingsForASave();
  gSavesUnderWay.fetch_add(1);
}

bool EndingSignalsHeld::endingWaits() {
  return gEndingWaits.load() != 0;
}

EndingSignalsHeld::~EndingSignalsHeld() {
  if (gSavesUnderWay.fetch_sub(1) == 1) {
    if (const int signal = gEndingWaits.load(); signal != 0) {
      AllSignalsBlocked blocked;
      endProcess(signal);
    }
  }
}

}  // namespace kestrel
