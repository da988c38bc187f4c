#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "io/console/console_stream.h"
#include "io/console/stream_writer.h"
#include "io/disk/buffered_writer.h"

namespace sorvadel {

// The process's standard streams.
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// The console transcript. Standard output carries the banner, the progress
// counters and the summaries; standard error the usage text and the reports.
// Whatever an implementation buffers, the bytes reach their streams in the
// order in which they were written: standard output is flushed before
// anything goes to standard error.
class Console {
 public:
  virtual ~Console() = default;
  virtual void out(std::string_view text) = 0;
  // Standard output that rewrites the current line from its start, and
  // covers the rewrite before it on that line, as a count that grows does.
  // Where the stream is a terminal, a rewrite not yet written may give way
  // to the next: the screen shows the same at every write, and a terminal
  // that takes the bytes slowly is not sent counts no one can see.
  virtual void outRewrite(std::string_view text) { out(text); }
  virtual void err(std::string_view text) = 0;
  // Pushes buffered standard output out; called before the process ends.
  virtual void flush() = 0;

  void outNumber(std::size_t number);
};

// The process's own streams. Standard output is written by a side thread
// (stream_writer.h), which takes what was written at least every 20 ms, so
// that the counts move on the screen and reach a log without a write for
// each and without waiting for a later one, while the run goes on; an
// ending signal's cleanup delivers what it still holds. Where no thread can
// be begun, the buffer goes out when full or flushed, and on a terminal
// whenever a few tens of milliseconds have passed since it last did. Needs
// no memory after construction, so it can report running out of it. Write
// errors on the console are ignored: the request file's fate does not
// depend on them.
class StandardConsole final : public Console {
 public:
  StandardConsole(int outFd, int errFd);
  ~StandardConsole() override;
  void out(std::string_view text) override;
  void outRewrite(std::string_view text) override;
  void err(std::string_view text) override;
  void flush() override;

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  static constexpr std::int64_t kTerminalDelayNs = 30'000'000;

  struct StreamSink {
    int fd;
    void operator()(std::string_view bytes) const { writeToStream(fd, bytes); }
  };

  int errFd_;
  StreamWriter writer_;
  // Without a writer: whether standard output is a terminal.
  bool terminal_ = false;
  // With one: whether a rewrite may give way to the next.
  bool rewritesGiveWay_ = false;
  std::array<char, kBufferSize> buffer_;
  BufferedWriter<StreamSink> out_;
  // When the terminal last got the buffer, on a steady clock.
  std::int64_t lastFlushNs_ = 0;
};

}  // namespace sorvadel
