/*
 * Tells whether a descriptor is a terminal and writes text to it whole, resuming after short or
 * interrupted writes and dropping the rest on another error.
 */
#include <unistd.h>

#include <cerrno>

#include "app/console_stream.h"

namespace sorvadel {

void prepareStream(int) {}

bool isTerminal(int fd) {
  return ::isatty(fd) == 1;
}

void writeToStream(int fd, std::string_view text) {
  const char* bytes = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace sorvadel
