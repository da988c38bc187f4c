#include "io/rewrite/rewrite_target.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace sorvadel {
namespace {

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

bool isUtf8Continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The text of the link `name` in the folder, when it is one to follow: not
// past the limit of links in a row, and not a link planted in a shared
// folder, which the system itself refuses to follow.
bool readFollowableLink(FileSystem& fileSystem, int folder, const std::string& name, int& links,
                        std::string& target) {
  if (links == kMostLinksInARow) {
    errno = ELOOP;
    return false;
  }
  ++links;
  if (!fileSystem.mayFollowLink(folder, name)) {
    errno = EACCES;
    return false;
  }
  return fileSystem.readLink(folder, name, target);
}

// Adds the parts of `path` to those still to open, its first part last.
void pushParts(std::vector<std::string>& pending, std::string_view path) {
  const std::size_t first = pending.size();
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    pending.emplace_back(
        path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
}

// The folder `path` names from `base`. Where the system has links of its
// own, it is opened one part at a time, so that every link on the way is
// followed by the rules above and none by the system's.
int openFolderPath(FileSystem& fileSystem, int base, const std::string& path, int& links) {
  if (systemPathSyntax().hasDrives) return fileSystem.openFolder(base, path);
  std::vector<std::string> pending;
  pushParts(pending, path);
  HeldFolder folder(fileSystem, fileSystem.openFolder(base, path.starts_with('/') ? "/" : "."));
  while (folder.fd() >= 0 && !pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    bool fromRoot = false;
    if (part != ".." && fileSystem.entryKind(folder.fd(), part) == EntryKind::kSymbolicLink) {
      std::string target;
      if (!readFollowableLink(fileSystem, folder.fd(), part, links, target)) return -1;
      pushParts(pending, target);
      if (!target.starts_with('/')) continue;
      fromRoot = true;
    }
    folder.replace(fileSystem.openFolder(folder.fd(), fromRoot ? std::string("/") : part));
  }
  return folder.release();
}

}  // namespace

int openTargetFolder(FileSystem& fileSystem, const std::string& path, std::string& name) {
  PathParts parts = split(path);
  int links = 0;
  HeldFolder folder(fileSystem, openFolderPath(fileSystem, FileSystem::kWorkingFolder,
                                               parts.folder.empty() ? "." : parts.folder, links));
  name = std::move(parts.name);
  while (folder.fd() >= 0) {
    if (fileSystem.entryKind(folder.fd(), name) != EntryKind::kSymbolicLink) {
      return folder.release();
    }
    std::string target;
    if (!readFollowableLink(fileSystem, folder.fd(), name, links, target)) return -1;
    parts = split(target);
    name = std::move(parts.name);
    if (parts.folder.empty()) continue;
    folder.replace(openFolderPath(fileSystem, folder.fd(), parts.folder, links));
  }
  return -1;
}

std::string temporaryNameFor(std::string_view name, std::string_view suffix, std::size_t limit) {
  const std::string_view infix = ".sorvadel-";
  const std::size_t fixed = 1 + infix.size() + suffix.size();
  std::size_t kept = name.size();
  if (fixed + kept > limit) {
    kept = limit > fixed ? limit - fixed : 0;
    while (kept > 0 && isUtf8Continuation(name[kept])) --kept;
  }
  std::string temporary = ".";
  temporary.append(name.substr(0, kept)).append(infix).append(suffix);
  return temporary;
}

}  // namespace sorvadel
