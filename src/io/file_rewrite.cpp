#include "io/file_rewrite.h"

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "io/interrupt_cleanup.h"
#include "io/open_file.h"
#include "io/rewrite_target.h"
#include "io/write_all.h"

namespace sorvadel {
namespace {

constexpr int kNameAttempts = 100;

// Six letters that no other rewrite is likely to pick. Whether the name is
// free is for the exclusive creation to say, so they need not be secret.
std::string uniqueSuffix() {
  static std::uint64_t state =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      reinterpret_cast<std::uintptr_t>(&state);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // splitmix64
  state += 0x9E3779B97F4A7C15u;
  std::uint64_t bits = state;
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9u;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBu;
  bits ^= bits >> 31;
  std::string suffix(6, 'X');
  for (char& letter : suffix) {
    letter = kLetters[bits % 62];
    bits /= 62;
  }
  return suffix;
}

}  // namespace

FileRewrite::FileRewrite(FileSystem& fileSystem, std::string path)
    : fileSystem_(fileSystem), path_(std::move(path)) {}

FileRewrite::~FileRewrite() {
  if (!committed_) abandon();
  if (folder_ >= 0) fileSystem_.close(folder_);
}

FileRewrite::Start FileRewrite::start() {
  buffer_.reset(new char[kBufferSize]);
  out_.emplace(std::span(buffer_.get(), kBufferSize), TemporarySink{this});
  const Start start = prepare();
  if (start != Start::kStarted) abandon();
  return start;
}

FileRewrite::Start FileRewrite::prepare() {
  folder_ = openTargetFolder(fileSystem_, path_, name_);
  if (folder_ < 0) return Start::kCannotWrite;
  // A device, a pipe or a folder is never replaced by a plain file.
  const EntryKind kind = fileSystem_.entryKind(folder_, name_);
  if (kind == EntryKind::kOther) return Start::kCannotWrite;
  // Nothing is written through this descriptor, so how it closes cannot
  // matter to the file.
  const OpenFile original(fileSystem_, fileSystem_.openForWritingAt(folder_, name_));
  if (!original.isOpen()) return Start::kCannotOpen;
  std::uint64_t size;
  if (!fileSystem_.regularFileSize(original.fd(), size)) return Start::kCannotWrite;
  if (!createTemporary()) return Start::kCannotWrite;
  const bool copied = fileSystem_.copyOwnerAndMode(original.fd(), temporaryFd_) &&
                      fileSystem_.copyExtendedAttributes(original.fd(), temporaryFd_);
  return copied ? Start::kStarted : Start::kCannotWrite;
}

bool FileRewrite::createTemporary() {
  const std::size_t limit = fileSystem_.nameLimit(folder_);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = temporaryNameFor(name_, uniqueSuffix(), limit);
    InterruptsHeld held;
    temporaryFd_ = fileSystem_.createExclusiveAt(folder_, name);
    if (temporaryFd_ >= 0) {
      temporaryName_ = std::move(name);
      setPendingTemporaryFile(folder_, temporaryName_.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void FileRewrite::append(std::string_view bytes) {
  out_->append(bytes);
}

void FileRewrite::writeOut(std::string_view bytes) {
  if (failed_) return;
  failed_ = !writeAll(bytes.data(), bytes.size(), [this](const char* piece, std::size_t size) {
    return fileSystem_.write(temporaryFd_, piece, size);
  });
}

bool FileRewrite::commit() {
  out_->flush();
  if (failed_ || !fileSystem_.syncToDisk(temporaryFd_)) {
    abandon();
    return false;
  }
  const bool closed = fileSystem_.close(temporaryFd_);
  temporaryFd_ = -1;
  if (!closed) {
    abandon();
    return false;
  }
  {
    InterruptsHeld held;
    if (!fileSystem_.renameAt(folder_, temporaryName_, name_)) {
      abandon();
      return false;
    }
    committed_ = true;
    markFileReplaced();
  }
  // The new content is in place either way; a folder that cannot be synced
  // only leaves the rename's durability to the system.
  fileSystem_.syncToDisk(folder_);
  return true;
}

void FileRewrite::abandon() {
  if (temporaryFd_ >= 0) fileSystem_.close(temporaryFd_);
  temporaryFd_ = -1;
  if (!temporaryName_.empty()) {
    fileSystem_.removeAt(folder_, temporaryName_);
    clearPendingTemporaryFile();
    temporaryName_.clear();
  }
}

}  // namespace sorvadel
