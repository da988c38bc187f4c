#include "io/disk/text_line_reader.h"

#include <algorithm>
#include <cstring>

namespace sorvadel {
namespace {

// Whether the line is still wanted after these bytes.
template <typename Bytes>
bool appendKeptBytes(Bytes& line, std::string_view text, LineNeed* need) {
  while (!text.empty()) {
    std::size_t kept = 0;
    while (kept < text.size() && text[kept] != TextLineReader::kCarriageReturn &&
           text[kept] != TextLineReader::kEndOfFileMark) {
      ++kept;
    }
    const std::size_t needed = need ? need->keep(text.substr(0, kept)) : kept;
    line.insert(line.end(), text.data(), text.data() + std::min(needed, kept));
    if (needed < kept) return false;
    text.remove_prefix(std::min(text.size(), kept + 1));
  }
  return true;
}

}  // namespace

void TextLineReader::skipLeadingEndMark() {
  started_ = true;
  // Carriage returns may fill whole blocks, so this peeks until another byte or the end shows.
  for (;;) {
    const std::string_view available = input_.peek();
    if (available.empty()) return;
    std::size_t crs = 0;
    while (crs < available.size() && available[crs] == kCarriageReturn) ++crs;
    input_.consume(crs);
    if (crs < available.size()) {
      ended_ = available[crs] == kEndOfFileMark;
      return;
    }
  }
}

bool TextLineReader::endedBeforeText() {
  if (!started_ || !ended_) return false;
  for (std::string_view rest = input_.peek(); !rest.empty(); rest = input_.peek()) {
    for (const char byte : rest) {
      if (byte != '\n' && byte != kCarriageReturn && byte != kEndOfFileMark) return true;
    }
    input_.consume(rest.size());
  }
  return false;
}

bool TextLineReader::readLine(std::string_view& line) {
  if (!started_) skipLeadingEndMark();
  if (ended_) return false;
  input_.peek();
  return findPlainLine(line) || gatherLine(line, nullptr);
}

bool TextLineReader::readOtherLine(std::string_view& line, LineNeed& need) {
  if (!started_) skipLeadingEndMark();
  if (ended_) return false;
  // The peek below may refill a used-up block, so lines still viewing it are released first.
  if (input_.usedUp()) need.releaseLines();
  input_.peek();
  if (findPlainLine(line)) return true;
  // Gathering reuses the memory of the last line gathered, and may read
  // into that of the block.
  need.releaseLines();
  return gatherLine(line, &need);
}

bool TextLineReader::gatherLine(std::string_view& line, LineNeed* need) {
  pending_.clear();
  if (need) need->startLine();
  bool keeping = true;
  // A line that was cut short is still a line, though nothing of it is kept.
  bool cut = false;
  for (;;) {
    const std::string_view available = input_.peek();
    if (available.empty()) {
      ended_ = true;
      line = pending_;
      // A last line without a line feed counts if bytes were kept or it was cut; after a failed
      // read even pending bytes are not reported.
      return (cut || !pending_.empty()) && !input_.failed();
    }
    const void* lineFeed = std::memchr(available.data(), '\n', available.size());
    const std::size_t length =
        lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - available.data())
                 : available.size();
    if (keeping) {
      keeping = appendKeptBytes(pending_, available.substr(0, length), need);
      cut = !keeping;
    }
    // Runs even once keeping has stopped, so the next call starts at the following line.
    input_.consume(lineFeed ? length + 1 : length);
    if (lineFeed) {
      line = pending_;
      return true;
    }
  }
}

namespace {

// The last LF of the `size` bytes at `bytes`, or null.
const char* lastLineFeed(const char* bytes, std::size_t size) {
  for (std::size_t at = size; at > 0; --at) {
    if (bytes[at - 1] == '\n') return bytes + at - 1;
  }
  return nullptr;
}

}  // namespace

bool WholeLineBlocks::next(std::vector<char>& block, std::size_t& size, LineNeed& need) {
  if (ended_) return false;
  // Each read is of a whole block, as the line reader's are, so that the
  // file is read in the same steps.
  if (block.size() < carried_.size() + kBlockSize) block.resize(carried_.size() + kBlockSize);
  std::copy(carried_.begin(), carried_.end(), block.begin());
  size = carried_.size();
  carried_.clear();
  for (;;) {
    // The block holds the start of one line and nothing else.
    if (size >= kBlockSize) return gatherLongLine(block, size, need);
    if (block.size() < size + kBlockSize) block.resize(size + kBlockSize);
    const ssize_t count = source_.read(block.data() + size, kBlockSize);
    if (count <= 0) {
      ended_ = true;
      failed_ = count < 0;
      // The line being read when a read failed is no line.
      if (failed_) size = 0;
      return size > 0;
    }
    const char* const read = block.data() + size;
    size += static_cast<std::size_t>(count);
    if (const char* lineFeed = lastLineFeed(read, static_cast<std::size_t>(count))) {
      carried_.assign(lineFeed + 1, static_cast<const char*>(block.data() + size));
      size -= carried_.size();
      return true;
    }
  }
}

bool WholeLineBlocks::gatherLongLine(std::vector<char>& block, std::size_t& size, LineNeed& need) {
  std::vector<char>& kept = gathered_;
  kept.clear();
  need.startLine();
  bool keeping = appendKeptBytes(kept, std::string_view(block.data(), size), &need);
  std::vector<char>& read = reading_;
  read.resize(kBlockSize);
  for (;;) {
    const ssize_t count = source_.read(read.data(), read.size());
    if (count <= 0) {
      ended_ = true;
      failed_ = count < 0;
      if (failed_) {
        size = 0;
        return false;
      }
      // The file's last line: the block is the line as kept. One cut short
      // is a line even where nothing of it was kept, as readLine gives it:
      // an LF after it keeps it one.
      if (!keeping) kept.push_back('\n');
      size = kept.size();
      block.swap(kept);
      return size > 0;
    }
    const auto got = static_cast<std::size_t>(count);
    const char* lineFeed = static_cast<const char*>(std::memchr(read.data(), '\n', got));
    const std::size_t length = lineFeed ? static_cast<std::size_t>(lineFeed - read.data()) : got;
    if (keeping) keeping = appendKeptBytes(kept, std::string_view(read.data(), length), &need);
    if (!lineFeed) continue;
    // The block is the line as kept, then whatever whole lines were read
    // after it; the rest waits for the next block.
    const std::string_view after(lineFeed + 1, got - length - 1);
    const char* lastAfter = lastLineFeed(after.data(), after.size());
    const std::size_t wholeAfter =
        lastAfter ? static_cast<std::size_t>(lastAfter - after.data()) + 1 : 0;
    kept.push_back('\n');
    kept.insert(kept.end(), after.begin(), after.begin() + wholeAfter);
    carried_.assign(after.begin() + wholeAfter, after.end());
    size = kept.size();
    block.swap(kept);
    return true;
  }
}

}  // namespace sorvadel
