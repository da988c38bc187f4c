#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

namespace sorvadel {

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of a rewrite in
// progress before they end the process with their usual status, and makes a
// write past the file size limit fail with EFBIG instead of killing the
// process with SIGXFSZ. A closed console pipe no longer kills it either. On
// Windows, Ctrl+C, Ctrl+Break and closing the console window remove it.
void installInterruptCleanup();

// The temporary file that an interrupting signal must remove, or none. The
// path is copied; it fits, since the system refuses longer paths anyway.
void setPendingTemporaryFile(const char* path);
void clearPendingTemporaryFile();

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime, so that a file is
// never created or renamed without the pending path saying so. Windows
// handles console events on a thread of their own, and holds nothing back.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

#ifndef _WIN32
 private:
  sigset_t saved_;
#endif
};

}  // namespace sorvadel
