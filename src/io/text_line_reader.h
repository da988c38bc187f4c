#pragma once

#include <string>
#include <string_view>

#include "io/byte_source.h"

namespace sorvadel {

// Splits a DOS text file into lines. Every CR and every Ctrl-Z byte is
// removed wherever it stands; an LF ends a line and is not part of it; the
// bytes after the last LF make a last line when any are left. A Ctrl-Z at
// the very start of the file (CR bytes aside) ends the input there. A line
// of any length is read whole, and NUL bytes are kept.
class TextLineReader {
 public:
  explicit TextLineReader(ByteSource& source) : input_(source) {}

  // Sets `line` to the next line's text and returns true, or returns false
  // at the end of the input. The text stays valid until the next call.
  bool readLine(std::string_view& line);

  // Whether a read error, rather than the end of the file, ended the input.
  bool failed() const { return input_.failed(); }

 private:
  void skipLeadingEndMark();
  // The usual case: the next line lies whole in the block read, with no byte
  // to remove but the CR of its CR LF, and is returned where it lies.
  bool readWholeLineInBlock(std::string_view& line);
  // Any other line: gathered, without the bytes removed, across blocks.
  bool gatherLine(std::string_view& line);

  BufferedInput input_;
  std::string pending_;
  bool started_ = false;
  bool ended_ = false;
};

}  // namespace sorvadel
