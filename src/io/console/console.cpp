/*
 * Standard output goes through the side-thread writer when one has begun, otherwise through the
 * buffer held here. Standard error is written directly, after a flush, which keeps the two in
 * order.
 */
#include "io/console/console.h"

#include <charconv>
#include <chrono>

#include "io/console/console_stream.h"

namespace sorvadel {

void Console::outNumber(std::size_t number) {
  // The largest 64-bit number has 20 digits, so to_chars cannot run out of room.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  out(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

// The comma expression prepares the stream before the writer's thread can begin on it.
StandardConsole::StandardConsole(int outFd, int errFd)
    : errFd_(errFd), writer_((prepareStream(outFd), outFd)), out_(buffer_, StreamSink{outFd}) {
  prepareStream(errFd);
  terminal_ = !writer_.begun() && isTerminal(outFd);
  rewritesGiveWay_ = writer_.begun() && isTerminal(outFd);
}

StandardConsole::~StandardConsole() {
  flush();
}

void StandardConsole::out(std::string_view text) {
  if (writer_.begun()) {
    writer_.write(text);
    return;
  }
  out_.append(text);
  if (terminal_) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    // Checked only as text arrives: 10 ms after a flush it stays buffered, at 30 ms it goes out.
    if (now - lastFlushNs_ >= kTerminalDelayNs) {
      out_.flush();
      lastFlushNs_ = now;
    }
  }
}

void StandardConsole::outRewrite(std::string_view text) {
  if (rewritesGiveWay_) {
    writer_.rewrite(text);
  } else {
    out(text);
  }
}

void StandardConsole::err(std::string_view text) {
  flush();
  writeToStream(errFd_, text);
}

void StandardConsole::flush() {
  if (writer_.begun()) {
    writer_.flush();
  } else {
    out_.flush();
  }
}

}  // namespace sorvadel
