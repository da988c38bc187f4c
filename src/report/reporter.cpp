/*
 * Passes a reader's progress to a counter made anew for each reading, and turns a failure into
 * text for the run's error state.
 */
#include "report/reporter.h"

namespace sorvadel {

ConsoleReporter::ConsoleReporter(Console& console, RunErrorState& error)
    : console_(console), error_(error) {}

void ConsoleReporter::start(transcript::Reading reading, const std::string& path) {
  reading_ = reading;
  path_ = path;
  // Replaces the last reading's counter; update, updateEach and finish dereference progress_, so
  // start must come first.
  progress_.emplace(console_, transcript::readingPrefix(reading, path));
}

void ConsoleReporter::update(std::size_t size) {
  progress_->update(size);
}

void ConsoleReporter::updateEach(std::span<const std::uint8_t> added, std::size_t size) {
  progress_->updateEach(added, size);
}

void ConsoleReporter::finish(std::size_t size) {
  progress_->finish(size, transcript::readingSummary(reading_));
}

void ConsoleReporter::fail(transcript::Failure failure) {
  error_.fail(transcript::failureText(failure, path_));
}

}  // namespace sorvadel
