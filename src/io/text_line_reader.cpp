/*
 * Turns blocks of input into lines. The first readLine settles whether a leading end mark ends
 * everything. A line is then viewed in place if no byte inside it must go, or else copied piece by
 * piece into pending_. Once ended_ is set, readLine reads no further.
 */
#include "io/text_line_reader.h"

#include <algorithm>
#include <cstring>

namespace sorvadel {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kEndOfFileMark = '\x1A';

bool holdsRemovedBytes(std::string_view text) {
  return std::memchr(text.data(), kCarriageReturn, text.size()) != nullptr ||
         std::memchr(text.data(), kEndOfFileMark, text.size()) != nullptr;
}

void appendKeptBytes(std::string& line, std::string_view text) {
  while (!text.empty()) {
    std::size_t kept = 0;
    while (kept < text.size() && text[kept] != kCarriageReturn && text[kept] != kEndOfFileMark) {
      ++kept;
    }
    line.append(text.data(), kept);
    // Drops the run and the removed byte after it: "ab\rc" appends "ab", drops 3 bytes and leaves
    // "c", where the minimum holds the drop to 1.
    text.remove_prefix(std::min(text.size(), kept + 1));
  }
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
      // The first byte that is not a CR decides; it stays unconsumed, so an ordinary one begins
      // the first line.
      ended_ = available[crs] == kEndOfFileMark;
      return;
    }
  }
}

bool TextLineReader::readLine(std::string_view& line) {
  if (!started_) skipLeadingEndMark();
  if (ended_) return false;
  return readWholeLineInBlock(line) || gatherLine(line);
}

bool TextLineReader::readWholeLineInBlock(std::string_view& line) {
  const std::string_view available = input_.peek();
  const void* lineFeed = std::memchr(available.data(), '\n', available.size());
  if (!lineFeed) return false;
  const std::size_t length =
      static_cast<std::size_t>(static_cast<const char*>(lineFeed) - available.data());
  const std::string_view text = available.substr(0, length);
  // At most the CR of its CR LF to leave out.
  const std::string_view kept = text.ends_with(kCarriageReturn) ? text.substr(0, length - 1) : text;
  // Nothing is consumed yet, so gatherLine starts at the same byte: "ab\r\r\n" goes there, as one
  // CR is left.
  if (holdsRemovedBytes(kept)) return false;
  input_.consume(length + 1);
  line = kept;
  return true;
}

bool TextLineReader::gatherLine(std::string_view& line) {
  pending_.clear();
  for (;;) {
    const std::string_view available = input_.peek();
    if (available.empty()) {
      ended_ = true;
      line = pending_;
      // A last line without an LF is returned once; one cut short by a read error is dropped, and
      // so is a rest of nothing but removed bytes.
      return !pending_.empty() && !input_.failed();
    }
    const void* lineFeed = std::memchr(available.data(), '\n', available.size());
    const std::size_t length =
        lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - available.data())
                 : available.size();
    appendKeptBytes(pending_, available.substr(0, length));
    input_.consume(lineFeed ? length + 1 : length);
    if (lineFeed) {
      line = pending_;
      return true;
    }
  }
}

}  // namespace sorvadel
