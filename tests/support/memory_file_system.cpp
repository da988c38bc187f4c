/*
 * Keeps a disk as maps: contents by path, metadata by path, and open descriptors that each record
 * a path and a read position. Calls that take a folder first turn it and the name into a path,
 * which is the key for the other maps. A descriptor refers to its path, not to the file itself, so
 * after a rename onto that path it reaches the new content. Failures are reported as the system
 * would, by a return value, mostly with errno set.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sorvadel::testing {

// With folder "a" open, "b" gives "a/b" and "." gives "a"; in the working folder "b" stays "b",
// with no leading slash. A folder descriptor that isn't open makes `at` throw.
std::string MemoryFileSystem::pathIn(int folder, const std::string& name) const {
  const std::string folderPath = folder == kWorkingFolder ? "" : open_.at(folder).path;
  if (name == ".") return folderPath;
  return folderPath.empty() ? name : folderPath + "/" + name;
}

// Numbers only go up and are not reused, so a closed descriptor stays unknown instead of reaching
// a file opened later.
int MemoryFileSystem::openDescriptor(OpenEntry entry) {
  const int fd = nextFd_++;
  open_[fd] = std::move(entry);
  return fd;
}

bool MemoryFileSystem::isOpenFile(int fd) const {
  const auto found = open_.find(fd);
  return found != open_.end() && !found->second.isFolder;
}

int MemoryFileSystem::openPath(const std::string& path) {
  if (!files.count(path)) {
    errno = ENOENT;
    return -1;
  }
  return openDescriptor({path});
}

int MemoryFileSystem::openForReadingAt(int folder, const std::string& name) {
  return openPath(pathIn(folder, name));
}

// Serial 0 means not yet numbered, so a file gets its serial the first time it is asked about and
// keeps it while its metadata stays. The path must be in `files`, or `at` throws.
FileState MemoryFileSystem::stateOf(const std::string& path) {
  Metadata& metadata = metadata_[path];
  if (metadata.serial == 0) metadata.serial = nextSerial_++;
  const std::uint64_t size = files.at(path).size();
  return {{1, metadata.serial}, true, size, metadata.modified, metadata.modified};
}

bool MemoryFileSystem::fileState(int fd, FileState& state) {
  if (!isOpenFile(fd)) {
    errno = EBADF;
    return false;
  }
  state = stateOf(open_.at(fd).path);
  return true;
}

bool MemoryFileSystem::entryState(int folder, const std::string& name, FileState& state) {
  const std::string path = pathIn(folder, name);
  if (!files.count(path)) {
    errno = ENOENT;
    return false;
  }
  state = stateOf(path);
  return true;
}

// No lock is recorded; only the countdown decides. With lockRefusals at 2, two calls fail with
// EWOULDBLOCK and the third succeeds. A bad descriptor uses up no refusal.
bool MemoryFileSystem::tryLockExclusive(int fd) {
  if (!isOpenFile(fd)) {
    errno = EBADF;
    return false;
  }
  if (lockRefusals == 0) return true;
  --lockRefusals;
  errno = EWOULDBLOCK;
  return false;
}

bool MemoryFileSystem::refusesRemoval(int) {
  return foldersRefuseRemoval;
}

bool MemoryFileSystem::regularFileSize(int fd, std::uint64_t& size) {
  if (!isOpenFile(fd)) {
    errno = EBADF;
    return false;
  }
  size = files.at(open_.at(fd).path).size();
  return true;
}

bool MemoryFileSystem::identify(const std::string& path, FileIdentity& identity) {
  if (!files.count(path)) {
    errno = ENOENT;
    return false;
  }
  identity = stateOf(path).identity;
  return true;
}

// A file opened here comes before a stream of the same number. A folder's descriptor matches
// neither unless `streams` lists it, and gives EBADF.
bool MemoryFileSystem::identifyOpen(int fd, FileIdentity& identity) {
  const auto entry = open_.find(fd);
  const auto stream = streams.find(fd);
  if (entry != open_.end() && !entry->second.isFolder)
    return identify(entry->second.path, identity);
  if (stream != streams.end()) return identify(stream->second, identity);
  errno = EBADF;
  return false;
}

// Succeeds without looking for any file under the path, since folders exist only as leading parts
// of paths.
int MemoryFileSystem::openFolder(int folder, const std::string& path) {
  return openDescriptor({pathIn(folder, path), true});
}

// A folder is reported missing too, as only file paths are keys.
EntryKind MemoryFileSystem::entryKind(int folder, const std::string& name) {
  return files.count(pathIn(folder, name)) ? EntryKind::kRegularFile : EntryKind::kMissing;
}

// EINVAL is what readlink gives for an entry that is not a symbolic link.
bool MemoryFileSystem::readLink(int, const std::string&, std::string&) {
  errno = EINVAL;
  return false;
}

std::size_t MemoryFileSystem::nameLimit(int) {
  return 255;
}

int MemoryFileSystem::openForWritingAt(int folder, const std::string& name) {
  const std::string path = pathIn(folder, name);
  if (!files.count(path)) {
    errno = ENOENT;
    return -1;
  }
  return openDescriptor({path});
}

int MemoryFileSystem::createExclusiveAt(int folder, const std::string& name) {
  const std::string path = pathIn(folder, name);
  if (files.count(path)) {
    errno = EEXIST;
    return -1;
  }
  files[path];
  // Drops metadata left under this path, so that the next stateOf gives the new file a fresh
  // serial.
  metadata_.erase(path);
  return openDescriptor({path});
}

bool MemoryFileSystem::renameAt(int folder, const std::string& from, const std::string& to) {
  const auto found = files.find(pathIn(folder, from));
  if (found == files.end()) {
    errno = ENOENT;
    return false;
  }
  // The content must be moved out before the erase, which destroys the entry `found` points to.
  std::string content = std::move(found->second);
  files.erase(found);
  const std::string target = pathIn(folder, to);
  files[target] = std::move(content);
  // The target takes over the source's serial and modification time, replacing those of a file
  // that was there.
  metadata_[target] = metadata_[pathIn(folder, from)];
  metadata_.erase(pathIn(folder, from));
  return true;
}

bool MemoryFileSystem::removeAt(int folder, const std::string& name) {
  metadata_.erase(pathIn(folder, name));
  if (files.erase(pathIn(folder, name)) == 1) return true;
  errno = ENOENT;
  return false;
}

ssize_t MemoryFileSystem::read(int fd, void* buffer, std::size_t size) {
  if (!isOpenFile(fd)) {
    errno = EBADF;
    return -1;
  }
  OpenEntry& file = open_.at(fd);
  const std::string& content = files.at(file.path);
  // The inner min keeps the subtraction from wrapping below zero. At position 6 of 10 bytes, a
  // request for 8 yields 4; at the end it yields 0.
  const std::size_t count =
      std::min(size, content.size() - std::min(file.position, content.size()));
  std::memcpy(buffer, content.data() + file.position, count);
  file.position += count;
  return static_cast<ssize_t>(count);
}

ssize_t MemoryFileSystem::readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  if (!isOpenFile(fd)) {
    errno = EBADF;
    return -1;
  }
  // The offset is clamped to the size before the subtraction: offset 12 in a 10-byte file gives
  // `from` 10 and a count of 0. The descriptor's own position is neither used nor moved.
  const std::string& content = files.at(open_.at(fd).path);
  const std::size_t from =
      static_cast<std::size_t>(std::min<std::uint64_t>(offset, content.size()));
  const std::size_t count = std::min(size, content.size() - from);
  std::memcpy(buffer, content.data() + from, count);
  return static_cast<ssize_t>(count);
}

ssize_t MemoryFileSystem::write(int fd, const void* bytes, std::size_t size) {
  if (!isOpenFile(fd)) {
    errno = EBADF;
    return -1;
  }
  const std::string& path = open_.at(fd).path;
  // Bytes go at the end whatever the read position, and opening for writing does not truncate.
  files.at(path).append(static_cast<const char*>(bytes), size);
  metadata_[path].modified = ++clock_;
  return static_cast<ssize_t>(size);
}

bool MemoryFileSystem::syncToDisk(int fd) {
  // Accepts folders as well as files, unlike the calls that go through isOpenFile.
  if (open_.count(fd)) return true;
  errno = EBADF;
  return false;
}

bool MemoryFileSystem::close(int fd) {
  if (open_.erase(fd) == 1) return true;
  errno = EBADF;
  return false;
}

// Nothing is copied, as no permissions are kept here; only the two descriptors are checked.
bool MemoryFileSystem::copyPermissions(int fromFd, int toFd) {
  return isOpenFile(fromFd) && isOpenFile(toFd);
}

bool MemoryFileSystem::copyUserAttributes(int fromFd, int toFd) {
  return isOpenFile(fromFd) && isOpenFile(toFd);
}

bool MemoryFileSystem::removeAccessList(int fd) {
  return isOpenFile(fd);
}

}  // namespace sorvadel::testing
