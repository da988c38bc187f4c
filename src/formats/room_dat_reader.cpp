#include "formats/room_dat_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "formats/name_batch.h"
#include "formats/read_again.h"
#include "formats/room_record.h"
#include "io/disk/byte_source.h"
#include "io/disk/input_file.h"
#include "io/disk/open_file.h"

namespace sorvadel {
namespace {

using namespace room_record;
using transcript::Failure;

// The home platform cannot address a scratch area this large.
constexpr std::uint64_t kScratchLimit = std::uint64_t{1} << 31;
// Skipped bytes pass through the start of the scratch area in pieces of
// this size, so that a huge area is never touched beyond it.
constexpr std::size_t kSkipPieceSize = 1 << 16;

// The name a name field holds.
std::string_view nameIn(const char* field) {
  const void* end = std::memchr(field, '\0', kNameFieldSize);
  return std::string_view(
      field,
      end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : kNameFieldSize);
}

bool skip(BufferedInput& input, char* scratch, std::size_t count) {
  while (count > 0) {
    const std::size_t piece = std::min(count, kSkipPieceSize);
    if (input.read(scratch, piece) != piece) return false;
    count -= piece;
  }
  return true;
}

enum class RecordRead { kComplete, kEnded, kCutShort };

// Reads the next record's fixed part into `record` and passes over the rest.
RecordRead readRecord(BufferedInput& input, std::array<char, kFixedPartSize>& record, char* scratch,
                      std::size_t skippedSize) {
  const std::size_t got = input.read(record.data(), record.size());
  if (got == 0) return RecordRead::kEnded;
  if (got < record.size() || !skip(input, scratch, skippedSize)) return RecordRead::kCutShort;
  return RecordRead::kComplete;
}

// Whether a file of `size` bytes promises records but holds not one whole.
bool holdsNoRecordItPromises(std::uint64_t size, std::uint32_t recordLength) {
  return size > kLengthFieldSize && size - kLengthFieldSize < recordLength;
}

// The record length, or 0 with `failure` set. The size tells before any
// memory is taken, so that a file which is no room file at all is refused
// the same way on every machine.
std::uint32_t readRecordLength(BufferedInput& input, std::uint64_t size, Failure& failure) {
  unsigned char header[kLengthFieldSize];
  const bool headerRead =
      input.read(reinterpret_cast<char*>(header), sizeof header) == sizeof header;
  if (input.failed()) {
    failure = Failure::kCannotRead;
    return 0;
  }
  const std::uint32_t recordLength = headerRead ? decodeLength(header) : 0;
  if (recordLength < kFixedPartSize || holdsNoRecordItPromises(size, recordLength)) {
    failure = Failure::kInvalidRoomFile;
    return 0;
  }
  return recordLength;
}

// The area the skipped part of each record is read into, or none when the
// memory cannot be had. Taken without being touched.
std::unique_ptr<char[]> takeScratchArea(std::uint64_t skippedSize) {
  if (skippedSize >= kScratchLimit) return nullptr;
  return std::unique_ptr<char[]>(
      new (std::nothrow) char[static_cast<std::size_t>(skippedSize) + 1]);
}

// Hands each whole record's net room to the batch, the other records as
// items without a name. Whether the input held at least one whole record,
// when it held bytes after the length.
bool readNetRooms(BufferedInput& input, std::size_t skippedSize, char* scratch, NameBatch& batch) {
  const std::size_t recordLength = kFixedPartSize + skippedSize;
  const auto take = [&batch](const char* record) {
    if (isNetRoom(static_cast<unsigned char>(record[kFlagsOffset]))) {
      batch.add(nameIn(record + kNameOffset));
    } else {
      batch.addNothing();
    }
  };
  std::array<char, kFixedPartSize> record;
  RecordRead outcome;
  bool anyRecord = false;
  for (;;) {
    // A record that lies whole in the block read is looked at where it lies.
    if (const std::string_view available = input.peek(); available.size() >= recordLength) {
      take(available.data());
      input.consume(recordLength);
      anyRecord = true;
      continue;
    }
    if ((outcome = readRecord(input, record, scratch, skippedSize)) != RecordRead::kComplete) break;
    take(record.data());
    anyRecord = true;
  }
  batch.flush();
  return anyRecord || outcome == RecordRead::kEnded;
}

// One reading of the file from its start into the empty `vRoomDat`: no
// failure, the one to report, or kChangedWhileRead when the file changed
// while it was read (its size, its times, which file it is): rooms missing
// from what was read would look deleted, so it is read again.
std::optional<Failure> readRoomDatOnce(const std::string& path, NameSet& vRoomDat,
                                       FileSystem& fileSystem, Reporter& report) {
  // One look at the file before its records: the records are read by the
  // size it tells, and a change from here on shows once they are read.
  FileState before;
  const int fd = openInputFile(fileSystem, path, before);
  if (fd < 0) return Failure::kCannotOpen;
  OpenFile file(fileSystem, fd);
  const std::uint64_t size = before.size;
  FileByteSource source(fileSystem, file.fd(), size);
  BufferedInput input(source);
  Failure failure = Failure::kCannotRead;
  const std::uint32_t recordLength = readRecordLength(input, size, failure);
  // What was read may be only what a file being written held so far.
  if (recordLength == 0 && failure == Failure::kInvalidRoomFile &&
      !unchangedSince(fileSystem, file.fd(), before)) {
    return Failure::kChangedWhileRead;
  }
  if (recordLength == 0) return failure;
  const std::size_t skippedSize = recordLength - kFixedPartSize;
  const std::unique_ptr<char[]> scratch = takeScratchArea(skippedSize);
  if (!scratch) return Failure::kNoBuffer;
  // No more net rooms than records: room for them all from the start.
  vRoomDat.reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(size / recordLength, SIZE_MAX)));
  NameBatch batch(vRoomDat, report);
  const bool heldRecords = readNetRooms(input, skippedSize, scratch.get(), batch);
  if (input.failed()) return Failure::kCannotRead;
  if (!unchangedSince(fileSystem, file.fd(), before)) return Failure::kChangedWhileRead;
  if (!heldRecords) return Failure::kInvalidRoomFile;
  return std::nullopt;
}

}  // namespace

void readRoomDat(const std::string& path, NameSet& vRoomDat, FileSystem& fileSystem,
                 Reporter& report) {
  report.start(transcript::Reading::kRoomFile, path);
  const auto read = [&] { return readRoomDatOnce(path, vRoomDat, fileSystem, report); };
  const std::optional<Failure> failure = readAgainWhileChanged(read, [&] { vRoomDat = NameSet(); });
  if (failure) {
    report.fail(*failure);
    return;
  }
  report.finish(vRoomDat.size());
}

}  // namespace sorvadel
