#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <random>
#include <string>

#include "files/file_system.h"
#include "files/windows_text.h"

namespace sorvadel {
namespace {

// Paths travel through the tool as UTF-8; Windows takes them as UTF-16, so
// that a name outside ASCII opens the file the user named.
class WindowsFileSystem final : public FileSystem {
 public:
  int openForReading(const std::string& path) override {
    return ::_wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  }

  int openForWriting(const std::string& path) override {
    return ::_wopen(wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
  }

  int createUnique(std::string& pathTemplate) override {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random(std::random_device{}() ^ ::GetCurrentProcessId());
    const std::size_t suffix = pathTemplate.rfind("XXXXXX");
    if (suffix == std::string::npos) {
      errno = EINVAL;
      return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      for (std::size_t i = 0; i < 6; ++i) pathTemplate[suffix + i] = kLetters[random() % 62];
      const int fd =
          ::_wopen(wide(pathTemplate).c_str(),
                   _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
      if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
  }

  ssize_t read(int fd, void* buffer, std::size_t size) override {
    return ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
  }

  ssize_t write(int fd, const void* bytes, std::size_t size) override {
    return ::_write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
  }

  bool syncToDisk(int fd) override {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle);
  }

  bool close(int fd) override { return ::_close(fd) == 0; }

  // Windows keeps no owner or mode bits of this kind; only the read-only
  // attribute would matter, and a read-only file cannot be opened for
  // writing in the first place.
  bool copyOwnerAndMode(int, int) override { return true; }

  std::string resolveLinks(const std::string& path) override { return path; }

  bool rename(const std::string& from, const std::string& to) override {
    if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    errno = EIO;
    return false;
  }

  // Removing a temporary file is part of cleaning up after running out of
  // memory, so it converts the path into a buffer of its own.
  bool remove(const std::string& path) override {
    static wchar_t widePath[32768];
    if (::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, widePath,
                              sizeof widePath / sizeof widePath[0]) == 0) {
      return false;
    }
    return ::_wunlink(widePath) == 0;
  }

  // The rename was made with MOVEFILE_WRITE_THROUGH; there is no folder to
  // flush on its own.
  bool syncFolder(const std::string&) override { return true; }
};

}  // namespace

FileSystem& systemFileSystem() {
  static WindowsFileSystem fileSystem;
  return fileSystem;
}

}  // namespace sorvadel
