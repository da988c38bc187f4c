#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/cold.h"
#include "base/large_pages.h"

namespace sorvadel {

// A growing array kept in fixed chunks: it never moves what it holds, so
// growing it never needs the old and the new storage at once. Each chunk
// after the first fills a large page (see large_pages.h). `T` is
// trivially copyable: a chunk's elements are its bytes.
template <typename T>
class ChunkedVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  // Elements of a chunk: truncating to a multiple of it gives back a chunk.
  static constexpr std::size_t kChunkSize = kLargePageBytes / sizeof(T);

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
    if (size_ % kChunkSize == 0) addChunk();
    (*this)[size_] = value;
    ++size_;
  }
  // Appends `other`'s elements from `begin` on.
  void append(const ChunkedVector& other, std::size_t begin = 0) {
    const std::size_t at = size_;
    growTo(size_ + other.size_ - std::min(begin, other.size_));
    copyInto(other, begin, at);
  }
  // Makes it `size` elements long, the new ones unset. Throws
  // std::bad_alloc, with the size kept.
  void growTo(std::size_t size) {
    while (chunks_.size() * kChunkSize < size) addChunk();
    size_ = std::max(size_, size);
  }
  // Copies `from`'s elements from `begin` on to its own from `at` on, which
  // it holds, a run within a chunk at a time.
  void copyInto(const ChunkedVector& from, std::size_t begin, std::size_t at) {
    while (begin < from.size_) {
      const std::size_t run = std::min(
          {kChunkSize - at % kChunkSize, kChunkSize - begin % kChunkSize, from.size_ - begin});
      std::memcpy(&(*this)[at], &from[begin], run * sizeof(T));
      at += run;
      begin += run;
    }
  }
  // Undoes the last push_back, keeping its chunk.
  void pop_back() { --size_; }
  // Drops the first `count` elements, the others moving to the front in
  // order, and gives back the chunks that are then past them.
  void dropFront(std::size_t count) {
    count = std::min(count, size_);
    if (count == 0) return;
    for (std::size_t to = 0, from = count; from < size_;) {
      // The longest run that lies within one chunk at either end.
      const std::size_t run =
          std::min({kChunkSize - to % kChunkSize, kChunkSize - from % kChunkSize, size_ - from});
      std::memmove(&(*this)[to], &(*this)[from], run * sizeof(T));
      to += run;
      from += run;
    }
    truncate(size_ - count);
  }
  // Keeps the first `size` elements and gives back the chunks past them.
  void truncate(std::size_t size) {
    if (size >= size_) return;
    chunks_.resize((size + kChunkSize - 1) / kChunkSize);
    size_ = size;
  }

  T& operator[](std::size_t i) { return chunks_[i / kChunkSize].template as<T>()[i % kChunkSize]; }
  const T& operator[](std::size_t i) const {
    return chunks_[i / kChunkSize].template as<T>()[i % kChunkSize];
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Empties it and gives its memory back.
  void release() {
    std::vector<PageBlock>().swap(chunks_);
    size_ = 0;
  }

 private:
  SORVADEL_COLD void addChunk() {
    chunks_.reserve(chunks_.size() + 1);
    // The first of small pages: a set of a few names takes little memory.
    chunks_.emplace_back(kChunkBytes, chunks_.empty() ? PageSize::kSmall : PageSize::kLarge);
  }

  static constexpr std::size_t kChunkBytes = kChunkSize * sizeof(T);

  std::vector<PageBlock> chunks_;
  std::size_t size_ = 0;
};

}  // namespace sorvadel
