/*
 * Registers a console handler that deletes the pending temporary file. The setter stores its path
 * already converted to UTF-16, so the handler only has to pass it on.
 */
#include <windows.h>

#include "files/interrupt_cleanup.h"

namespace sorvadel {
namespace {

// Long paths included; filled without taking memory.
wchar_t pendingPath[32768];
volatile LONG hasPendingPath = 0;

BOOL WINAPI removePending(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    if (hasPendingPath) ::DeleteFileW(pendingPath);
  }
  return FALSE;  // the default handling ends the process
}

}  // namespace

void installInterruptCleanup() {
  ::SetConsoleCtrlHandler(removePending, TRUE);
}

void setPendingTemporaryFile(const char* path) {
  // A handler that starts during the conversion finds nothing pending, and a failed conversion,
  // such as a path too long for the buffer, leaves it so.
  hasPendingPath = 0;
  if (::MultiByteToWideChar(CP_UTF8, 0, path, -1, pendingPath,
                            sizeof pendingPath / sizeof pendingPath[0]) > 0) {
    hasPendingPath = 1;
  }
}

void clearPendingTemporaryFile() {
  hasPendingPath = 0;
}

InterruptsHeld::InterruptsHeld() {}

InterruptsHeld::~InterruptsHeld() {}

}  // namespace sorvadel
