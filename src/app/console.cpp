#include "app/console.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace sorvadel {
namespace {

void writeAll(int fd, const char* bytes, std::size_t size) {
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

}  // namespace

void Console::outNumber(std::size_t number) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  out(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

StandardConsole::StandardConsole(int outFd, int errFd)
    : outFd_(outFd), errFd_(errFd), outIsTerminal_(::isatty(outFd) == 1) {}

StandardConsole::~StandardConsole() {
  flush();
}

void StandardConsole::out(std::string_view text) {
  if (text.empty()) return;
  if (outIsTerminal_) {
    writeAll(outFd_, text.data(), text.size());
    return;
  }
  if (buffered_ + text.size() > kBufferSize) flush();
  if (text.size() >= kBufferSize) {
    writeAll(outFd_, text.data(), text.size());
    return;
  }
  std::memcpy(buffer_.data() + buffered_, text.data(), text.size());
  buffered_ += text.size();
}

void StandardConsole::err(std::string_view text) {
  flush();
  writeAll(errFd_, text.data(), text.size());
}

void StandardConsole::flush() {
  writeAll(outFd_, buffer_.data(), buffered_);
  buffered_ = 0;
}

}  // namespace sorvadel
