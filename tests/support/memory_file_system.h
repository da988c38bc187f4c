#pragma once

#include <map>
#include <string>

#include "files/file_system.h"

namespace sorvadel::testing {

// A disk in memory for tests: files are byte strings by path, and any call
// can be made to fail on its nth use. Symbolic links do not exist here.
class MemoryFileSystem final : public FileSystem {
 public:
  enum class Call {
    kOpenForReading,
    kOpenForWriting,
    kCreateUnique,
    kRead,
    kWrite,
    kSyncToDisk,
    kClose,
    kCopyOwnerAndMode,
    kResolveLinks,
    kRename,
    kRemove,
    kSyncFolder,
  };

  std::map<std::string, std::string> files;

  // The nth call (counting from 1) of the kind fails with `error`; with
  // `andAfter`, every later call of the kind fails too.
  void failCall(Call call, int nth, int error, bool andAfter = false);
  int callCount(Call call) const;
  // Reads deliver at most this many bytes at a time.
  void limitReadSize(std::size_t size) { readLimit_ = size; }
  // Writes accept at most this many bytes at a time.
  void limitWriteSize(std::size_t size) { writeLimit_ = size; }
  // Descriptors opened and not yet closed.
  int openCount() const { return static_cast<int>(open_.size()); }

  int openForReading(const std::string& path) override;
  int openForWriting(const std::string& path) override;
  int createUnique(std::string& pathTemplate) override;
  ssize_t read(int fd, void* buffer, std::size_t size) override;
  ssize_t write(int fd, const void* bytes, std::size_t size) override;
  bool syncToDisk(int fd) override;
  bool close(int fd) override;
  bool copyOwnerAndMode(int fromFd, int toFd) override;
  std::string resolveLinks(const std::string& path) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool remove(const std::string& path) override;
  bool syncFolder(const std::string& path) override;

 private:
  struct OpenFile {
    std::string path;
    std::size_t position = 0;
  };
  struct Fault {
    int nth;
    int error;
    bool andAfter;
  };

  // Counts the call; false (with errno set) when it is to fail.
  bool proceed(Call call);
  int openDescriptor(const std::string& path);

  std::map<Call, int> counts_;
  std::multimap<Call, Fault> faults_;
  std::map<int, OpenFile> open_;
  int nextFd_ = 3;
  int nextUnique_ = 0;
  std::size_t readLimit_ = static_cast<std::size_t>(-1);
  std::size_t writeLimit_ = static_cast<std::size_t>(-1);
};

}  // namespace sorvadel::testing
