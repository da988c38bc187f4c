#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "base/ending_signals.h"
#include "io/signals/interrupt_cleanup.h"

namespace sorvadel {
namespace {

int pendingFolder = AT_FDCWD;
char pendingName[PATH_MAX];
volatile sig_atomic_t hasPendingName = 0;
volatile sig_atomic_t replaced = 0;

// The signals blocked before the outermost InterruptsHeld, which its end
// restores.
sigset_t maskBeforeHeld;
int heldDepth = 0;

// A handler for a fault of the stack itself needs a stack of its own.
alignas(16) char handlerStack[1 << 16];

std::atomic<void (*)()> endingOutput{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);

void removePendingAndDie(int signalNumber) {
  // What the console was told before the end reaches its reader.
  if (void (*const deliver)() = endingOutput) deliver();
  // The request file already holds the new content: that is a success, and
  // the status must say so.
  if (replaced) ::_exit(0);
  if (hasPendingName) ::unlinkat(pendingFolder, pendingName, 0);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void onEndingSignal(int signalNumber) {
  removePendingAndDie(signalNumber);
}

}  // namespace

void installInterruptCleanup() {
  ::signal(SIGXFSZ, SIG_IGN);
  // A reader of the console that goes away must not stop the rewrite half
  // way, nor kill the tool once the new file is in place: console writes
  // then fail, and are ignored.
  ::signal(SIGPIPE, SIG_IGN);
  stack_t stack;
  std::memset(&stack, 0, sizeof stack);
  stack.ss_sp = handlerStack;
  stack.ss_size = sizeof handlerStack;
  const bool ownStack = ::sigaltstack(&stack, nullptr) == 0;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onEndingSignal;
  action.sa_mask = endingSignalSet();
  action.sa_flags = ownStack ? SA_ONSTACK : 0;
  forEachEndingSignal([&action](int signalNumber) {
    struct sigaction previous;
    // A signal ignored by whoever started the tool stays ignored, as the
    // shell expects of background jobs.
    if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      return;
    }
    ::sigaction(signalNumber, &action, nullptr);
  });
}

void setEndingOutput(void (*deliver)()) {
  endingOutput = deliver;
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

void markFileReplaced() {
  hasPendingName = 0;
  replaced = 1;
}

InterruptsHeld::InterruptsHeld() {
  if (heldDepth++ > 0) return;
  const sigset_t set = endingSignalSet();
  ::sigprocmask(SIG_BLOCK, &set, &maskBeforeHeld);
}

InterruptsHeld::~InterruptsHeld() {
  if (--heldDepth > 0) return;
  ::sigprocmask(SIG_SETMASK, &maskBeforeHeld, nullptr);
}

}  // namespace sorvadel
