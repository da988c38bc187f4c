#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "files/interrupt_cleanup.h"

namespace sorvadel {
namespace {

char pendingPath[PATH_MAX];
volatile sig_atomic_t hasPendingPath = 0;

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

void removePendingAndDie(int signalNumber) {
  if (hasPendingPath) ::unlink(pendingPath);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

sigset_t interruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signalNumber : kInterrupts) sigaddset(&set, signalNumber);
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
  action.sa_mask = interruptSet();
  for (const int signalNumber : kInterrupts) {
    struct sigaction previous;
    // A signal ignored by whoever started the tool stays ignored, as the
    // shell expects of background jobs.
    if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signalNumber, &action, nullptr);
  }
}

void setPendingTemporaryFile(const char* path) {
  const std::size_t length = std::strlen(path);
  hasPendingPath = 0;
  if (length >= sizeof pendingPath) return;
  std::memcpy(pendingPath, path, length + 1);
  hasPendingPath = 1;
}

void clearPendingTemporaryFile() {
  hasPendingPath = 0;
}

InterruptsHeld::InterruptsHeld() {
  const sigset_t set = interruptSet();
  ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

InterruptsHeld::~InterruptsHeld() {
  ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace sorvadel
