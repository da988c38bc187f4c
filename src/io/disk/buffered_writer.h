#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "base/copy_bytes.h"

namespace sorvadel {

// Gathers bytes in a buffer it is given, which it never grows, and hands
// them to `sink` in large pieces: what would overflow the buffer goes out
// first, and a piece as large as the buffer goes straight on. Takes no
// memory of its own.
template <typename Sink>
class BufferedWriter {
 public:
  BufferedWriter(std::span<char> buffer, Sink sink) : buffer_(buffer), sink_(sink) {}

  void append(std::string_view bytes) {
    if (bytes.empty()) return;
    if (buffered_ + bytes.size() > buffer_.size()) flush();
    if (bytes.size() >= buffer_.size()) {
      sink_(bytes);
      return;
    }
    copyBytes(buffer_.data() + buffered_, bytes.data(), bytes.size());
    buffered_ += bytes.size();
  }

  void flush() {
    if (buffered_ == 0) return;
    sink_(std::string_view(buffer_.data(), buffered_));
    buffered_ = 0;
  }

 private:
  std::span<char> buffer_;
  std::size_t buffered_ = 0;
  Sink sink_;
};

}  // namespace sorvadel
