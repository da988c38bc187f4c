#include "io/rewrite_target.h"

#include <cerrno>

namespace sorvadel {
namespace {

// As many links in a row as the system itself follows.
constexpr int kMostLinks = 40;

#ifdef _WIN32
constexpr const char* kSeparators = "/\\:";
constexpr bool kHasDrives = true;
#else
constexpr const char* kSeparators = "/";
constexpr bool kHasDrives = false;
#endif

struct PathParts {
  std::string folder;  // empty when the path is a bare name
  std::string name;
};

PathParts split(const std::string& path) {
  const std::size_t slash = path.find_last_of(kSeparators);
  if (slash == std::string::npos) return {"", path};
  // The root, or a drive, keeps its separator: it is the folder itself.
  const bool keepSeparator =
      slash == 0 || (kHasDrives && (path[slash] == ':' || path[slash - 1] == ':'));
  return {path.substr(0, keepSeparator ? slash + 1 : slash), path.substr(slash + 1)};
}

// Closes a folder without losing the reason that the caller is about to
// report.
void closeKeepingError(FileSystem& fileSystem, int folder) {
  const int error = errno;
  fileSystem.close(folder);
  errno = error;
}

bool isUtf8Continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

int openTargetFolder(FileSystem& fileSystem, const std::string& path, std::string& name) {
  PathParts parts = split(path);
  int folder =
      fileSystem.openFolder(FileSystem::kWorkingFolder, parts.folder.empty() ? "." : parts.folder);
  name = std::move(parts.name);
  for (int links = 0; folder >= 0; ++links) {
    if (fileSystem.entryKind(folder, name) != EntryKind::kSymbolicLink) return folder;
    std::string target;
    if (links == kMostLinks) {
      errno = ELOOP;
      break;
    }
    // A link planted in a shared folder is not followed, as the system
    // itself refuses to.
    if (!fileSystem.mayFollowLink(folder, name)) {
      errno = EACCES;
      break;
    }
    if (!fileSystem.readLink(folder, name, target)) break;
    parts = split(target);
    name = std::move(parts.name);
    if (parts.folder.empty()) continue;
    const int next = fileSystem.openFolder(folder, parts.folder);
    closeKeepingError(fileSystem, folder);
    folder = next;
  }
  if (folder >= 0) closeKeepingError(fileSystem, folder);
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
