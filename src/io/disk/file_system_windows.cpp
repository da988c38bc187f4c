#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "io/disk/file_system.h"
#include "io/disk/wide_text_windows.h"

namespace sorvadel {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The most that one read or write is asked for: the C library counts in an
// unsigned int, and a shorter count is handled like any short one.
constexpr std::size_t kLargestTransfer = 1u << 30;

HANDLE handleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// A handle that reads nothing, enough to ask what a file or folder is.
HANDLE openForQuery(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A path too long even for the system's long form cannot name a file; it
// comes back empty, and the call it is for fails.
std::wstring within(int folder, const std::string& name) {
  std::wstring path(kLongestPath, L'\0');
  path.resize(pathInFolder(folder, name, path.data(), path.size()));
  return path;
}

std::int64_t ticks(const FILETIME& time) {
  return static_cast<std::int64_t>(std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& information) {
  return {information.dwVolumeSerialNumber,
          std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

// Which file the handle is, what it holds and when it last changed; the
// times in 100-nanosecond steps, as the system keeps them.
bool describe(HANDLE handle, FileState& state) {
  BY_HANDLE_FILE_INFORMATION information;
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandle(handle, &information) ||
      !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    errno = EIO;
    return false;
  }
  state.identity = identityOf(information);
  state.isRegular = ::GetFileType(handle) == FILE_TYPE_DISK &&
                    !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  state.size = std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
  state.modified = ticks(information.ftLastWriteTime);
  state.changed = basic.ChangeTime.QuadPart;
  return true;
}

// Paths travel through the tool as UTF-8; Windows takes them as UTF-16, so
// that a name outside ASCII opens the file the user named. Windows keeps no
// symbolic links of the kind the rewrite follows: a link is replaced as the
// file it stands for would be.
class WindowsFileSystem final : public FileSystem {
 public:
  bool regularFileSize(int fd, std::uint64_t& size) override {
    struct _stat64 status;
    if (::GetFileType(handleOf(fd)) != FILE_TYPE_DISK || ::_fstat64(fd, &status) != 0 ||
        (status.st_mode & _S_IFMT) != _S_IFREG) {
      return false;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
  }

  // Shared for writing, so that the tool's own check that the file may be
  // written can open it; the lock below is what keeps other writers out.
  int openForReadingAt(int folder, const std::string& name) override {
    const std::wstring path = within(folder, name);
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
      return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) ::CloseHandle(handle);
    return fd;
  }

  bool fileState(int fd, FileState& state) override { return describe(handleOf(fd), state); }

  bool entryState(int folder, const std::string& name, FileState& state) override {
    const HANDLE handle = openForQuery(within(folder, name));
    if (handle == INVALID_HANDLE_VALUE) {
      errno = ENOENT;
      return false;
    }
    const bool known = describe(handle, state);
    ::CloseHandle(handle);
    return known;
  }

  // A byte-range lock over the whole file, which the system enforces: while
  // it is held, another run is refused it, and other programs' reads and
  // writes of the file fail.
  bool tryLockExclusive(int fd) override {
    OVERLAPPED whole{};
    if (::LockFileEx(handleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &whole)) {
      return true;
    }
    errno = ::GetLastError() == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : ENOLCK;
    return false;
  }

  // Links are the system's to follow, and files carry no owner the tool
  // reads.
  bool trustsOwner(std::uint32_t) override { return true; }
  // Windows marks no folder append-only or immutable.
  bool refusesRemoval(int) override { return false; }
  // A file open in this process cannot be renamed over.
  bool replacesOpenFiles() override { return false; }

  bool identify(const std::string& path, FileIdentity& identity) override {
    const HANDLE handle = openForQuery(wide(path));
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = ::GetFileInformationByHandle(handle, &information);
    ::CloseHandle(handle);
    if (!known) return false;
    identity = identityOf(information);
    return true;
  }

  bool identifyOpen(int fd, FileIdentity& identity) override {
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information)) return false;
    identity = identityOf(information);
    return true;
  }

  int openFolder(int folder, const std::string& path) override {
    const HANDLE handle = openForQuery(within(folder, path));
    if (handle == INVALID_HANDLE_VALUE) {
      errno = ENOENT;
      return -1;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ::CloseHandle(handle);
      errno = ENOTDIR;
      return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (fd < 0) ::CloseHandle(handle);
    return fd;
  }

  EntryKind entryKind(int folder, const std::string& name) override {
    const HANDLE handle = openForQuery(within(folder, name));
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryKind::kMissing
                                                                            : EntryKind::kUnknown;
    }
    BY_HANDLE_FILE_INFORMATION information;
    const bool plain = ::GetFileType(handle) == FILE_TYPE_DISK &&
                       ::GetFileInformationByHandle(handle, &information) &&
                       !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ::CloseHandle(handle);
    return plain ? EntryKind::kRegularFile : EntryKind::kOther;
  }

  bool readLink(int, const std::string&, std::string&) override {
    errno = EINVAL;
    return false;
  }

  // In UTF-16 units, which a name in UTF-8 never has more of than bytes.
  std::size_t nameLimit(int) override { return 255; }

  int openForWritingAt(int folder, const std::string& name) override {
    return ::_wopen(within(folder, name).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  }

  int createExclusiveAt(int folder, const std::string& name) override {
    return ::_wopen(within(folder, name).c_str(),
                    _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
  }

  bool renameAt(int folder, const std::string& from, const std::string& to) override {
    if (::MoveFileExW(within(folder, from).c_str(), within(folder, to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    errno = EIO;
    return false;
  }

  // Removing a temporary file is part of cleaning up after running out of
  // memory, so it builds the path in a buffer of its own.
  bool removeAt(int folder, const std::string& name) override {
    static wchar_t path[kLongestPath];
    return pathInFolder(folder, name, path, kLongestPath) > 0 && ::_wunlink(path) == 0;
  }

  ssize_t read(int fd, void* buffer, std::size_t size) override {
    return ::_read(fd, buffer, static_cast<unsigned>(std::min(size, kLargestTransfer)));
  }

  ssize_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(handleOf(fd), buffer, static_cast<DWORD>(std::min(size, kLargestTransfer)),
                    &got, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
      errno = EIO;
      return -1;
    }
    return static_cast<ssize_t>(got);
  }

  ssize_t write(int fd, const void* bytes, std::size_t size) override {
    return ::_write(fd, bytes, static_cast<unsigned>(std::min(size, kLargestTransfer)));
  }

  // The disk is read through its descriptors alone.
  // The rename is made with MOVEFILE_WRITE_THROUGH, so a folder needs no
  // flush of its own; one refuses it.
  bool syncToDisk(int fd) override {
    const HANDLE handle = handleOf(fd);
    return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle);
  }

  bool close(int fd) override { return ::_close(fd) == 0; }

  // Windows keeps no owner or mode bits of this kind; only the read-only
  // attribute would matter, and a read-only file cannot be opened for
  // writing in the first place.
  bool copyPermissions(int, int) override { return true; }
  bool copyUserAttributes(int, int) override { return true; }
  bool removeAccessList(int) override { return true; }
};

}  // namespace

FileSystem& systemFileSystem() {
  static WindowsFileSystem fileSystem;
  return fileSystem;
}

PathSyntax systemPathSyntax() {
  return {"/\\:", true};
}

}  // namespace sorvadel
