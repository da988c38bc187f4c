#pragma once

// POSIX only: for the platform's own files.
#include <signal.h>

namespace sorvadel {

// Every signal whose default action ends the process and that a handler may
// catch, but for SIGPIPE and SIGXFSZ, which the run ignores instead; the
// real-time signals are added where the set is built, as their numbers are
// known only when the program runs.
inline constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
    SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSYS
    SIGSYS,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

template <typename Action>
void forEachEndingSignal(Action action) {
  for (const int signalNumber : kEndingSignals) action(signalNumber);
#ifdef SIGRTMIN
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) action(signalNumber);
#endif
}

inline sigset_t endingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  forEachEndingSignal([&set](int signalNumber) { sigaddset(&set, signalNumber); });
  return set;
}

}  // namespace sorvadel
