#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "io/disk/byte_source.h"
#include "io/disk/find_byte.h"

namespace sorvadel {

// What a reader needs of a line that is longer than what it keeps. A line
// that has to be gathered is shown to `keep` in order, a piece at a time;
// it returns how many bytes of the piece the reader needs, and an answer
// short of the whole piece ends the line's kept text there: the rest of the
// line is read past without being stored.
//
// The lines read with a need stay valid until the reader calls
// `releaseLines`, which it does just before it reuses their memory, so that
// they can be used where they lie rather than copied one by one.
class LineNeed {
 public:
  virtual void startLine() = 0;
  virtual std::size_t keep(std::string_view piece) = 0;
  virtual void releaseLines() = 0;

 protected:
  ~LineNeed() = default;
};

// Splits a DOS text file into lines. Every CR and every Ctrl-Z byte is
// removed wherever it stands; an LF ends a line and is not part of it; the
// bytes after the last LF make a last line when any are left. A Ctrl-Z at
// the very start of the file (CR bytes aside) ends the input there. A line
// of any length is read whole, and NUL bytes are kept.
class TextLineReader {
 public:
  static constexpr char kCarriageReturn = '\r';
  static constexpr char kEndOfFileMark = '\x1A';

  explicit TextLineReader(ByteSource& source) : input_(source) {}

  // Sets `line` to the next line's text and returns true, or returns false
  // at the end of the input. The text stays valid until the next call.
  bool readLine(std::string_view& line);
  // The same, but `line` may be only the start of the line, as long as it
  // holds every byte that `need` asks for; so the memory a line takes follows
  // what its reader keeps of it, not its length. A line that holds a NUL
  // byte is always shown to `need`. The text stays valid until `need` is
  // told to release it.
  bool readLine(std::string_view& line, LineNeed& need) {
    // The usual line is found without a call.
    if (started_ && !ended_ && !input_.usedUp() && findPlainLine(line)) return true;
    return readOtherLine(line, need);
  }

  // Whether a read error, rather than the end of the file, ended the input.
  bool failed() const { return input_.failed(); }
  // Once the input has ended: whether a Ctrl-Z at the start of the file
  // ended it while bytes other than line ends and Ctrl-Z followed, text the
  // lines left out. Reads the rest of the file to tell.
  bool endedBeforeText();

 private:
  void skipLeadingEndMark();
  // The usual case: the next line lies whole in the block read, with no byte
  // to remove but the CR of its CR LF, and no NUL, and is returned where it
  // lies. Most lines hold none of those bytes but their own line end, so one
  // pass finds it.
  bool findPlainLine(std::string_view& line) {
    const std::string_view unread = input_.unread();
    const std::size_t stop =
        findFirstOf(unread.data(), unread.size(), '\n', kCarriageReturn, kEndOfFileMark, '\0');
    const std::size_t lineEnd = stop + (stop < unread.size() && unread[stop] == kCarriageReturn);
    if (lineEnd >= unread.size() || unread[lineEnd] != '\n') return false;
    input_.consume(lineEnd + 1);
    line = unread.substr(0, stop);
    return true;
  }
  bool readOtherLine(std::string_view& line, LineNeed& need);
  // Any other line: gathered, without the bytes removed, across blocks.
  bool gatherLine(std::string_view& line, LineNeed* need);

  BufferedInput input_;
  std::string pending_;
  bool started_ = false;
  bool ended_ = false;
};

// Reads a source in blocks that each end with a line end, so that the lines
// of one block can be cut apart on one thread while the next is read on
// another.
class WholeLineBlocks {
 public:
  static constexpr std::size_t kBlockSize = BufferedInput::kDefaultBlockSize;

  explicit WholeLineBlocks(ByteSource& source) : source_(source) {}

  // Fills `block` from its start with the next `size` bytes of the input:
  // up to and including the last LF among them, or up to the end of the
  // input for its last bytes. A line that fills a block alone is gathered
  // as readLine gathers it, shown to `need`, and stands in the block as
  // `need` kept it, with its LF (one that `need` cut short has one even
  // at the end of the input); so the memory a line takes follows what
  // its reader keeps of it, not its length. `block` is made larger where
  // it must be, or, after such a line, is the memory it was gathered in.
  // False, with nothing filled, once the
  // input has ended; the bytes of a line that a read error cut short are
  // in no block.
  bool next(std::vector<char>& block, std::size_t& size, LineNeed& need);
  // Whether a read error, rather than the end of the file, ended the input.
  bool failed() const { return failed_; }

 private:
  bool gatherLongLine(std::vector<char>& block, std::size_t& size, LineNeed& need);

  ByteSource& source_;
  // What followed the last LF of the last block.
  std::vector<char> carried_;
  // A line that fills a block, as kept, and what is read of it.
  std::vector<char> gathered_;
  std::vector<char> reading_;
  bool ended_ = false;
  bool failed_ = false;
};

// The lines of `text`, a stretch of whole lines past a file's start, as
// TextLineReader gives them, each given to `visit(line)` in order; the
// bytes after its last LF, if any, make a last line. A line that holds a
// byte to remove is gathered into `scratch`, which is emptied first; the
// lines stay valid until it changes.
template <typename Visit>
void forEachLine(std::string_view text, std::string& scratch, Visit&& visit) {
  scratch.clear();
  // No gathered line moves while the next is gathered.
  scratch.reserve(text.size());
  constexpr char kReturn = TextLineReader::kCarriageReturn;
  constexpr char kMark = TextLineReader::kEndOfFileMark;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const auto left = static_cast<std::size_t>(end - at);
    // The usual line: nothing to remove but the CR of its CR LF.
    const std::size_t stop = findFirstOf(at, left, '\n', kReturn, kMark, '\0');
    const std::size_t lineEnd = stop + (stop < left && at[stop] == kReturn);
    if (lineEnd < left && at[lineEnd] == '\n') {
      visit(std::string_view(at, stop));
      at += lineEnd + 1;
      continue;
    }
    const char* lineFeed = static_cast<const char*>(std::memchr(at + stop, '\n', left - stop));
    const char* const stopAt = lineFeed ? lineFeed : end;
    const std::size_t first = scratch.size();
    for (const char* byte = at; byte < stopAt; ++byte) {
      if (*byte != kReturn && *byte != kMark) scratch.push_back(*byte);
    }
    const std::string_view line(scratch.data() + first, scratch.size() - first);
    // The last bytes make a line only where something is left of them.
    if (lineFeed || !line.empty()) visit(line);
    at = lineFeed ? lineFeed + 1 : end;
  }
}

}  // namespace sorvadel
