#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace sorvadel {

// The console transcript. Standard output carries the banner, the progress
// counters and the summaries; standard error the usage text and the reports.
// Whatever an implementation buffers, the bytes reach their streams in the
// order in which they were written: standard output is flushed before
// anything goes to standard error.
class Console {
 public:
  virtual ~Console() = default;
  virtual void out(std::string_view text) = 0;
  virtual void err(std::string_view text) = 0;
  // Pushes buffered standard output out; called before the process ends.
  virtual void flush() = 0;

  void outNumber(std::size_t number);
};

// The process's own streams. Standard output is written at once when it is a
// terminal, so that every progress count shows, and buffered otherwise.
// Needs no memory after construction, so it can report running out of it.
// Write errors on the console are ignored: the request file's fate does not
// depend on them.
class StandardConsole final : public Console {
 public:
  StandardConsole(int outFd, int errFd);
  ~StandardConsole() override;
  void out(std::string_view text) override;
  void err(std::string_view text) override;
  void flush() override;

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;

  int outFd_;
  int errFd_;
  bool outIsTerminal_;
  std::array<char, kBufferSize> buffer_;
  std::size_t buffered_ = 0;
};

}  // namespace sorvadel
