#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorvadel {

// What names one file on the disk, whatever path or link leads to it.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What a file looks like at one moment: which file it is, whether it is a
// plain file on the disk, who owns it, and what any change of its content
// or its permissions moves on.
struct FileState {
  FileIdentity identity;
  bool isRegular = false;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::int64_t changed = 0;   // nanoseconds
  std::uint32_t owner = 0;    // the user's id, where the system has them
  bool operator==(const FileState&) const = default;
};

// What a name in a folder stands for, without following a link.
enum class EntryKind { kMissing, kRegularFile, kSymbolicLink, kOther, kUnknown };

// The disk, as the readers and the writer use it. Each call reports failure
// the way the operating system does (-1 or false, with errno set), so that a
// test can stand in for the disk and fail any call it chooses.
//
// The rewrite works inside one folder, opened once: the calls that end in
// `At` take such a folder and a name in it, so that no absolute path is ever
// needed. A folder is closed with `close`.
class FileSystem {
 public:
  // Stands for the process's working folder wherever a folder is taken.
  static constexpr int kWorkingFolder = -100;

  virtual ~FileSystem() = default;

  // The size of an open file; false when it is not a regular file, whose
  // size would say nothing of its content.
  virtual bool regularFileSize(int fd, std::uint64_t& size) = 0;
  // Which file the path names, links followed; false when it names none.
  virtual bool identify(const std::string& path, FileIdentity& identity) = 0;
  // Which file an open descriptor stands for; false for one that is no file
  // on a disk the system can name (a terminal on Windows, say) or not open.
  virtual bool identifyOpen(int fd, FileIdentity& identity) = 0;

  // A descriptor for reading `name` in the folder, or -1; a link there is
  // not followed (ELOOP), and opening never waits (a pipe with no writer).
  virtual int openForReadingAt(int folder, const std::string& name) = 0;
  // An open file's state, and the state of a name in a folder, a link there
  // not followed.
  virtual bool fileState(int fd, FileState& state) = 0;
  virtual bool entryState(int folder, const std::string& name, FileState& state) = 0;
  // Takes an exclusive advisory lock on the open file, which closing it
  // releases, without waiting: false with EWOULDBLOCK while another holds
  // one, with another error when the file system keeps no such locks.
  virtual bool tryLockExclusive(int fd) = 0;
  // Whether what `owner` makes may lead this process anywhere: the
  // administrator's and the process's own user's links, not another's.
  virtual bool trustsOwner(std::uint32_t owner) = 0;
  // Whether the folder is marked append-only or immutable, so that a file
  // created in it could not be removed again.
  virtual bool refusesRemoval(int folder) = 0;
  // Whether a file may be replaced by a rename while this process holds it
  // open. Where it may not, the file read is closed just before its rename.
  virtual bool replacesOpenFiles() = 0;

  // A folder, by a path relative to `folder`, or -1; a link at its last part
  // is not followed.
  virtual int openFolder(int folder, const std::string& path) = 0;
  virtual EntryKind entryKind(int folder, const std::string& name) = 0;
  // The text of a symbolic link.
  virtual bool readLink(int folder, const std::string& name, std::string& target) = 0;
  // The longest name the folder takes, in bytes.
  virtual std::size_t nameLimit(int folder) = 0;
  // A descriptor for writing an existing file, never creating, truncating
  // or following a link at `name`, or -1.
  virtual int openForWritingAt(int folder, const std::string& name) = 0;
  // Creates a new file that nothing else may have created first, or -1
  // (EEXIST when the name is taken). A descriptor for writing.
  virtual int createExclusiveAt(int folder, const std::string& name) = 0;
  virtual bool renameAt(int folder, const std::string& from, const std::string& to) = 0;
  virtual bool removeAt(int folder, const std::string& name) = 0;

  virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
  // Reads from `offset` on, leaving the file's position where it was.
  virtual ssize_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) = 0;
  virtual ssize_t write(int fd, const void* bytes, std::size_t size) = 0;
  // Flushes a file, or a folder's entries, to the disk.
  virtual bool syncToDisk(int fd) = 0;
  virtual bool close(int fd) = 0;

  // Gives `toFd` the owner and group of `fromFd`'s file, where the process
  // may set them, then its access list, where the file system takes one,
  // then its permission bits: in that order, so that no one the original
  // shuts out is let in at any moment. The set-user-ID and set-group-ID
  // bits only where the owner and the group were both kept. False only when
  // the disk fails.
  virtual bool copyPermissions(int fromFd, int toFd) = 0;
  // Gives `toFd` the user attributes of `fromFd`'s file. What the file
  // system or the process's privileges do not allow is left out; false
  // only when the disk fails.
  virtual bool copyUserAttributes(int fromFd, int toFd) = 0;
  // Takes from a file the access list it took from its folder's default
  // one, which may let in users the original never let in; false only when
  // the disk fails.
  virtual bool removeAccessList(int fd) = 0;
};

// The operating system's own file system.
FileSystem& systemFileSystem();

// How the system writes a path: the characters that end a folder's name,
// and whether a path may begin with a drive ("C:"), which keeps its
// separator with it as the root does.
struct PathSyntax {
  std::string_view separators;
  bool hasDrives = false;
};
PathSyntax systemPathSyntax();

}  // namespace sorvadel
