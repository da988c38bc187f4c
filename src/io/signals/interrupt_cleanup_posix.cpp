#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csetjmp>
#include <cstdint>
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

volatile sig_atomic_t faultsHandled = 0;
// The mapped bytes that readMapped is reading, or none; a fault in them
// jumps back into it.
std::atomic<std::uintptr_t> mappedFirst{0};
std::atomic<std::uintptr_t> mappedEnd{0};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
sigjmp_buf mappedReadFault;

void removePendingAndDie(int signalNumber) {
  // The request file already holds the new content: that is a success, and
  // the status must say so.
  if (replaced) ::_exit(0);
  if (hasPendingName) ::unlinkat(pendingFolder, pendingName, 0);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void onEndingSignal(int signalNumber, siginfo_t* info, void*) {
  // Only a fault the system raised: a SIGBUS another process sent tells
  // no address.
  if (signalNumber == SIGBUS && info != nullptr && info->si_code > 0 && mappedFirst != 0) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (at >= mappedFirst && at < mappedEnd) ::siglongjmp(mappedReadFault, 1);
  }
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
  action.sa_sigaction = onEndingSignal;
  action.sa_mask = endingSignalSet();
  action.sa_flags = SA_SIGINFO | (ownStack ? SA_ONSTACK : 0);
  forEachEndingSignal([&action](int signalNumber) {
    struct sigaction previous;
    // A signal ignored by whoever started the tool stays ignored, as the
    // shell expects of background jobs.
    if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      return;
    }
    if (::sigaction(signalNumber, &action, nullptr) == 0 && signalNumber == SIGBUS) {
      faultsHandled = 1;
    }
  });
}

bool canEndFaultingReads() {
  // A fault on a blocked SIGBUS ends the process whatever its handler.
  sigset_t blocked;
  return faultsHandled != 0 && ::sigprocmask(SIG_BLOCK, nullptr, &blocked) == 0 &&
         sigismember(&blocked, SIGBUS) == 0;
}

bool readMapped(const void* mapped, std::size_t size, void (*copy)(void*), void* context) {
  // The signal mask is saved, so that the jump out of the handler, which
  // runs with the ending signals blocked, unblocks them again.
  if (sigsetjmp(mappedReadFault, 1) != 0) {
    mappedFirst = 0;
    return false;
  }
  mappedEnd = reinterpret_cast<std::uintptr_t>(mapped) + size;
  mappedFirst = reinterpret_cast<std::uintptr_t>(mapped);
  // The reads of the mapping stay between the guard's start and its end.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  copy(context);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  mappedFirst = 0;
  return true;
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
