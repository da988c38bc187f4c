#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/buffered_writer.h"
#include "io/file_system.h"

namespace sorvadel {

// Replaces a file's content in one step. The new bytes go to a temporary
// file in the same folder, named after the file, which gets the file's owner
// (where the process may give it), group, permission bits and extended
// attributes, is flushed to the disk and is then renamed over the file. Until
// `commit` succeeds the file stays byte for byte as it was; a rewrite that
// ends any other way removes its temporary file. A path that is a symbolic
// link keeps the link: the file it points to is replaced. All of it happens
// inside the file's folder, opened once, so that no absolute path is needed.
class FileRewrite {
 public:
  enum class Start { kStarted, kCannotOpen, kCannotWrite };

  FileRewrite(FileSystem& fileSystem, std::string path);
  ~FileRewrite();
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;

  // kCannotOpen when the file cannot be opened for writing (it is created
  // if missing, never truncated); kCannotWrite when it is not a regular file
  // or the temporary file cannot be set up.
  Start start();
  void append(std::string_view bytes);
  // Whether the file now holds exactly the appended bytes.
  bool commit();

 private:
  static constexpr std::size_t kBufferSize = 1 << 20;

  Start prepare();
  bool createTemporary();
  void writeOut(std::string_view bytes);
  void abandon();

  FileSystem& fileSystem_;
  std::string path_;
  // The folder of the file that is replaced, and its name there.
  int folder_ = -1;
  std::string name_;
  std::string temporaryName_;
  int temporaryFd_ = -1;
  struct TemporarySink {
    FileRewrite* rewrite;
    void operator()(std::string_view bytes) const { rewrite->writeOut(bytes); }
  };
  std::unique_ptr<char[]> buffer_;
  std::optional<BufferedWriter<TemporarySink>> out_;
  bool failed_ = false;
  bool committed_ = false;
};

}  // namespace sorvadel
