#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <vector>

#include "io/disk/file_system.h"

namespace sorvadel {
namespace {

static_assert(FileSystem::kWorkingFolder == AT_FDCWD);

template <typename Call>
auto retryOnInterrupt(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

constexpr const char* kAccessList = "system.posix_acl_access";

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileIdentity identityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

void describe(const struct stat& status, FileState& state) {
  state = {identityOf(status),
           S_ISREG(status.st_mode),
           static_cast<std::uint64_t>(status.st_size),
           nanoseconds(status.st_mtim),
           nanoseconds(status.st_ctim),
           static_cast<std::uint32_t>(status.st_uid)};
}

// What the file system or the process's privileges do not allow.
bool isRefusal(int error) {
  return error == ENOTSUP || error == EPERM || error == EACCES;
}

// Reads a list or a value whose size is only known by asking: `call` with
// a null buffer gives the size, which may grow before the second call.
template <typename Call>
bool readSized(std::vector<char>& bytes, Call call) {
  for (;;) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return false;
    bytes.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = call(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

class SystemFileSystem final : public FileSystem {
 public:
  bool regularFileSize(int fd, std::uint64_t& size) override {
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
  }

  bool identify(const std::string& path, FileIdentity& identity) override {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return false;
    identity = identityOf(status);
    return true;
  }

  bool identifyOpen(int fd, FileIdentity& identity) override {
    struct stat status;
    if (::fstat(fd, &status) != 0) return false;
    identity = identityOf(status);
    return true;
  }

  int openForReadingAt(int folder, const std::string& name) override {
    return retryOnInterrupt([&] {
      return ::openat(folder, name.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    });
  }

  bool fileState(int fd, FileState& state) override {
    struct stat status;
    if (::fstat(fd, &status) != 0) return false;
    describe(status, state);
    return true;
  }

  bool entryState(int folder, const std::string& name, FileState& state) override {
    struct stat status;
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    describe(status, state);
    return true;
  }

  bool tryLockExclusive(int fd) override {
    return retryOnInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0;
  }

  bool trustsOwner(std::uint32_t owner) override { return owner == 0 || owner == ::geteuid(); }

  bool refusesRemoval(int folder) override {
    int flags = 0;
    if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0) {
      return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
    }
    // A folder opened only as a place (one the user may not list) takes no
    // ioctl; the system reports the same marks with the rest of its status.
    struct statx status;
    if (::statx(folder, "", AT_EMPTY_PATH, 0, &status) != 0) return false;
    return (status.stx_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
  }

  bool replacesOpenFiles() override { return true; }

  int openFolder(int folder, const std::string& path) override {
    // The tool follows links itself; one put in a folder's place since it
    // was looked at is not followed.
    const int fd = retryOnInterrupt([&] {
      return ::openat(folder, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
#ifdef O_PATH
    // A folder the user may write and enter but not list still takes the
    // rewrite; only its flush to the disk is then left to the system.
    if (fd < 0 && errno == EACCES) {
      return retryOnInterrupt([&] {
        return ::openat(folder, path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      });
    }
#endif
    return fd;
  }

  EntryKind entryKind(int folder, const std::string& name) override {
    struct stat status;
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? EntryKind::kMissing : EntryKind::kUnknown;
    }
    if (S_ISREG(status.st_mode)) return EntryKind::kRegularFile;
    if (S_ISLNK(status.st_mode)) return EntryKind::kSymbolicLink;
    return EntryKind::kOther;
  }

  bool readLink(int folder, const std::string& name, std::string& target) override {
    // The system keeps no link longer than a path.
    char text[PATH_MAX];
    const ssize_t length = ::readlinkat(folder, name.c_str(), text, sizeof text);
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) == sizeof text) {
      errno = ENAMETOOLONG;
      return false;
    }
    target.assign(text, static_cast<std::size_t>(length));
    return true;
  }

  std::size_t nameLimit(int folder) override {
    const long limit = folder == kWorkingFolder ? ::pathconf(".", _PC_NAME_MAX)
                                                : ::fpathconf(folder, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
  }

  int openForWritingAt(int folder, const std::string& name) override {
    // Never blocks on a pipe; such a file is refused before it is replaced.
    return retryOnInterrupt([&] {
      return ::openat(folder, name.c_str(),
                      O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    });
  }

  int createExclusiveAt(int folder, const std::string& name) override {
    return retryOnInterrupt([&] {
      return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    });
  }

  bool renameAt(int folder, const std::string& from, const std::string& to) override {
    return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
  }

  bool removeAt(int folder, const std::string& name) override {
    return ::unlinkat(folder, name.c_str(), 0) == 0;
  }

  ssize_t read(int fd, void* buffer, std::size_t size) override {
    return retryOnInterrupt([&] { return ::read(fd, buffer, size); });
  }

  ssize_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) override {
    return retryOnInterrupt([&] { return ::pread(fd, buffer, size, static_cast<off_t>(offset)); });
  }

  ssize_t write(int fd, const void* bytes, std::size_t size) override {
    return retryOnInterrupt([&] { return ::write(fd, bytes, size); });
  }

  bool syncToDisk(int fd) override {
    return retryOnInterrupt([&] { return ::fsync(fd); }) == 0;
  }

  bool close(int fd) override {
    // A close interrupted by a signal has still released the descriptor on
    // Linux; retrying could close a descriptor opened since.
    return ::close(fd) == 0 || errno == EINTR;
  }

  bool copyPermissions(int fromFd, int toFd) override {
    struct stat original;
    if (::fstat(fromFd, &original) != 0) return false;
    // Refused ownership is not an error: the new file then belongs to
    // whoever runs the tool, and so may not carry the set-ID bits.
    const bool ownerKept = ::fchown(toFd, original.st_uid, original.st_gid) == 0;
    const bool groupKept =
        ownerKept || ::fchown(toFd, static_cast<uid_t>(-1), original.st_gid) == 0;
    static_cast<void>(groupKept);
    if (!copyAccessList(fromFd, toFd)) return false;
    mode_t mode = original.st_mode & 07777;
    if (!ownerKept) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    return ::fchmod(toFd, mode) == 0;
  }

  bool copyUserAttributes(int fromFd, int toFd) override {
    std::vector<char> names;
    if (!readSized(names, [&](char* list, std::size_t size) {
          return ::flistxattr(fromFd, list, size);
        })) {
      return isRefusal(errno);
    }
    for (std::size_t at = 0; at < names.size();) {
      const std::string name(names.data() + at);
      at += name.size() + 1;
      // The security and trusted namespaces belong to the system and its
      // administrator, and the access lists to copyPermissions.
      if (!name.starts_with("user.")) continue;
      if (!copyAttribute(fromFd, toFd, name.c_str())) return false;
    }
    return true;
  }

  bool removeAccessList(int fd) override {
    return ::fremovexattr(fd, kAccessList) == 0 || errno == ENODATA || isRefusal(errno);
  }

 private:
  bool copyAccessList(int fromFd, int toFd) {
    return copyAttribute(fromFd, toFd, kAccessList);
  }

  // False only when the disk fails: an attribute gone since it was listed,
  // or one this user may not read or set, is left out.
  static bool copyAttribute(int fromFd, int toFd, const char* name) {
    std::vector<char> value;
    if (!readSized(value, [&](char* bytes, std::size_t size) {
          return ::fgetxattr(fromFd, name, bytes, size);
        })) {
      return errno == ENODATA || isRefusal(errno);
    }
    return ::fsetxattr(toFd, name, value.data(), value.size(), 0) == 0 || isRefusal(errno);
  }
};

}  // namespace

FileSystem& systemFileSystem() {
  static SystemFileSystem fileSystem;
  return fileSystem;
}

PathSyntax systemPathSyntax() {
  return {"/", false};
}

}  // namespace sorvadel
