#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "io/console/console.h"
#include "report/progress_counter.h"
#include "report/run_error_state.h"
#include "report/transcript.h"

namespace sorvadel {

// What a reader tells of its reading, without knowing how it is shown: it
// starts, moves on after each item it handles, and either finishes with its
// set's size or fails. A reader that fails closes what it opened and
// returns.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void start(transcript::Reading reading, const std::string& path) = 0;
  // After each item, with the set's size.
  virtual void update(std::size_t size) = 0;
  // After each of a run of items in turn, the set having grown by added[i]
  // at the i-th from `size`: update after each, in one call.
  virtual void updateEach(std::span<const std::uint8_t> added, std::size_t size) {
    for (const std::uint8_t grown : added) update(size += grown);
  }
  virtual void finish(std::size_t size) = 0;
  virtual void fail(transcript::Failure failure) = 0;
  // Sends what was told so far on to whoever reads the console, before the
  // reader waits on something that may take long (another program's lock).
  virtual void flush() = 0;
};

// The run's reporter: the progress line and summary on the console, a
// failure in the run's error state.
class ConsoleReporter final : public Reporter {
 public:
  ConsoleReporter(Console& console, RunErrorState& error);
  void start(transcript::Reading reading, const std::string& path) override;
  void update(std::size_t size) override;
  void updateEach(std::span<const std::uint8_t> added, std::size_t size) override;
  void finish(std::size_t size) override;
  void fail(transcript::Failure failure) override;
  void flush() override { console_.flush(); }

 private:
  Console& console_;
  RunErrorState& error_;
  transcript::Reading reading_ = transcript::Reading::kRoomFile;
  std::string path_;
  std::optional<ProgressCounter> progress_;
};

}  // namespace sorvadel
