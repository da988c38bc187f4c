#pragma once

#include <string>
#include <string_view>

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

}  // namespace sorvadel
