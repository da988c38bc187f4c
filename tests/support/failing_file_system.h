#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "io/disk/file_system.h"
#include "support/memory_file_system.h"

namespace sorvadel::testing {

// Wraps any disk and makes chosen calls fail, as the system would report
// it; reads and writes can also be made to move fewer bytes at a time. Every
// call is counted, failed or not, from whichever thread it comes: a file
// being written is flushed from a thread of its own.
class FailingFileSystem final : public FileSystem {
 public:
  enum class Call {
    kOpenForReading,
    kRegularFileSize,
    kIdentify,
    kIdentifyOpen,
    kOpenFolder,
    kEntryKind,
    kReadLink,
    kOpenForWriting,
    kCreateExclusive,
    kRename,
    kRemove,
    kRead,
    kReadAt,
    kWrite,
    kSyncToDisk,
    kClose,
    kCopyPermissions,
    kCopyUserAttributes,
    kRemoveAccessList,
    kFileState,
    kEntryState,
    kLock,
    kRefusesRemoval,
  };

  explicit FailingFileSystem(FileSystem& disk) : disk_(disk) {}

  // The nth call (counting from 1) of the kind fails with `error`; with
  // `andAfter`, every later call of the kind fails too. A failed close still
  // releases the descriptor, as on Linux.
  void failCall(Call call, int nth, int error, bool andAfter = false);
  int callCount(Call call) const;
  // Waits until `count` calls of the kind have been made, from any thread.
  void awaitCalls(Call call, int count) const;
  // Whether any call has been failed.
  bool injected() const { return injected_; }
  // Reads deliver at most this many bytes at a time.
  void limitReadSize(std::size_t size) { readLimit_ = size; }
  // Writes accept at most this many bytes at a time.
  void limitWriteSize(std::size_t size) { writeLimit_ = size; }

  int openForReadingAt(int folder, const std::string& name) override;
  bool fileState(int fd, FileState& state) override;
  bool entryState(int folder, const std::string& name, FileState& state) override;
  bool tryLockExclusive(int fd) override;
  bool trustsOwner(std::uint32_t owner) override;
  // A failed call reports the folder marked.
  bool refusesRemoval(int folder) override;
  bool replacesOpenFiles() override { return disk_.replacesOpenFiles(); }
  bool regularFileSize(int fd, std::uint64_t& size) override;
  bool identify(const std::string& path, FileIdentity& identity) override;
  bool identifyOpen(int fd, FileIdentity& identity) override;
  int openFolder(int folder, const std::string& path) override;
  EntryKind entryKind(int folder, const std::string& name) override;
  bool readLink(int folder, const std::string& name, std::string& target) override;
  std::size_t nameLimit(int folder) override { return disk_.nameLimit(folder); }
  int openForWritingAt(int folder, const std::string& name) override;
  int createExclusiveAt(int folder, const std::string& name) override;
  bool renameAt(int folder, const std::string& from, const std::string& to) override;
  bool removeAt(int folder, const std::string& name) override;
  // Calls `act` once, just after the first call of the kind that succeeds,
  // for kFileState and kRead: a test may change a file
  // there, as another program would meanwhile.
  void afterFirst(Call call, std::function<void()> act) { after_[call] = std::move(act); }
  ssize_t read(int fd, void* buffer, std::size_t size) override;
  ssize_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) override;
  ssize_t write(int fd, const void* bytes, std::size_t size) override;
  bool syncToDisk(int fd) override;
  bool close(int fd) override;
  bool copyPermissions(int fromFd, int toFd) override;
  bool copyUserAttributes(int fromFd, int toFd) override;
  bool removeAccessList(int fd) override;

 private:
  struct Fault {
    int nth;
    int error;
    bool andAfter;
  };

  // Counts the call; false (with errno set) when it is to fail.
  bool proceed(Call call);
  // What the call returned, after the act set for its first success.
  template <typename Result>
  Result succeeded(Call call, Result result, bool success) {
    if (success) {
      if (const auto act = after_.find(call); act != after_.end()) {
        const std::function<void()> once = std::move(act->second);
        after_.erase(act);
        once();
      }
    }
    return result;
  }

  FileSystem& disk_;
  mutable std::mutex countsMutex_;
  mutable std::condition_variable counted_;
  std::map<Call, int> counts_;
  std::multimap<Call, Fault> faults_;
  std::map<Call, std::function<void()>> after_;
  bool injected_ = false;
  std::size_t readLimit_ = static_cast<std::size_t>(-1);
  std::size_t writeLimit_ = static_cast<std::size_t>(-1);
};

// A disk in memory behind the fault injector, as most unit tests want one.
struct TestDisk {
  MemoryFileSystem memory;
  FailingFileSystem fs{memory};
};

}  // namespace sorvadel::testing
