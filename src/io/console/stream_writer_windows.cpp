#include "io/console/stream_writer.h"

namespace sorvadel {

// This compiler's standard threads need the POSIX layer for Windows, which
// the tool does without: the console is written by the run's own thread.
struct StreamWriter::Thread {};

StreamWriter::Thread* StreamWriter::beginThread(int) {
  return nullptr;
}

void StreamWriter::give(Thread&, std::string_view, bool) {}

void StreamWriter::flushThread(Thread&) {}

void StreamWriter::endThread(Thread*) {}

}  // namespace sorvadel
