#pragma once

#include <string>

#include "io/byte_source.h"
#include "io/open_file.h"
#include "io/run_environment.h"
#include "io/text_line_reader.h"

namespace sorvadel {

// A text file open for reading line by line; closed when it goes away.
class TextFile {
 public:
  // Opens `path`, or sets env.error to "<path> cannot be opened.".
  TextFile(const std::string& path, RunEnvironment& env);
  // Reads the file `fd`, opened from `path`, which stays open when this
  // goes away.
  TextFile(const std::string& path, int fd, RunEnvironment& env);

  bool isOpen() const { return fd_ >= 0; }
  bool readLine(std::string_view& line) { return lines_.readLine(line); }
  // After the last line: sets env.error to "<path> cannot be read." when a
  // read error, not the end of the file, ended the input. Returns whether
  // the whole file was read.
  bool checkReadToEnd();

 private:
  std::string path_;
  RunEnvironment& env_;
  // Ahead of the reader, so that it is closed if the reader cannot be set up.
  OpenFile file_;
  int fd_;
  FileByteSource source_;
  TextLineReader lines_;
};

}  // namespace sorvadel
