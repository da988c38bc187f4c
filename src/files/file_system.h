#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace sorvadel {

// The disk, as the readers and the writer use it. Each call reports failure
// the way the operating system does (-1 or false, with errno set), so that a
// test can stand in for the disk and fail any call it chooses.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // A descriptor for reading the file, or -1.
  virtual int openForReading(const std::string& path) = 0;
  // A descriptor for writing, creating the file if it is missing and never
  // truncating it, or -1.
  virtual int openForWriting(const std::string& path) = 0;
  // Creates a new file exclusively from a mkstemp template, which it
  // completes in place. A descriptor for writing, or -1.
  virtual int createUnique(std::string& pathTemplate) = 0;

  virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
  virtual ssize_t write(int fd, const void* bytes, std::size_t size) = 0;
  virtual bool syncToDisk(int fd) = 0;
  virtual bool close(int fd) = 0;

  // Gives `toFd` the owner, group and permission bits of `fromFd`'s file.
  // The owner and group are kept only where the process may set them.
  virtual bool copyOwnerAndMode(int fromFd, int toFd) = 0;
  // The path with every symbolic link resolved, or empty.
  virtual std::string resolveLinks(const std::string& path) = 0;
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  virtual bool remove(const std::string& path) = 0;
  virtual bool syncFolder(const std::string& path) = 0;
};

// The operating system's own file system.
FileSystem& systemFileSystem();

}  // namespace sorvadel
