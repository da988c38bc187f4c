#include "formats/netid_cit_reader.h"

#include <optional>

#include "formats/name_batch.h"
#include "formats/read_again.h"
#include "formats/text_file.h"

namespace sorvadel {

std::optional<std::string_view> listedNetworkId(std::string_view line) {
  if (line.empty() || line.front() != '#') return std::nullopt;
  const std::size_t open = line.find('"', 1);
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return line.substr(open + 1, close - open - 1);
}

namespace {

// What `listedNetworkId` looks at: a line's first byte, and on a line that
// begins with '#' the bytes up to its second double quote. The IDs wait in
// the batch where they were read until their lines' memory is wanted again.
class NetworkIdOfLine final : public LineNeed {
 public:
  explicit NetworkIdOfLine(NameBatch& batch) : batch_(batch) {}
  void startLine() override {
    started_ = false;
    quotes_ = 0;
  }
  std::size_t keep(std::string_view piece) override {
    if (quotes_ == 2) return 0;
    std::size_t at = 0;
    if (!started_ && !piece.empty()) {
      started_ = true;
      if (piece.front() != '#') return 0;
      at = 1;
    }
    for (; at < piece.size(); ++at) {
      if (piece[at] == '"' && ++quotes_ == 2) return at + 1;
    }
    return piece.size();
  }
  void releaseLines() override { batch_.flush(); }

 private:
  NameBatch& batch_;
  bool started_ = false;
  int quotes_ = 0;
};

}  // namespace

namespace {

// One reading of the file from its start into the empty `vNetidCit`: no
// failure, the one to report, or kChangedWhileRead.
std::optional<transcript::Failure> readNetidCitOnce(const std::string& path, NameSet& vNetidCit,
                                                    FileSystem& fileSystem, Reporter& report) {
  TextFile file(path, fileSystem);
  if (!file.isOpen()) return transcript::Failure::kCannotOpen;
  NameBatch batch(vNetidCit, report);
  LineForecast forecast(true, file.size());
  NetworkIdOfLine need(batch);
  std::string_view line;
  while (file.readLine(line, need)) {
    if (forecast.take(line)) vNetidCit.reserve(forecast.lines());
    if (const auto name = listedNetworkId(line)) batch.addLasting(*name);
  }
  batch.flush();
  if (!file.wasReadToEnd()) return transcript::Failure::kCannotRead;
  // Written while it was read, it may have listed what it never held at once.
  if (!file.unchangedSinceOpened()) return transcript::Failure::kChangedWhileRead;
  return std::nullopt;
}

}  // namespace

void readNetidCit(const std::string& path, NameSet& vNetidCit, FileSystem& fileSystem,
                  Reporter& report) {
  report.start(transcript::Reading::kNetworkIdFile, path);
  const auto read = [&] { return readNetidCitOnce(path, vNetidCit, fileSystem, report); };
  const std::optional<transcript::Failure> failure =
      readAgainWhileChanged(read, [&] { vNetidCit = NameSet(); });
  if (failure) {
    report.fail(*failure);
    return;
  }
  report.finish(vNetidCit.size());
}

}  // namespace sorvadel
