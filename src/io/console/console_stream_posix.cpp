/*
 * Writes text to a POSIX descriptor byte for byte; the streams need no preparation here.
 */
#include <unistd.h>

#include <cerrno>

#include "io/console/console_stream.h"
#include "io/disk/write_all.h"

namespace sorvadel {

void prepareStream(int) {}

bool isTerminal(int fd) {
  return ::isatty(fd) == 1;
}

void writeToStream(int fd, std::string_view text) {
  writeAll(text.data(), text.size(), [fd](const char* bytes, std::size_t size) {
    ssize_t written;
    // EINTR means that a signal came before any byte was taken, so repeating the call duplicates
    // nothing.
    do {
      written = ::write(fd, bytes, size);
    } while (written < 0 && errno == EINTR);
    return written;
  });
}

}  // namespace sorvadel
