#include "io/disk/path_resolution.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvadel {
namespace {

using Owner = std::optional<std::uint32_t>;

struct PathParts {
  std::string folder;  // empty when the path is a bare name
  std::string name;
};

PathParts split(const std::string& path) {
  const PathSyntax syntax = systemPathSyntax();
  const std::size_t slash = path.find_last_of(syntax.separators);
  if (slash == std::string::npos) return {"", path};
  // The root, or a drive, keeps its separator: it is the folder itself.
  const bool keepSeparator =
      slash == 0 || (syntax.hasDrives && (path[slash] == ':' || path[slash - 1] == ':'));
  return {path.substr(0, keepSeparator ? slash + 1 : slash), path.substr(slash + 1)};
}

// Closes a folder without losing the reason that the caller is about to
// report.
void closeKeepingError(FileSystem& fileSystem, int folder) {
  const int error = errno;
  fileSystem.close(folder);
  errno = error;
}

// A folder's descriptor, closed when this goes away (memory running out
// included) unless it is released to the caller.
class HeldFolder {
 public:
  HeldFolder(FileSystem& fileSystem, int fd) : fileSystem_(fileSystem), fd_(fd) {}
  ~HeldFolder() {
    if (fd_ >= 0) closeKeepingError(fileSystem_, fd_);
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  int fd() const { return fd_; }
  // Closes this folder for the next one, opened from it.
  void replace(int next) {
    if (fd_ >= 0) closeKeepingError(fileSystem_, fd_);
    fd_ = next;
  }
  int release() { return std::exchange(fd_, -1); }

 private:
  FileSystem& fileSystem_;
  int fd_;
};

// The text of the link `name` in the folder, unless it is one too many in
// a row, and in `owner` its maker when the disk does not trust them.
bool readLinkOf(FileSystem& fileSystem, int folder, const std::string& name, int& links,
                Owner& owner, std::string& target) {
  if (links == kMostLinksInARow) {
    errno = ELOOP;
    return false;
  }
  ++links;
  FileState link;
  if (!fileSystem.entryState(folder, name, link)) return false;
  owner = fileSystem.trustsOwner(link.owner) ? Owner() : Owner(link.owner);
  return fileSystem.readLink(folder, name, target);
}

// What is left to open on the way to a folder: a part of a path, or, once
// the parts of an untrusted link's target are all opened, the check that
// the folder reached is its maker's.
struct Step {
  std::string part;
  Owner owner;
};

// Adds the parts of `path` to those still to open, its first part last.
void pushParts(std::vector<Step>& pending, std::string_view path) {
  const std::size_t first = pending.size();
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    pending.push_back(
        {std::string(path.substr(start, slash == std::string_view::npos ? slash : slash - start)),
         {}});
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
}

bool isOwnedBy(FileSystem& fileSystem, int fd, std::uint32_t owner) {
  FileState state;
  if (!fileSystem.fileState(fd, state)) return false;
  if (state.owner == owner) return true;
  errno = EACCES;
  return false;
}

// The folder `path` names from `base`. Where the system has links of its
// own, it is opened one part at a time, so that every link on the way is
// followed by the rules above and none by the system's.
int openFolderPath(FileSystem& fileSystem, int base, const std::string& path, int& links) {
  if (systemPathSyntax().hasDrives) return fileSystem.openFolder(base, path);
  std::vector<Step> pending;
  pushParts(pending, path);
  HeldFolder folder(fileSystem, fileSystem.openFolder(base, path.starts_with('/') ? "/" : "."));
  while (folder.fd() >= 0 && !pending.empty()) {
    Step step = std::move(pending.back());
    pending.pop_back();
    if (step.owner) {
      if (!isOwnedBy(fileSystem, folder.fd(), *step.owner)) return -1;
      continue;
    }
    const std::string& part = step.part;
    if (part.empty() || part == ".") continue;
    bool fromRoot = false;
    if (part != ".." && fileSystem.entryKind(folder.fd(), part) == EntryKind::kSymbolicLink) {
      std::string target;
      Owner owner;
      if (!readLinkOf(fileSystem, folder.fd(), part, links, owner, target)) return -1;
      if (owner) pending.push_back({"", owner});
      pushParts(pending, target);
      if (!target.starts_with('/')) continue;
      fromRoot = true;
    }
    folder.replace(fileSystem.openFolder(folder.fd(), fromRoot ? std::string("/") : part));
  }
  return folder.release();
}

}  // namespace

int openTargetFolder(FileSystem& fileSystem, const std::string& path, std::string& name,
                     Owner& fileOwner) {
  PathParts parts = split(path);
  int links = 0;
  fileOwner.reset();
  HeldFolder folder(fileSystem, openFolderPath(fileSystem, FileSystem::kWorkingFolder,
                                               parts.folder.empty() ? "." : parts.folder, links));
  name = std::move(parts.name);
  while (folder.fd() >= 0) {
    if (fileSystem.entryKind(folder.fd(), name) != EntryKind::kSymbolicLink) {
      return folder.release();
    }
    std::string target;
    Owner owner;
    if (!readLinkOf(fileSystem, folder.fd(), name, links, owner, target)) return -1;
    // Links of two users not trusted in one chain lead to no file of both.
    if (owner && fileOwner && owner != fileOwner) {
      errno = EACCES;
      return -1;
    }
    if (owner) fileOwner = owner;
    parts = split(target);
    name = std::move(parts.name);
    if (parts.folder.empty()) continue;
    folder.replace(openFolderPath(fileSystem, folder.fd(), parts.folder, links));
  }
  return -1;
}

}  // namespace sorvadel
