#include "support/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sorvadel::testing {

void MemoryFileSystem::failCall(Call call, int nth, int error, bool andAfter) {
  faults_.insert({call, Fault{nth, error, andAfter}});
}

int MemoryFileSystem::callCount(Call call) const {
  const auto found = counts_.find(call);
  return found == counts_.end() ? 0 : found->second;
}

bool MemoryFileSystem::proceed(Call call) {
  const int count = ++counts_[call];
  const auto [first, last] = faults_.equal_range(call);
  for (auto fault = first; fault != last; ++fault) {
    const Fault& f = fault->second;
    if (count == f.nth || (f.andAfter && count > f.nth)) {
      errno = f.error;
      return false;
    }
  }
  return true;
}

int MemoryFileSystem::openDescriptor(const std::string& path) {
  const int fd = nextFd_++;
  open_[fd] = OpenFile{path, 0};
  return fd;
}

int MemoryFileSystem::openForReading(const std::string& path) {
  if (!proceed(Call::kOpenForReading)) return -1;
  if (!files.count(path)) {
    errno = ENOENT;
    return -1;
  }
  return openDescriptor(path);
}

int MemoryFileSystem::openForWriting(const std::string& path) {
  if (!proceed(Call::kOpenForWriting)) return -1;
  files[path];
  return openDescriptor(path);
}

int MemoryFileSystem::createUnique(std::string& pathTemplate) {
  if (!proceed(Call::kCreateUnique)) return -1;
  const std::string suffix = "XXXXXX";
  if (pathTemplate.size() < suffix.size() ||
      pathTemplate.compare(pathTemplate.size() - suffix.size(), suffix.size(), suffix) != 0) {
    errno = EINVAL;
    return -1;
  }
  std::string unique;
  do {
    unique = std::to_string(100000 + nextUnique_++);
  } while (files.count(pathTemplate.substr(0, pathTemplate.size() - suffix.size()) + unique));
  pathTemplate.replace(pathTemplate.size() - suffix.size(), suffix.size(), unique);
  files[pathTemplate];
  return openDescriptor(pathTemplate);
}

ssize_t MemoryFileSystem::read(int fd, void* buffer, std::size_t size) {
  if (!proceed(Call::kRead)) return -1;
  OpenFile& file = open_.at(fd);
  const std::string& content = files.at(file.path);
  const std::size_t count =
      std::min({size, readLimit_, content.size() - std::min(file.position, content.size())});
  std::memcpy(buffer, content.data() + file.position, count);
  file.position += count;
  return static_cast<ssize_t>(count);
}

ssize_t MemoryFileSystem::write(int fd, const void* bytes, std::size_t size) {
  if (!proceed(Call::kWrite)) return -1;
  const std::size_t count = std::min(size, writeLimit_);
  files.at(open_.at(fd).path).append(static_cast<const char*>(bytes), count);
  return static_cast<ssize_t>(count);
}

bool MemoryFileSystem::syncToDisk(int fd) {
  return proceed(Call::kSyncToDisk) && open_.count(fd);
}

bool MemoryFileSystem::close(int fd) {
  // The descriptor is released even when the close reports an error.
  const bool closed = proceed(Call::kClose);
  open_.erase(fd);
  return closed;
}

bool MemoryFileSystem::copyOwnerAndMode(int fromFd, int toFd) {
  return proceed(Call::kCopyOwnerAndMode) && open_.count(fromFd) && open_.count(toFd);
}

std::string MemoryFileSystem::resolveLinks(const std::string& path) {
  if (!proceed(Call::kResolveLinks)) return std::string();
  return files.count(path) ? path : std::string();
}

bool MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  if (!proceed(Call::kRename)) return false;
  const auto found = files.find(from);
  if (found == files.end()) {
    errno = ENOENT;
    return false;
  }
  std::string content = std::move(found->second);
  files.erase(found);
  files[to] = std::move(content);
  return true;
}

bool MemoryFileSystem::remove(const std::string& path) {
  return proceed(Call::kRemove) && files.erase(path) == 1;
}

bool MemoryFileSystem::syncFolder(const std::string&) {
  return proceed(Call::kSyncFolder);
}

}  // namespace sorvadel::testing
