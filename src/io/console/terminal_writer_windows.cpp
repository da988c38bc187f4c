#include "io/console/terminal_writer.h"

namespace sorvadel {

// This compiler's standard threads need the POSIX layer for Windows, which
// the tool does without: the console is written by the run's own thread.
struct TerminalWriter::Thread {};

TerminalWriter::Thread* TerminalWriter::beginThread(int) {
  return nullptr;
}

void TerminalWriter::hand(Thread&, std::string_view) {}

void TerminalWriter::waitUntilWritten(Thread&) {}

void TerminalWriter::endThread(Thread*) {}

}  // namespace sorvadel
