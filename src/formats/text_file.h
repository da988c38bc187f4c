#pragma once

#include <cstdint>
#include <string>

#include "formats/run_environment.h"
#include "io/disk/byte_source.h"
#include "io/disk/open_file.h"
#include "io/disk/text_line_reader.h"

namespace sorvadel {

// A text file open for reading line by line; closed when it goes away.
class TextFile {
 public:
  // Opens `path`, or sets env.error to "<path> cannot be opened.". A
  // watcher is shown every byte read.
  TextFile(const std::string& path, RunEnvironment& env, ByteWatcher* watcher = nullptr);
  // Reads the file `fd`, opened from `path`, which stays open when this
  // goes away.
  TextFile(const std::string& path, int fd, RunEnvironment& env, ByteWatcher* watcher = nullptr);

  bool isOpen() const { return fd_ >= 0; }
  bool readLine(std::string_view& line) { return lines_.readLine(line); }
  bool readLine(std::string_view& line, LineNeed& need) { return lines_.readLine(line, need); }
  // After the last line: sets env.error to "<path> cannot be read." when a
  // read error, not the end of the file, ended the input. Returns whether
  // the whole file was read.
  bool checkReadToEnd();
  // The file's size, when it is a regular file.
  bool regularSize(std::uint64_t& size) {
    return fd_ >= 0 && env_.fileSystem.regularFileSize(fd_, size);
  }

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
