/*
 * Passes file operations on to the real disk in `disk_`, but can make chosen calls fail or move
 * fewer bytes than asked. Nearly every operation first goes through `proceed`, which counts the
 * call and looks for a matching fault; on a fault the disk is left alone, except in `close`, and
 * the caller gets the failure value with `errno` set. Counts and the condition variable share one
 * mutex, so one thread can wait for another to reach a given call. Faults are to be set up before
 * the calls they should hit.
 */
#include "support/failing_file_system.h"

#include <algorithm>
#include <cerrno>

namespace sorvadel::testing {

// Adds a fault without replacing earlier ones, so one kind of call can fail at several points. It
// takes no lock, so it belongs before other threads start making calls.
void FailingFileSystem::failCall(Call call, int nth, int error, bool andAfter) {
  faults_.insert({call, Fault{nth, error, andAfter}});
}

int FailingFileSystem::callCount(Call call) const {
  const std::lock_guard lock(countsMutex_);
  const auto found = counts_.find(call);
  return found == counts_.end() ? 0 : found->second;
}

// Blocks with no time limit until the count is reached. A call is counted on entry, injected
// failures included, so on return the disk operation itself may still be under way.
void FailingFileSystem::awaitCalls(Call call, int count) const {
  std::unique_lock lock(countsMutex_);
  counted_.wait(lock, [&] {
    const auto found = counts_.find(call);
    return found != counts_.end() && found->second >= count;
  });
}

bool FailingFileSystem::proceed(Call call) {
  const std::lock_guard lock(countsMutex_);
  const int count = ++counts_[call];
  counted_.notify_all();
  // Counting starts at 1 for each kind of call. With nth 2, the first call passes, the second
  // fails and the third passes again; with andAfter set, the third and later ones fail too.
  const auto [first, last] = faults_.equal_range(call);
  for (auto fault = first; fault != last; ++fault) {
    const Fault& f = fault->second;
    if (count == f.nth || (f.andAfter && count > f.nth)) {
      injected_ = true;
      errno = f.error;
      return false;
    }
  }
  return true;
}

int FailingFileSystem::openForReadingAt(int folder, const std::string& name) {
  return proceed(Call::kOpenForReading) ? disk_.openForReadingAt(folder, name) : -1;
}

bool FailingFileSystem::fileState(int fd, FileState& state) {
  if (!proceed(Call::kFileState)) return false;
  const bool known = disk_.fileState(fd, state);
  return succeeded(Call::kFileState, known, known);
}

bool FailingFileSystem::entryState(int folder, const std::string& name, FileState& state) {
  return proceed(Call::kEntryState) && disk_.entryState(folder, name, state);
}

bool FailingFileSystem::tryLockExclusive(int fd) {
  return proceed(Call::kLock) && disk_.tryLockExclusive(fd);
}

bool FailingFileSystem::trustsOwner(std::uint32_t owner) {
  return disk_.trustsOwner(owner);
}

// An injected fault answers true, the refusal, since false would let the caller go ahead.
bool FailingFileSystem::refusesRemoval(int folder) {
  return !proceed(Call::kRefusesRemoval) || disk_.refusesRemoval(folder);
}

bool FailingFileSystem::regularFileSize(int fd, std::uint64_t& size) {
  return proceed(Call::kRegularFileSize) && disk_.regularFileSize(fd, size);
}

bool FailingFileSystem::identify(const std::string& path, FileIdentity& identity) {
  return proceed(Call::kIdentify) && disk_.identify(path, identity);
}

bool FailingFileSystem::identifyOpen(int fd, FileIdentity& identity) {
  return proceed(Call::kIdentifyOpen) && disk_.identifyOpen(fd, identity);
}

int FailingFileSystem::openFolder(int folder, const std::string& path) {
  return proceed(Call::kOpenFolder) ? disk_.openFolder(folder, path) : -1;
}

EntryKind FailingFileSystem::entryKind(int folder, const std::string& name) {
  return proceed(Call::kEntryKind) ? disk_.entryKind(folder, name) : EntryKind::kUnknown;
}

bool FailingFileSystem::readLink(int folder, const std::string& name, std::string& target) {
  return proceed(Call::kReadLink) && disk_.readLink(folder, name, target);
}

int FailingFileSystem::openForWritingAt(int folder, const std::string& name) {
  return proceed(Call::kOpenForWriting) ? disk_.openForWritingAt(folder, name) : -1;
}

int FailingFileSystem::createExclusiveAt(int folder, const std::string& name) {
  return proceed(Call::kCreateExclusive) ? disk_.createExclusiveAt(folder, name) : -1;
}

bool FailingFileSystem::renameAt(int folder, const std::string& from, const std::string& to) {
  return proceed(Call::kRename) && disk_.renameAt(folder, from, to);
}

bool FailingFileSystem::removeAt(int folder, const std::string& name) {
  return proceed(Call::kRemove) && disk_.removeAt(folder, name);
}

ssize_t FailingFileSystem::read(int fd, void* buffer, std::size_t size) {
  if (!proceed(Call::kRead)) return -1;
  // The cap forces short reads: with a limit of 3, a request for 10 bytes asks the disk for 3, so
  // the caller has to loop.
  const ssize_t count = disk_.read(fd, buffer, std::min(size, readLimit_));
  return succeeded(Call::kRead, count, count >= 0);
}

ssize_t FailingFileSystem::readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  if (!proceed(Call::kReadAt)) return -1;
  return disk_.readAt(fd, buffer, std::min(size, readLimit_), offset);
}

ssize_t FailingFileSystem::write(int fd, const void* bytes, std::size_t size) {
  return proceed(Call::kWrite) ? disk_.write(fd, bytes, std::min(size, writeLimit_)) : -1;
}

bool FailingFileSystem::syncToDisk(int fd) {
  return proceed(Call::kSyncToDisk) && disk_.syncToDisk(fd);
}

bool FailingFileSystem::close(int fd) {
  const bool succeeds = proceed(Call::kClose);
  // The descriptor is closed even when a failure is injected, so none leaks. That real close may
  // change `errno`, hence the saved copy.
  const int error = errno;
  const bool closed = disk_.close(fd);
  if (!succeeds) errno = error;
  return succeeds && closed;
}

bool FailingFileSystem::copyPermissions(int fromFd, int toFd) {
  return proceed(Call::kCopyPermissions) && disk_.copyPermissions(fromFd, toFd);
}

bool FailingFileSystem::removeAccessList(int fd) {
  return proceed(Call::kRemoveAccessList) && disk_.removeAccessList(fd);
}

bool FailingFileSystem::copyUserAttributes(int fromFd, int toFd) {
  return proceed(Call::kCopyUserAttributes) && disk_.copyUserAttributes(fromFd, toFd);
}

}  // namespace sorvadel::testing
