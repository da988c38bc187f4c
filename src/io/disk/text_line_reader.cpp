#include "io/disk/text_line_reader.h"

#include <algorithm>
#include <cstring>

namespace sorvadel {
namespace {

// Whether the line is still wanted after these bytes.
bool appendKeptBytes(std::string& line, std::string_view text, LineNeed* need) {
  while (!text.empty()) {
    std::size_t kept = 0;
    while (kept < text.size() && text[kept] != TextLineReader::kCarriageReturn &&
           text[kept] != TextLineReader::kEndOfFileMark) {
      ++kept;
    }
    const std::size_t needed = need ? need->keep(text.substr(0, kept)) : kept;
    line.append(text.data(), std::min(needed, kept));
    if (needed < kept) return false;
    text.remove_prefix(std::min(text.size(), kept + 1));
  }
  return true;
}

}  // namespace

void TextLineReader::skipLeadingEndMark() {
  started_ = true;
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
    input_.consume(lineFeed ? length + 1 : length);
    if (lineFeed) {
      line = pending_;
      return true;
    }
  }
}

}  // namespace sorvadel
