#include "formats/netid_cit_reader.h"

#include "formats/name_batch.h"
#include "formats/text_file.h"
#include "io/progress_counter.h"

namespace sorvadel {

std::optional<std::string_view> listedNetworkId(std::string_view line) {
  if (line.empty() || line.front() != '#') return std::nullopt;
  const std::size_t open = line.find('"', 1);
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return line.substr(open + 1, close - open - 1);
}

void readNetidCit(const std::string& path, NameSet& vNetidCit, RunEnvironment& env) {
  ProgressCounter progress(env.console, "Reading in netid.cit...");
  TextFile file(path, env);
  if (!file.isOpen()) return;
  NameBatch batch(vNetidCit, progress);
  std::uint64_t bytes = 0;
  const bool sized = file.size(bytes);
  LineForecast forecast(sized, bytes);
  std::string_view line;
  while (file.readLine(line)) {
    if (forecast.take(line)) vNetidCit.reserve(forecast.lines());
    if (const auto name = listedNetworkId(line)) batch.add(*name);
  }
  batch.flush();
  if (!file.checkReadToEnd()) return;
  progress.finish(vNetidCit.size(), " net ID's\n");
}

}  // namespace sorvadel
