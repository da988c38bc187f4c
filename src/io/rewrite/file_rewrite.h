#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "io/disk/buffered_writer.h"
#include "io/disk/file_system.h"
#include "io/rewrite/flush_ahead.h"
#include "io/rewrite/request_file_handle.h"

namespace sorvadel {

// Replaces the content of the file a RequestFileHandle read, in one step.
// The new bytes go to a temporary file in that file's folder, named after
// it, created readable by its creator alone and with no access list
// (whatever the folder would hand down), with the file's user attributes.
// Once it holds the new bytes it gets the file's owner and group (where the
// process may give them), access list and permission bits, in that order
// (FileSystem::copyPermissions), is flushed to the disk and is then renamed
// onto the file's name, but only while that name still stands for the file
// read, unchanged, and the temporary name for the file written. Until
// `commit` succeeds the file stays byte for byte as it was; a rewrite that
// ends any other way removes its temporary file, or names it in
// `leftBehind`.
//
// The temporary file is made only once the new bytes part from the file's
// own: as they leave the buffer, they are compared with the file's bytes at
// the same place, a piece at a time and only as far as they agree. New
// content that is the file's own leaves it as it is: no temporary file, no
// rename, no flush.
class FileRewrite {
 public:
  enum class Start { kStarted, kCannotOpen, kCannotWrite, kChanged };
  enum class Commit { kCommitted, kCannotWrite, kChanged };

  // The new bytes are gathered in a buffer of this size on their way to the
  // disk.
  static constexpr std::size_t kBufferSize = 1 << 20;

  // `target` must have been opened, and outlive the rewrite.
  explicit FileRewrite(RequestFileHandle& target);
  ~FileRewrite();
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;

  // kCannotOpen when the file cannot be opened for writing (it is never
  // created, truncated or reached through a link); kCannotWrite when its
  // folder is marked append-only or immutable, or the temporary file cannot
  // be set up; kChanged when the name no longer
  // stands for the file read, unchanged.
  Start start();
  // Called for every line of a file of millions: kept where the compiler
  // can see the size of what it copies.
  void append(std::string_view bytes) { out_->append(bytes); }
  // Sends the bytes appended so far out of the buffer, so that the
  // temporary file exists now if they differ from the file's.
  void flush() { out_->flush(); }
  // kCommitted when the file now holds exactly the appended bytes.
  Commit commit();
  // The temporary file's name when the rewrite failed and it could not be
  // removed (a file system turned read-only, say); empty otherwise.
  const std::string& leftBehind() const { return leftBehind_; }

 private:
  Start prepare();
  // The temporary file, made and ready for the new bytes, with the file's
  // first matched_ bytes, which the new content shares, in it.
  bool beginTemporary();
  bool createTemporary();
  // Whether `bytes`, the next of the new content, are the file's own there.
  bool fileHoldsAlready(std::string_view bytes);
  // Opens the temporary file a second time, to hold, and checks that it
  // is the one created.
  bool holdTemporary();
  void writeOut(std::string_view bytes);
  // Whether the temporary name, a link there not followed, still stands for
  // the file this rewrite wrote.
  bool temporaryIsWhatWasWritten();
  void closeTemporary();
  void abandon();

  FileSystem& fileSystem_;
  RequestFileHandle& target_;
  std::string temporaryName_;
  std::string leftBehind_;
  int temporaryFd_ = -1;
  // The temporary file, opened for reading once it is created and held
  // until it is renamed, so that no other file can take its identity; the
  // file system it lies on can still be made read-only once the writing is
  // closed.
  int heldFd_ = -1;
  std::optional<FlushAhead> flushAhead_;
  struct TemporarySink {
    FileRewrite* rewrite;
    void operator()(std::string_view bytes) const { rewrite->writeOut(bytes); }
  };
  std::unique_ptr<char[]> buffer_;
  std::optional<BufferedWriter<TemporarySink>> out_;
  // How many of the new bytes so far are the file's own, while none has
  // differed.
  std::uint64_t matched_ = 0;
  bool diverged_ = false;
  std::unique_ptr<char[]> piece_;
  bool failed_ = false;
  bool committed_ = false;
};

}  // namespace sorvadel
