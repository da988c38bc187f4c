#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace sorvadel {

// The size of each of a ChunkedVector's chunks. Large enough that the C
// library takes each chunk straight from the system, and gives it straight
// back when it is released, rather than keeping it in a heap that the
// process's memory cannot shrink below: where the C library lets a program
// say so, the entry point sets its threshold for that to this size.
inline constexpr std::size_t kChunkBytes = 256 << 10;

// A growing array kept in fixed chunks: it never moves what it holds, so
// growing it never needs the old and the new storage at once.
template <typename T>
class ChunkedVector {
 public:
  ChunkedVector() = default;
  // The one moved from is left empty.
  ChunkedVector(ChunkedVector&& other) noexcept
      : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {
    other.chunks_.clear();
  }
  ChunkedVector& operator=(ChunkedVector&& other) noexcept {
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  void push_back(const T& value) {
    if (size_ % kChunkSize == 0) {
      chunks_.reserve(chunks_.size() + 1);
      chunks_.push_back(std::make_unique_for_overwrite<T[]>(kChunkSize));
    }
    chunks_[size_ / kChunkSize][size_ % kChunkSize] = value;
    ++size_;
  }
  // Undoes the last push_back, keeping its chunk.
  void pop_back() { --size_; }
  // Keeps the first `size` elements and gives back the chunks past them.
  void truncate(std::size_t size) {
    if (size >= size_) return;
    chunks_.resize((size + kChunkSize - 1) / kChunkSize);
    size_ = size;
  }

  T& operator[](std::size_t i) { return chunks_[i / kChunkSize][i % kChunkSize]; }
  const T& operator[](std::size_t i) const { return chunks_[i / kChunkSize][i % kChunkSize]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Empties it and gives its memory back.
  void release() {
    std::vector<std::unique_ptr<T[]>>().swap(chunks_);
    size_ = 0;
  }

 private:
  static constexpr std::size_t kChunkSize = kChunkBytes / sizeof(T);

  std::vector<std::unique_ptr<T[]>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace sorvadel
