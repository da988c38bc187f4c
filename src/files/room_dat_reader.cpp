#include "files/room_dat_reader.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "app/progress_counter.h"
#include "files/byte_source.h"
#include "files/name_batch.h"
#include "files/open_file.h"

namespace sorvadel {
namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kFixedPartSize = 248;
constexpr std::size_t kNameOffset = 216;
constexpr std::size_t kNameFieldSize = 32;
constexpr unsigned char kNetRoomBits = 0x81;
constexpr const char* kInvalidFormat = "room.dat is in an invalid format.";
// The home platform cannot address a scratch area this large.
constexpr std::uint64_t kScratchLimit = std::uint64_t{1} << 31;
// Skipped bytes pass through the start of the scratch area in pieces of
// this size, so that a huge area is never touched beyond it.
constexpr std::size_t kSkipPieceSize = 1 << 16;

std::uint32_t decodeLittleEndian32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

std::string_view nameField(const std::array<char, kFixedPartSize>& record) {
  const char* field = record.data() + kNameOffset;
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
  return size > kHeaderSize && size - kHeaderSize < recordLength;
}

}  // namespace

void readRoomDat(const std::string& path, NameSet& vRoomDat, RunEnvironment& env) {
  env.console.out("Reading in room.dat...");
  const int fd = env.fileSystem.openForReading(path);
  if (fd < 0) {
    env.error.fail(path + " cannot be opened.");
    return;
  }
  OpenFile file(env.fileSystem, fd);
  FileByteSource source(env.fileSystem, file.fd());
  BufferedInput input(source);

  unsigned char header[kHeaderSize];
  const bool headerRead =
      input.read(reinterpret_cast<char*>(header), sizeof header) == sizeof header;
  if (input.failed()) {
    env.error.fail(path + " cannot be read.");
    return;
  }
  const std::uint32_t recordLength = headerRead ? decodeLittleEndian32(header) : 0;
  // The size tells before any memory is taken, so that a file which is no
  // room file at all is refused the same way on every machine.
  std::uint64_t size;
  if (recordLength < kFixedPartSize || (env.fileSystem.regularFileSize(file.fd(), size) &&
                                        holdsNoRecordItPromises(size, recordLength))) {
    env.error.fail(kInvalidFormat);
    return;
  }
  const std::uint64_t skippedSize = recordLength - kFixedPartSize;
  std::unique_ptr<char[]> scratch;
  if (skippedSize < kScratchLimit) {
    scratch.reset(new (std::nothrow) char[static_cast<std::size_t>(skippedSize) + 1]);
  }
  if (!scratch) {
    env.error.fail("could not allocate buffer.");
    return;
  }

  ProgressCounter progress(env.console, "Reading in room.dat...");
  NameBatch batch(vRoomDat, progress);
  std::array<char, kFixedPartSize> record;
  RecordRead outcome;
  bool anyRecord = false;
  while ((outcome = readRecord(input, record, scratch.get(),
                               static_cast<std::size_t>(skippedSize))) == RecordRead::kComplete) {
    anyRecord = true;
    if ((static_cast<unsigned char>(record[0]) & kNetRoomBits) == kNetRoomBits) {
      batch.add(nameField(record));
    } else {
      batch.addNothing();
    }
  }
  batch.flush();
  if (input.failed()) {
    env.error.fail(path + " cannot be read.");
    return;
  }
  // A file whose size could not be known beforehand, such as a pipe.
  if (!anyRecord && outcome == RecordRead::kCutShort) {
    env.error.fail(kInvalidFormat);
    return;
  }
  progress.finish(vRoomDat.size(), " net rooms.\n");
}

}  // namespace sorvadel
