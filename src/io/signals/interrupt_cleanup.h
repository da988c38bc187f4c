#pragma once

#include <cstddef>

namespace sorvadel {

// Makes every signal whose default action ends the process and that can be
// caught (all but SIGKILL and SIGSTOP: the terminal's, the supervisor's, the
// resource limits', the faults', SIGUSR1 and SIGUSR2, the real-time signals)
// remove the temporary file of a rewrite in progress before it ends the
// process as it would have; one that was ignored when the tool started stays
// ignored. Once `markFileReplaced` has been called, any of them ends the
// process at once with exit status 0 instead. A write past the file size
// limit fails with EFBIG instead of killing the process with SIGXFSZ, and a
// closed console pipe no longer kills it either. On Windows, Ctrl+C,
// Ctrl+Break and closing the console window do the same.
void installInterruptCleanup();

// The temporary file that an interrupting signal must remove, or none: its
// name in a folder that stays open until it is cleared. The name is copied;
// it fits, since the system refuses longer names anyway.
void setPendingTemporaryFile(int folder, const char* name);
void clearPendingTemporaryFile();
// The rename is done: the file holds its new content, so nothing that comes
// later may end the run with a status of failure. Called with the signals
// held, right after the rename.
void markFileReplaced();

// What the cleanup calls just before it ends the process, to deliver what
// the console still holds; nullptr for nothing. It must be
// async-signal-safe, and return.
void setEndingOutput(void (*deliver)());

// Holds those signals back for its lifetime, so that a file is never
// created or renamed without the pending name saying so; one held inside
// another changes nothing. Windows handles console events on a thread of
// their own, and holds nothing back.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

}  // namespace sorvadel
