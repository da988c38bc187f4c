#pragma once

#include <cstddef>
#include <string_view>

namespace sorvadel {

// Writes a standard stream on a side thread, so that a run does not wait
// while a terminal takes the counts it shows, and so that what it is given
// reaches its reader soon without waiting for a later write: the thread
// takes what was given at least every kInterval, and at once when asked
// to (flush) or when its room is full. What it is given is copied, and
// written in the order given. Where no thread can be begun (no thread or
// no memory to spare, or, on Windows, this compiler's threads need a layer
// the tool does without), `begun` is false and the caller writes itself.
// While one is begun, an ending signal's cleanup writes what it still
// holds before the process ends. Takes no memory of its own once made.
class StreamWriter {
 public:
  explicit StreamWriter(int fd);
  // Writes all that was given, then ends the thread.
  ~StreamWriter();
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  bool begun() const { return thread_ != nullptr; }
  // Takes a copy of `bytes`, waiting only while its room is full.
  void write(std::string_view bytes);
  // The same for bytes that rewrite the current line from its start, and
  // cover the rewrite before them on it: where that one is still held, and
  // nothing was given after it, these take its place.
  void rewrite(std::string_view bytes);
  // Returns once everything given is written.
  void flush();

  // How long what it was given waits at most, and at least between writes.
  static constexpr int kIntervalMs = 20;

 private:
  // What it holds at a time, and each write's most.
  static constexpr std::size_t kPiece = std::size_t{1} << 16;

  // The platform's side.
  struct Thread;
  static Thread* beginThread(int fd);
  static void give(Thread& thread, std::string_view bytes, bool rewrite);
  static void flushThread(Thread& thread);
  static void endThread(Thread* thread);
  // For the cleanup of an ending signal: async-signal-safe.
  static void writeWhatIsHeld();

  Thread* thread_;
};

}  // namespace sorvadel
