#pragma once

#include <cstdint>
#include <string>

#include "io/disk/byte_source.h"
#include "io/disk/file_system.h"
#include "io/disk/open_file.h"
#include "io/disk/text_line_reader.h"

namespace sorvadel {

// A text file open for reading line by line; closed when it goes away. Its
// reader tells what went wrong.
class TextFile {
 public:
  // Opens `path`; see isOpen. A watcher is shown every byte read.
  TextFile(const std::string& path, FileSystem& fileSystem, ByteWatcher* watcher = nullptr);
  // Reads the open file `fd`, which stays open when this goes away.
  TextFile(int fd, FileSystem& fileSystem, ByteWatcher* watcher = nullptr);

  bool isOpen() const { return fd_ >= 0; }
  bool readLine(std::string_view& line) { return lines_.readLine(line); }
  bool readLine(std::string_view& line, LineNeed& need) { return lines_.readLine(line, need); }
  // After the last line: whether the end of the file, not a read error,
  // ended the input.
  bool wasReadToEnd() const { return !lines_.failed(); }
  // The file's size, when it is a regular file.
  bool regularSize(std::uint64_t& size) {
    return fd_ >= 0 && fileSystem_.regularFileSize(fd_, size);
  }

 private:
  FileSystem& fileSystem_;
  // Ahead of the reader, so that it is closed if the reader cannot be set up.
  OpenFile file_;
  int fd_;
  FileByteSource source_;
  TextLineReader lines_;
};

}  // namespace sorvadel
