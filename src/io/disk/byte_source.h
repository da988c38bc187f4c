#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "io/disk/file_system.h"

namespace sorvadel {

// Where a reader's bytes come from: `read` returns the number of bytes it
// placed, 0 at the end of the input, or -1 on a read error.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual ssize_t read(char* buffer, std::size_t size) = 0;
};

// Shown the bytes a source reads, in order, as they arrive: a file's raw
// content, to judge it by, without a second pass over it.
class ByteWatcher {
 public:
  virtual void see(std::string_view bytes) = 0;

 protected:
  ~ByteWatcher() = default;
};

// An open file's bytes, no more than `limit` of them: what the file held
// when it was opened, so that one that grows while it is read (or never
// ends) is read no further.
class FileByteSource final : public ByteSource {
 public:
  FileByteSource(FileSystem& fileSystem, int fd, std::uint64_t limit,
                 ByteWatcher* watcher = nullptr)
      : fileSystem_(fileSystem), fd_(fd), left_(limit), watcher_(watcher) {}
  ssize_t read(char* buffer, std::size_t size) override {
    if (left_ < size) size = static_cast<std::size_t>(left_);
    if (size == 0) return 0;
    const ssize_t count = fileSystem_.read(fd_, buffer, size);
    if (count <= 0) return count;
    left_ -= static_cast<std::uint64_t>(count);
    if (watcher_) watcher_->see({buffer, static_cast<std::size_t>(count)});
    return count;
  }

 private:
  FileSystem& fileSystem_;
  int fd_;
  std::uint64_t left_;
  ByteWatcher* watcher_;
};

// Reads a source in large blocks. Once a read fails, the input looks ended
// and `failed` tells why.
class BufferedInput {
 public:
  explicit BufferedInput(ByteSource& source, std::size_t blockSize = kDefaultBlockSize);

  // The bytes read but not yet consumed, refilled when none are left; empty
  // only at the end of the input. Valid until the next call.
  std::string_view peek();
  // The bytes read but not yet consumed, without reading more.
  std::string_view unread() const { return std::string_view(block_.get() + begin_, end_ - begin_); }
  void consume(std::size_t count) { begin_ += count; }
  // Whether every byte read is consumed, so that the next peek reads anew
  // into the memory of the last block.
  bool usedUp() const { return begin_ == end_; }
  // Copies up to `size` bytes; fewer only at the end of the input.
  std::size_t read(char* destination, std::size_t size);

  bool failed() const { return failed_; }

  // Small enough to stay in the processor's cache while the last block's
  // lines are handled, so that the system's copy into it need not go out to
  // memory: 256 KiB blocks were slower, smaller ones no faster.
  static constexpr std::size_t kDefaultBlockSize = 1 << 16;

 private:

  ByteSource& source_;
  std::unique_ptr<char[]> block_;
  std::size_t blockSize_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace sorvadel
