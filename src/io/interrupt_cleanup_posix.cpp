#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "io/interrupt_cleanup.h"

namespace sorvadel {
namespace {

int pendingFolder = AT_FDCWD;
char pendingName[PATH_MAX];
volatile sig_atomic_t hasPendingName = 0;

// The signals whose default action ends the process and that a terminal, a
// supervisor or a resource limit sends.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGUSR1, SIGUSR2,
#ifdef SIGPOLL
    SIGPOLL,
#endif
};

void removePendingAndDie(int signalNumber) {
  if (hasPendingName) ::unlinkat(pendingFolder, pendingName, 0);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

sigset_t endingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signalNumber : kEndingSignals) sigaddset(&set, signalNumber);
  return set;
}

}  // namespace

void installInterruptCleanup() {
  ::signal(SIGXFSZ, SIG_IGN);
  // A reader of the console that goes away must not stop the rewrite half
  // way, nor kill the tool once the new file is in place: console writes
  // then fail, and are ignored.
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = removePendingAndDie;
  action.sa_mask = endingSignalSet();
  for (const int signalNumber : kEndingSignals) {
    struct sigaction previous;
    // A signal ignored by whoever started the tool stays ignored, as the
    // shell expects of background jobs.
    if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signalNumber, &action, nullptr);
  }
}

void setPendingTemporaryFile(int folder, const char* name) {
  const std::size_t length = std::strlen(name);
  hasPendingName = 0;
  if (length >= sizeof pendingName) return;
  std::memcpy(pendingName, name, length + 1);
  pendingFolder = folder;
  hasPendingName = 1;
}

void clearPendingTemporaryFile() {
  hasPendingName = 0;
}

InterruptsHeld::InterruptsHeld() {
  const sigset_t set = endingSignalSet();
  ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

InterruptsHeld::~InterruptsHeld() {
  ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace sorvadel
