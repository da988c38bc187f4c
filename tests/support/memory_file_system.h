#pragma once

#include <map>
#include <string>

#include "io/file_system.h"

namespace sorvadel::testing {

// A disk in memory for tests: files are byte strings by path, folders are
// the paths' leading parts and need not be made. It holds no symbolic links
// and never fails on its own; FailingFileSystem makes it fail.
class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  // The process's descriptors (standard output, say) that stand for one of
  // the files, by its path.
  std::map<int, std::string> streams;

  // Descriptors, of files and folders, opened and not yet closed.
  int openCount() const { return static_cast<int>(open_.size()); }

  int openForReading(const std::string& path) override;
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
  ssize_t write(int fd, const void* bytes, std::size_t size) override;
  bool syncToDisk(int fd) override;
  bool close(int fd) override;
  bool copyOwnerAndMode(int fromFd, int toFd) override;
  bool copyExtendedAttributes(int fromFd, int toFd) override;

 private:
  struct OpenEntry {
    std::string path;
    bool isFolder = false;
    std::size_t position = 0;
  };

  // The path of `name` in the folder: the folder's path, a slash and the name.
  std::string pathIn(int folder, const std::string& name) const;
  int openDescriptor(OpenEntry entry);
  bool isOpenFile(int fd) const;

  std::map<int, OpenEntry> open_;
  int nextFd_ = 3;
};

}  // namespace sorvadel::testing
