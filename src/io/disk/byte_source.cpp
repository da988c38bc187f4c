/*
 * Serves a source's bytes out of one block, which is refilled only once all of it has been
 * consumed.
 */
#include "io/disk/byte_source.h"

#include <algorithm>
#include <cstring>

namespace sorvadel {

BufferedInput::BufferedInput(ByteSource& source, std::size_t blockSize)
    : source_(source), block_(new char[blockSize]), blockSize_(blockSize) {}

std::string_view BufferedInput::peek() {
  // After an end or a failure ended_ stays set, so the source is not read again.
  if (begin_ == end_ && !ended_) {
    begin_ = end_ = 0;
    const ssize_t count = source_.read(block_.get(), blockSize_);
    if (count > 0) {
      end_ = static_cast<std::size_t>(count);
    } else {
      ended_ = true;
      failed_ = count < 0;
    }
  }
  return unread();
}

std::size_t BufferedInput::read(char* destination, std::size_t size) {
  std::size_t copied = 0;
  // Asked for 10 bytes with 4 unread, it copies those 4, refills the block and goes on with the
  // remaining 6.
  while (copied < size) {
    const std::string_view available = peek();
    if (available.empty()) break;
    const std::size_t count = std::min(size - copied, available.size());
    std::memcpy(destination + copied, available.data(), count);
    consume(count);
    copied += count;
  }
  return copied;
}

}  // namespace sorvadel
