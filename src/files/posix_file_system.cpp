#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "files/file_system.h"

namespace sorvadel {
namespace {

template <typename Call>
auto retryOnInterrupt(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

class SystemFileSystem final : public FileSystem {
 public:
  int openForReading(const std::string& path) override {
    return retryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  }

  int openForWriting(const std::string& path) override {
    return retryOnInterrupt(
        [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666); });
  }

  int createUnique(std::string& pathTemplate) override {
    return ::mkostemp(pathTemplate.data(), O_CLOEXEC);
  }

  ssize_t read(int fd, void* buffer, std::size_t size) override {
    return retryOnInterrupt([&] { return ::read(fd, buffer, size); });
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

  bool copyOwnerAndMode(int fromFd, int toFd) override {
    struct stat original;
    if (::fstat(fromFd, &original) != 0) return false;
    // Ownership first: changing it clears the set-user-ID and set-group-ID
    // bits, which the mode below puts back. Refused ownership is not an
    // error: the new file then belongs to whoever runs the tool.
    const bool ownerKept = ::fchown(toFd, original.st_uid, original.st_gid) == 0 ||
                           ::fchown(toFd, static_cast<uid_t>(-1), original.st_gid) == 0;
    static_cast<void>(ownerKept);
    return ::fchmod(toFd, original.st_mode & 07777) == 0;
  }

  std::string resolveLinks(const std::string& path) override {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
  }

  bool rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }

  bool remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

  bool syncFolder(const std::string& path) override {
    const int fd =
        retryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return false;
    const bool synced = retryOnInterrupt([&] { return ::fsync(fd); }) == 0;
    return close(fd) && synced;
  }
};

}  // namespace

FileSystem& systemFileSystem() {
  static SystemFileSystem fileSystem;
  return fileSystem;
}

}  // namespace sorvadel
