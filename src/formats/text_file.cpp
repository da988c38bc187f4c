#include "formats/text_file.h"

#include <algorithm>
#include <cmath>

#include "base/parallel_loop.h"

namespace sorvadel {

TextFile::TextFile(const std::string& path, FileSystem& fileSystem, ByteWatcher* watcher)
    : fileSystem_(fileSystem),
      file_(fileSystem, openInputFile(fileSystem, path, state_)),
      fd_(file_.fd()),
      source_(fileSystem, fd_, fd_ >= 0 ? state_.size : 0, watcher),
      lines_(source_) {}

TextFile::TextFile(int fd, std::uint64_t size, FileSystem& fileSystem, ByteWatcher* watcher)
    : fileSystem_(fileSystem),
      file_(fileSystem, -1),
      fd_(fd),
      source_(fileSystem, fd_, size, watcher),
      lines_(source_) {
  state_.size = size;
}

std::size_t LineForecast::lines() const {
  // The file's size times the lines per byte of the sample, worked out so
  // that neither rounds the other away nor overflows.
  const std::uint64_t atSampleLength =
      fileBytes_ / bytes_ * kLinesSampled + fileBytes_ % bytes_ * kLinesSampled / bytes_;
  const std::uint64_t foreseen = std::min({atSampleLength, fileBytes_ / 16, kMostLines});
  return static_cast<std::size_t>(std::min<std::uint64_t>(foreseen, SIZE_MAX));
}

namespace {

// How many distinct names `draws` lines hold on average, each drawn at
// random from `names` names.
double distinctAmong(double names, double draws) {
  return -names * std::expm1(-draws / names);
}

}  // namespace

std::size_t LineForecast::distinctNames(std::uint64_t distinct, std::uint64_t lateDistinct) const {
  const auto all = static_cast<double>(lines());
  const auto sampled = static_cast<double>(kNamesSampled);
  const auto late = static_cast<double>(kLateNames);
  const auto seen = static_cast<double>(distinct);
  if (all <= sampled || distinct == 0) return lines();
  // A sample at least as distinct as one drawn from a name for every line
  // tells nothing more: every line may be a name of its own.
  if (distinctAmong(all, sampled) <= seen) return lines();
  // The stock of names from which the sample's distinct ones were most
  // likely drawn: distinctAmong grows with it.
  double fewer = seen;
  double more = all;
  for (int step = 0; step < 64; ++step) {
    const double middle = (fewer + more) / 2;
    (distinctAmong(middle, sampled) < seen ? fewer : more) = middle;
  }
  // How many of the late names were new, as each way would have it.
  const double newLate = static_cast<double>(lateDistinct);
  const double fromStock = distinctAmong(more, sampled) - distinctAmong(more, sampled - late);
  const double atOneRate = seen / sampled * late;
  const double foreseen = std::abs(newLate - fromStock) <= std::abs(newLate - atOneRate)
                              ? distinctAmong(more, all)
                              : seen + newLate / late * (all - sampled);
  // A quarter more, so that an estimate a little short costs no regrowth.
  return static_cast<std::size_t>(std::min(all, foreseen * 1.25));
}

std::size_t helpersForFile(std::uint64_t bytes) {
  return bytes < kHelpedFromBytes ? 0 : helpersHere(kMostFileHelpers);
}

}  // namespace sorvadel
