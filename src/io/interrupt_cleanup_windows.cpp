/*
 * Deletes the pending temporary file when a console event ends the process. The file's full path
 * is worked out in advance into a fixed buffer, so the control handler only has to check a flag
 * and delete.
 */
#include <io.h>
#include <windows.h>

#include "io/file_system.h"
#include "io/interrupt_cleanup.h"
#include "io/windows_text.h"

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

// The folder's own path in pendingPath, and its length.
DWORD folderPath(int folder) {
  constexpr DWORD kRoom = sizeof pendingPath / sizeof pendingPath[0];
  if (folder == FileSystem::kWorkingFolder) return ::GetCurrentDirectoryW(kRoom, pendingPath);
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(folder));
  if (handle == INVALID_HANDLE_VALUE) return 0;
  return ::GetFinalPathNameByHandleW(handle, pendingPath, kRoom, FILE_NAME_NORMALIZED);
}

}  // namespace

void installInterruptCleanup() {
  ::SetConsoleCtrlHandler(removePending, TRUE);
}

void setPendingTemporaryFile(int folder, const char* name) {
  constexpr DWORD kRoom = sizeof pendingPath / sizeof pendingPath[0];
  // The handler runs on a thread of its own, so the flag goes down before the buffer is
  // overwritten and up again only after the closing NUL.
  hasPendingPath = 0;
  const DWORD length = folderPath(folder);
  // A length of kRoom or more means the folder's path did not fit; the 2 leaves space for the
  // separator and the NUL.
  if (length == 0 || length + 2 >= kRoom) return;
  pendingPath[length] = L'\\';
  const std::size_t units = widenInto(name, pendingPath + length + 1, kRoom - length - 2);
  if (units > 0) {
    pendingPath[length + 1 + units] = L'\0';
    hasPendingPath = 1;
  }
}

void clearPendingTemporaryFile() {
  hasPendingPath = 0;
}

InterruptsHeld::InterruptsHeld() {}

InterruptsHeld::~InterruptsHeld() {}

}  // namespace sorvadel
