#pragma once

#include <cstddef>
#include <string_view>

namespace sorvadel {

// Writes to a terminal on a thread of its own, so that a run does not wait
// while the terminal takes the counts it shows: writing to one costs far
// more than to a pipe or a file. What it is handed is copied, and written in
// the order handed. The thread is begun with the writer, and holds back the
// signals that end the process, passing on any raised on it; where none can
// be begun (no thread or no memory to spare, or, on Windows, this compiler's
// threads need a layer the tool does without), the caller's own thread
// writes, as it would without one. Takes no memory of its own once made.
class TerminalWriter {
 public:
  explicit TerminalWriter(int fd);
  // Writes all that was handed, then ends the thread.
  ~TerminalWriter();
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;

  // Hands `bytes` on, once the thread has written what it was handed
  // before; returns as soon as it holds the last of them: of more than it
  // takes at a time, all but the last piece are written by then.
  void write(std::string_view bytes);
  // Returns once everything handed is written.
  void drain();

 private:
  // What the thread takes at a time.
  static constexpr std::size_t kPiece = std::size_t{1} << 16;

  // The platform's side: a thread that writes what it is handed.
  struct Thread;
  // A thread begun, or nullptr where none can be.
  static Thread* beginThread(int fd);
  // Waits until the thread has written what it held, then has it write
  // `bytes`, at most kPiece of them.
  static void hand(Thread& thread, std::string_view bytes);
  static void waitUntilWritten(Thread& thread);
  static void endThread(Thread* thread);

  int fd_;
  Thread* thread_;
};

}  // namespace sorvadel
