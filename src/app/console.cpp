/*
 * Gathers standard output in a fixed buffer and sends standard error straight to its descriptor,
 * after emptying that buffer so that the two keep their order. Destruction flushes whatever is
 * left.
 */
#include "app/console.h"

#include <charconv>
#include <chrono>
#include <cstring>

#include "app/console_stream.h"

namespace sorvadel {

void Console::outNumber(std::size_t number) {
  // The largest 64-bit number has 20 digits, so the conversion cannot run out of room.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  out(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

StandardConsole::StandardConsole(int outFd, int errFd)
    : outFd_(outFd), errFd_(errFd), outIsTerminal_(isTerminal(outFd)) {
  prepareStream(outFd);
  prepareStream(errFd);
}

StandardConsole::~StandardConsole() {
  flush();
}

void StandardConsole::out(std::string_view text) {
  if (text.empty()) return;
  // Older text must leave first. After this the buffer is empty whenever the text is 65536 bytes
  // or more, so writing it directly keeps the order.
  if (buffered_ + text.size() > kBufferSize) flush();
  if (text.size() >= kBufferSize) {
    writeToStream(outFd_, text);
  } else {
    std::memcpy(buffer_.data() + buffered_, text.data(), text.size());
    buffered_ += text.size();
  }
  if (outIsTerminal_) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    if (now - lastFlushNs_ >= kTerminalDelayNs) {
      flush();
      lastFlushNs_ = now;
    }
  }
}

void StandardConsole::err(std::string_view text) {
  flush();
  writeToStream(errFd_, text);
}

void StandardConsole::flush() {
  writeToStream(outFd_, std::string_view(buffer_.data(), buffered_));
  buffered_ = 0;
}

}  // namespace sorvadel
