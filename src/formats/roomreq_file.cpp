#include "formats/roomreq_file.h"

#include <cstring>

#include "formats/name_batch.h"
#include "formats/text_file.h"
#include "io/file_rewrite.h"
#include "io/progress_counter.h"
#include "names/fetch_ahead.h"

namespace sorvadel {
namespace {

std::string_view textBeforeNul(std::string_view line) {
  const void* nul = std::memchr(line.data(), '\0', line.size());
  return nul ? line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()))
             : line;
}

}  // namespace

void readRoomreq(const std::string& path, NameSet& vRoomreq, RunEnvironment& env) {
  ProgressCounter progress(env.console, "Reading in room request " + path + "...");
  TextFile file(path, env);
  if (!file.isOpen()) return;
  NameBatch batch(vRoomreq, progress);
  std::uint64_t bytes = 0;
  const bool sized = file.size(bytes);
  LineForecast forecast(sized, bytes);
  std::string_view line;
  while (file.readLine(line)) {
    if (forecast.take(line)) vRoomreq.reserve(forecast.lines());
    const std::string_view name = textBeforeNul(line);
    if (!name.empty()) batch.add(name);
  }
  batch.flush();
  if (!file.checkReadToEnd()) return;
  progress.finish(vRoomreq.size(), " room requests.\n");
}

void writeRoomreq(const std::string& path, const NameSet& vRoomsLeft, RunEnvironment& env) {
  env.console.out("Writing new room request " + path + "...");
  FileRewrite rewrite(env.fileSystem, path);
  switch (rewrite.start()) {
    case FileRewrite::Start::kCannotOpen:
      env.error.fail(path + " cannot be opened.");
      return;
    case FileRewrite::Start::kCannotWrite:
      env.error.fail(path + " cannot be written.");
      return;
    case FileRewrite::Start::kStarted:
      break;
  }
  // The names lie where they were first read, in no order: fetch those a few
  // steps ahead so that the copying does not wait on each in turn.
  constexpr std::ptrdiff_t kAhead = 16;
  for (auto name = vRoomsLeft.begin(); name != vRoomsLeft.end(); ++name) {
    if (vRoomsLeft.end() - name > kAhead) fetchAhead((name + kAhead).storage());
    rewrite.append("\r\n");
    rewrite.append(*name);
  }
  // What the console was told shows before the file changes under its name.
  env.console.flush();
  if (!rewrite.commit()) {
    env.error.fail(path + " cannot be written.");
    return;
  }
  env.console.out("\n");
}

}  // namespace sorvadel
