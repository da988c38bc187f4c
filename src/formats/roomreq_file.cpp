#include "formats/roomreq_file.h"

#include <cstring>
#include <new>

#include "formats/name_batch.h"
#include "formats/netid_cit_reader.h"
#include "formats/room_file_sniffer.h"
#include "formats/text_file.h"

namespace sorvadel {
namespace {

using transcript::Failure;

// A name ends at its line's first NUL; nothing after it needs storing, and a
// line that holds one is always shown here, so no line read with this need
// holds a NUL. The names wait in the batch where they were read until their
// lines' memory is wanted again.
class NameOfLine final : public LineNeed {
 public:
  explicit NameOfLine(NameBatch& batch) : batch_(batch) {}
  void startLine() override {}
  std::size_t keep(std::string_view piece) override {
    const void* nul = std::memchr(piece.data(), '\0', piece.size());
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - piece.data())
               : piece.size();
  }
  void releaseLines() override { batch_.flush(); }

 private:
  NameBatch& batch_;
};

void failWriting(Failure failure, const FileRewrite& rewrite, const std::string& path,
                 RunEnvironment& env) {
  env.error.fail(transcript::failureText(failure, path));
  if (!rewrite.leftBehind().empty()) {
    env.error.leftBehindText = transcript::leftBehindText(rewrite.leftBehind(), path);
  }
}

}  // namespace

void readRoomreq(RequestFileHandle& request, NameSet& vRoomreq, Reporter& report) {
  RoomreqLooks looks;
  readRoomreq(request, vRoomreq, report, looks);
}

void readRoomreq(RequestFileHandle& request, NameSet& vRoomreq, Reporter& report,
                 RoomreqLooks& looks) {
  report.start(transcript::Reading::kRequestFile, request.path());
  // Its lock may keep the run waiting: the transcript so far shows first.
  report.flush();
  switch (request.open()) {
    case RequestFileHandle::Open::kCannotOpen:
      report.fail(Failure::kCannotOpen);
      return;
    case RequestFileHandle::Open::kChanged:
      report.fail(Failure::kChanged);
      return;
    case RequestFileHandle::Open::kLocked:
      report.fail(Failure::kLocked);
      return;
    case RequestFileHandle::Open::kOpened:
      break;
  }
  RoomFileSniffer sniffer;
  // Its size is taken when it was locked, before a byte of it was read:
  // more is a change during the run, which the rewrite refuses.
  const std::uint64_t size = request.state().size;
  TextFile file(request.fd(), size, request.fileSystem(), &sniffer);
  NameBatch batch(vRoomreq, report);
  LineForecast forecast(true, size);
  NameOfLine need(batch);
  std::string_view name;
  std::uint64_t names = 0;
  std::size_t distinctBeforeLate = 0;
  while (file.readLine(name, need)) {
    forecast.take(name);
    if (name.empty()) continue;
    batch.addLasting(name);
    // The index is sized once for the names the file holds, rather than
    // for every line: where most lines repeat, that would be many times
    // larger than they need and slower for missing the caches.
    ++names;
    if (names == LineForecast::kNamesSampled - LineForecast::kLateNames) {
      batch.flush();
      distinctBeforeLate = vRoomreq.size();
    }
    if (names == LineForecast::kNamesSampled && forecast.ready()) {
      batch.flush();
      const std::size_t foreseen =
          forecast.distinctNames(vRoomreq.size(), vRoomreq.size() - distinctBeforeLate);
      if (foreseen > vRoomreq.size()) vRoomreq.reserveMore(foreseen - vRoomreq.size());
    }
    if (name.front() == '#' && !looks.listsNetworkId) {
      looks.listsNetworkId = listedNetworkId(name).has_value();
    }
  }
  batch.flush();
  // A DOS program that ends its files with a Ctrl-Z, and then had lines
  // added, leaves the mark first: the names after it must not be lost.
  const bool textLeftOut = file.endedBeforeText();
  if (!file.wasReadToEnd()) {
    report.fail(Failure::kCannotRead);
    return;
  }
  if (textLeftOut) {
    report.fail(Failure::kTextAfterEndMark);
    return;
  }
  looks.isRoomFile = sniffer.isRoomFile(size);
  report.finish(vRoomreq.size());
}

void writeRoomreq(RequestFileHandle& file, NameSet& vRoomsLeft, RunEnvironment& env) {
  RoomreqRewrite rewrite(file, env);
  vRoomsLeft.putInOrder(&rewrite);
  rewrite.finish();
}

RoomreqRewrite::RoomreqRewrite(RequestFileHandle& file, RunEnvironment& env)
    : file_(file), env_(env), rewrite_(file) {
  start_ = begin();
}

FileRewrite::Start RoomreqRewrite::begin() {
  try {
    return rewrite_.start();
  } catch (const std::bad_alloc&) {
    outOfMemory_ = true;
    return FileRewrite::Start::kCannotWrite;
  }
}

void RoomreqRewrite::take(const NameRun& piece) {
  if (start_ != FileRewrite::Start::kStarted) return;
  piece.forEach([this](std::string_view name) {
    rewrite_.append("\r\n");
    rewrite_.append(name);
  });
}

void RoomreqRewrite::finish() {
  const std::string& path = file_.path();
  transcript::writeWriting(env_.console, path);
  if (outOfMemory_) throw std::bad_alloc();
  switch (start_) {
    case FileRewrite::Start::kCannotOpen:
      failWriting(Failure::kCannotOpen, rewrite_, path, env_);
      return;
    case FileRewrite::Start::kCannotWrite:
      failWriting(Failure::kCannotWrite, rewrite_, path, env_);
      return;
    case FileRewrite::Start::kChanged:
      failWriting(Failure::kChanged, rewrite_, path, env_);
      return;
    case FileRewrite::Start::kStarted:
      break;
  }
  // The new bytes are where they go, and what the console was told shows,
  // before the file changes under its name.
  rewrite_.flush();
  env_.console.flush();
  switch (rewrite_.commit()) {
    case FileRewrite::Commit::kCannotWrite:
      failWriting(Failure::kCannotWrite, rewrite_, path, env_);
      return;
    case FileRewrite::Commit::kChanged:
      failWriting(Failure::kChanged, rewrite_, path, env_);
      return;
    case FileRewrite::Commit::kCommitted:
      break;
  }
  transcript::writeWritten(env_.console);
}

}  // namespace sorvadel
