#include "formats/roomreq_file.h"

#include <cstring>

#include "formats/name_batch.h"
#include "formats/netid_cit_reader.h"
#include "formats/progress_counter.h"
#include "formats/room_file_sniffer.h"
#include "formats/text_file.h"
#include "io/rewrite/file_rewrite.h"
#include "names/fetch_ahead.h"

namespace sorvadel {
namespace {

std::string_view textBeforeNul(std::string_view line) {
  const void* nul = std::memchr(line.data(), '\0', line.size());
  return nul ? line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()))
             : line;
}

// A name ends at its line's first NUL; nothing after it needs storing.
class NameOfLine final : public LineNeed {
 public:
  void startLine() override {}
  std::size_t keep(std::string_view piece) override {
    const void* nul = std::memchr(piece.data(), '\0', piece.size());
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - piece.data())
               : piece.size();
  }
};

void failChanged(const std::string& path, RunEnvironment& env) {
  env.error.fail(path + " changed during the run; nothing was written.");
}

}  // namespace

void readRoomreq(RequestFileHandle& request, NameSet& vRoomreq, RunEnvironment& env) {
  RoomreqLooks looks;
  readRoomreq(request, vRoomreq, env, looks);
}

void readRoomreq(RequestFileHandle& request, NameSet& vRoomreq, RunEnvironment& env,
                 RoomreqLooks& looks) {
  const std::string& path = request.path();
  ProgressCounter progress(env.console, "Reading in room request " + path + "...");
  switch (request.open()) {
    case RequestFileHandle::Open::kCannotOpen:
      env.error.fail(path + " cannot be opened.");
      return;
    case RequestFileHandle::Open::kChanged:
      failChanged(path, env);
      return;
    case RequestFileHandle::Open::kOpened:
      break;
  }
  RoomFileSniffer sniffer;
  TextFile file(path, request.fd(), env, &sniffer);
  NameBatch batch(vRoomreq, progress);
  NameOfLine need;
  std::string_view line;
  while (file.readLine(line, need)) {
    const std::string_view name = textBeforeNul(line);
    if (name.empty()) continue;
    batch.add(name);
    if (name.front() == '#' && !looks.listsNetworkId) {
      looks.listsNetworkId = listedNetworkId(name).has_value();
    }
  }
  batch.flush();
  if (!file.checkReadToEnd()) return;
  std::uint64_t size = 0;
  if (!file.regularSize(size)) size = 0;
  looks.isRoomFile = sniffer.isRoomFile(size);
  progress.finish(vRoomreq.size(), " room requests.\n");
}

void writeRoomreq(RequestFileHandle& request, const NameSet& vRoomsLeft, RunEnvironment& env) {
  const std::string& path = request.path();
  env.console.out("Writing new room request " + path + "...");
  FileRewrite rewrite(env.fileSystem, request);
  switch (rewrite.start()) {
    case FileRewrite::Start::kCannotOpen:
      env.error.fail(path + " cannot be opened.");
      return;
    case FileRewrite::Start::kCannotWrite:
      env.error.fail(path + " cannot be written.");
      return;
    case FileRewrite::Start::kChanged:
      failChanged(path, env);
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
  switch (rewrite.commit()) {
    case FileRewrite::Commit::kCannotWrite:
      env.error.fail(path + " cannot be written.");
      return;
    case FileRewrite::Commit::kChanged:
      failChanged(path, env);
      return;
    case FileRewrite::Commit::kCommitted:
      break;
  }
  env.console.out("\n");
}

}  // namespace sorvadel
