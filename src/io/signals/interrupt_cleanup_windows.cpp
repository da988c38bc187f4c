#include <windows.h>

#include "io/disk/wide_text_windows.h"
#include "io/signals/interrupt_cleanup.h"

namespace sorvadel {
namespace {

// Filled without taking memory.
wchar_t pendingPath[kLongestPath];
volatile LONG hasPendingPath = 0;
volatile LONG replaced = 0;

BOOL WINAPI removePending(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    // The replacement is already made, so the process ends here with code 0, before the default
    // handling can end it with another.
    if (replaced) ::ExitProcess(0);
    if (hasPendingPath) ::DeleteFileW(pendingPath);
  }
  return FALSE;  // the default handling ends the process
}

}  // namespace

void installInterruptCleanup() {
  ::SetConsoleCtrlHandler(removePending, TRUE);
}

void setPendingTemporaryFile(int folder, const char* name) {
  // Cleared before the path is rewritten, so that an event arriving meanwhile finds the flag down.
  hasPendingPath = 0;
  if (pathInFolder(folder, name, pendingPath, kLongestPath) > 0) {
    hasPendingPath = 1;
  }
}

void clearPendingTemporaryFile() {
  hasPendingPath = 0;
}

void markFileReplaced() {
  hasPendingPath = 0;
  replaced = 1;
}

// The console is written by the run's own thread: nothing is held back.
void setEndingOutput(void (*)()) {}

InterruptsHeld::InterruptsHeld() {}

InterruptsHeld::~InterruptsHeld() {}

}  // namespace sorvadel
