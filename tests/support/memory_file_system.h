#pragma once

#include <map>
#include <string>

#include "io/disk/file_system.h"

namespace sorvadel::testing {

// A disk in memory for tests: files are byte strings by path, folders are
// the paths' leading parts and need not be made. It holds no symbolic links
// and never fails on its own; FailingFileSystem makes it fail. A file keeps
// its identity through a rename, a file created takes a new one, and each
// write moves its modification time on.
class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  // The process's descriptors (standard output, say) that stand for one of
  // the files, by its path.
  std::map<int, std::string> streams;

  // Descriptors, of files and folders, opened and not yet closed.
  int openCount() const { return static_cast<int>(open_.size()); }

  // How many tries for a file's lock are refused, as if another program
  // held it, before one succeeds.
  int lockRefusals = 0;
  // Marks every folder append-only, as `chattr +a` would.
  bool foldersRefuseRemoval = false;

  int openForReadingAt(int folder, const std::string& name) override;
  bool fileState(int fd, FileState& state) override;
  bool entryState(int folder, const std::string& name, FileState& state) override;
  bool tryLockExclusive(int fd) override;
  bool trustsOwner(std::uint32_t) override { return true; }
  bool refusesRemoval(int folder) override;
  bool replacesOpenFiles() override { return true; }
  bool regularFileSize(int fd, std::uint64_t& size) override;
  bool identify(const std::string& path, FileIdentity& identity) override;
  bool identifyOpen(int fd, FileIdentity& identity) override;
  int openFolder(int folder, const std::string& path) override;
  EntryKind entryKind(int folder, const std::string& name) override;
  bool readLink(int folder, const std::string& name, std::string& target) override;
  std::size_t nameLimit(int folder) override;
  int openForWritingAt(int folder, const std::string& name) override;
  int createExclusiveAt(int folder, const std::string& name) override;
  bool renameAt(int folder, const std::string& from, const std::string& to) override;
  bool removeAt(int folder, const std::string& name) override;
  ssize_t read(int fd, void* buffer, std::size_t size) override;
  ssize_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) override;
  ssize_t write(int fd, const void* bytes, std::size_t size) override;
  bool syncToDisk(int fd) override;
  bool close(int fd) override;
  bool copyPermissions(int fromFd, int toFd) override;
  bool copyUserAttributes(int fromFd, int toFd) override;
  bool removeAccessList(int fd) override;

 private:
  struct OpenEntry {
    std::string path;
    bool isFolder = false;
    std::size_t position = 0;
  };

  // The path of `name` in the folder: the folder's path, a slash and the name.
  std::string pathIn(int folder, const std::string& name) const;
  int openPath(const std::string& path);
  int openDescriptor(OpenEntry entry);
  bool isOpenFile(int fd) const;
  FileState stateOf(const std::string& path);

  struct Metadata {
    std::uint64_t serial = 0;
    std::int64_t modified = 0;
  };
  // By path, made when a file is first asked about.
  std::map<std::string, Metadata> metadata_;
  std::uint64_t nextSerial_ = 1;
  std::int64_t clock_ = 1;

  std::map<int, OpenEntry> open_;
  int nextFd_ = 3;
};

}  // namespace sorvadel::testing
