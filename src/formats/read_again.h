#pragma once

#include <chrono>
#include <optional>
#include <thread>

#include "report/transcript.h"

namespace sorvadel {

// How often an input seen to change while it was read (a live host writes
// its room file while people use it) is read from its start before the run
// gives up on it, and the pause before each new reading.
inline constexpr int kReadings = 4;
inline constexpr std::chrono::milliseconds kPauseBeforeReadingAgain{100};

// Calls read() until a reading ends with no change of the file seen: read
// returns the failure to report, none, or kChangedWhileRead, after which
// restart() empties what that reading filled and it is read again. Returns
// the failure, none, or kChangedWhileRead when the file kept changing.
template <typename Read, typename Restart>
std::optional<transcript::Failure> readAgainWhileChanged(Read read, Restart restart) {
  for (int reading = 1;; ++reading) {
    const std::optional<transcript::Failure> failure = read();
    if (failure != transcript::Failure::kChangedWhileRead || reading == kReadings) return failure;
    std::this_thread::sleep_for(kPauseBeforeReadingAgain);
    restart();
  }
}

}  // namespace sorvadel
