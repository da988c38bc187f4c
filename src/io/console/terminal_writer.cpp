/*
 * Cuts text into pieces the writer's thread can take and hands them over in order; without a
 * thread, the caller writes the text itself and there is nothing to drain.
 */
#include "io/console/terminal_writer.h"

#include <algorithm>

#include "io/console/console_stream.h"

namespace sorvadel {

TerminalWriter::TerminalWriter(int fd) : fd_(fd), thread_(beginThread(fd)) {}

TerminalWriter::~TerminalWriter() {
  if (thread_ != nullptr) endThread(thread_);
}

void TerminalWriter::write(std::string_view bytes) {
  if (thread_ == nullptr) {
    writeToStream(fd_, bytes);
    return;
  }
  while (!bytes.empty()) {
    // For 65537 bytes the pieces are 65536 and 1.
    const std::size_t piece = std::min(bytes.size(), kPiece);
    hand(*thread_, bytes.substr(0, piece));
    bytes.remove_prefix(piece);
  }
}

void TerminalWriter::drain() {
  if (thread_ != nullptr) waitUntilWritten(*thread_);
}

}  // namespace sorvadel
