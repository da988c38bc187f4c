#include "formats/roomreq_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "formats/name_batch.h"
#include "formats/netid_cit_reader.h"
#include "formats/room_file_sniffer.h"
#include "formats/text_file.h"
#include "names/partitioned_names.h"

namespace sorvadel {
namespace {

using transcript::Failure;

// A name ends at its line's first NUL; nothing after it needs storing, and a
// line that holds one is always shown here, so no line read with this need
// holds a NUL. The names wait in the batch where they were read until their
// lines' memory is wanted again.
std::size_t nameLength(std::string_view piece) {
  const void* nul = std::memchr(piece.data(), '\0', piece.size());
  return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - piece.data())
             : piece.size();
}

class NameOfLine final : public LineNeed {
 public:
  explicit NameOfLine(NameBatch& batch) : batch_(batch) {}
  void startLine() override {}
  std::size_t keep(std::string_view piece) override { return nameLength(piece); }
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

namespace {

// What a name needs of a line that fills a block alone, which is gathered
// into its block.
class NameOfLongLine final : public LineNeed {
 public:
  void startLine() override {}
  std::size_t keep(std::string_view piece) override { return nameLength(piece); }
  void releaseLines() override {}
};

// Where the parts' sizes go, name by name.
class ReportEach final : public PartitionedNames::Watcher {
 public:
  explicit ReportEach(Reporter& report) : report_(report) {}
  void inserted(std::span<const std::uint8_t> added, std::size_t size) override {
    report_.updateEach(added, size);
  }

 private:
  Reporter& report_;
};

// The names of a piece of whole lines, as the reader below takes them; the
// note is of a line that lists a network ID.
class RequestNames final : public NameSplitter {
 public:
  bool split(std::string_view bytes, std::vector<std::string_view>& names, std::string& scratch,
             bool note) const override {
    names.clear();
    bool listsNetworkId = false;
    forEachLine(bytes, scratch, [&](std::string_view line) {
      const std::string_view name = line.substr(0, nameLength(line));
      if (name.empty()) return;
      names.push_back(name);
      if (note && !listsNetworkId && name.front() == '#') {
        listsNetworkId = listedNetworkId(name).has_value();
      }
    });
    return listsNetworkId;
  }
};

// Of every line: whether it names a room, and what it says of the file.
struct EachLine {
  LineForecast& forecast;
  RoomreqLooks& looks;
  bool operator()(std::string_view name) const {
    forecast.take(name);
    if (name.empty()) return false;
    if (name.front() == '#' && !looks.listsNetworkId) {
      looks.listsNetworkId = listedNetworkId(name).has_value();
    }
    return true;
  }
};

// Reads every name into one set on this thread, a batch at a time, and
// sizes it once a sample of the names shows how many the file holds.
void readIntoOneSet(TextFile& file, NameSet& vRoomreq, Reporter& report, EachLine eachLine) {
  NameBatch batch(vRoomreq, report);
  NameOfLine need(batch);
  std::string_view name;
  std::uint64_t names = 0;
  std::size_t distinctBeforeLate = 0;
  while (file.readLine(name, need)) {
    if (!eachLine(name)) continue;
    batch.addLasting(name);
    // The index is sized once for the names the file holds, rather than
    // for every line: where most lines repeat, that would be many times
    // larger than they need and slower for missing the caches.
    ++names;
    if (names == LineForecast::kNamesSampled - LineForecast::kLateNames) {
      batch.flush();
      distinctBeforeLate = vRoomreq.size();
    }
    if (names == LineForecast::kNamesSampled && eachLine.forecast.ready()) {
      batch.flush();
      const std::size_t foreseen =
          eachLine.forecast.distinctNames(vRoomreq.size(), vRoomreq.size() - distinctBeforeLate);
      if (foreseen > vRoomreq.size()) vRoomreq.reserveMore(foreseen - vRoomreq.size());
    }
  }
  batch.flush();
}

// Whether the file begins with text, not with an end-of-file mark (CRs
// aside), which only the line reader itself knows how to end at.
bool beginsWithText(RequestFileHandle& request) {
  char start[4096];
  const ssize_t count = request.fileSystem().readAt(request.fd(), start, sizeof start, 0);
  for (ssize_t at = 0; at < count; ++at) {
    if (start[at] != TextLineReader::kCarriageReturn) {
      return start[at] != TextLineReader::kEndOfFileMark;
    }
  }
  return false;
}

// The same as readIntoOneSet, with the set filled in parts by `helpers`
// helpers, while this thread reads on.
// Returns whether the file was read to its end.
bool readIntoParts(RequestFileHandle& request, std::uint64_t size, ByteWatcher& watcher,
                   NameSet& vRoomreq, Reporter& report, EachLine eachLine, std::size_t helpers) {
  const LineForecast& forecast = eachLine.forecast;
  ReportEach reportEach(report);
  const RequestNames splitter;
  // The forecast is whole once its sample's lines are read, which is long
  // before a part has gone through the sample's names.
  PartitionedNames partitioned(
      std::move(vRoomreq), helpers * kPartsPerHelper, helpers, splitter, reportEach,
      [&forecast](std::size_t distinct, std::size_t lateDistinct) {
        return forecast.ready() ? forecast.distinctNames(distinct, lateDistinct) : 0;
      });
  FileByteSource source(request.fileSystem(), request.fd(), size, &watcher);
  NameOfLongLine need;
  std::string scratch;
  const bool readToEnd = readBlocksInto(partitioned, source, need, [&](std::string_view block) {
    if (forecast.ready()) return;
    forEachLine(block, scratch, [&](std::string_view line) {
      eachLine.forecast.take(line.substr(0, nameLength(line)));
    });
  });
  vRoomreq = partitioned.finish();
  eachLine.looks.listsNetworkId = partitioned.noted();
  return readToEnd;
}

}  // namespace

void readRoomreq(RequestFileHandle& request, NameSet& vRoomreq, Reporter& report) {
  RoomreqLooks looks;
  readRoomreq(request, vRoomreq, report, looks);
}

void readRoomreq(RequestFileHandle& request, NameSet& vRoomreq, Reporter& report,
                 RoomreqLooks& looks, std::size_t helpers) {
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
  LineForecast forecast(true, size);
  const EachLine eachLine{forecast, looks};
  if (helpers == kHelpersHere) helpers = helpersForFile(size);
  bool readToEnd = true;
  // A DOS program that ends its files with a Ctrl-Z, and then had lines
  // added, leaves the mark first: the names after it must not be lost.
  bool textLeftOut = false;
  if (helpers > 0 && beginsWithText(request)) {
    readToEnd = readIntoParts(request, size, sniffer, vRoomreq, report, eachLine, helpers);
  } else {
    TextFile file(request.fd(), size, request.fileSystem(), &sniffer);
    readIntoOneSet(file, vRoomreq, report, eachLine);
    textLeftOut = file.endedBeforeText();
    readToEnd = file.wasReadToEnd();
  }
  if (!readToEnd) {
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
