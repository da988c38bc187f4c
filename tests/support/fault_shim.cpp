// Loaded into the tool with LD_PRELOAD, it makes one system call fail, so
// that a test can watch the tool meet a fault of the disk. Set:
//   SORVADEL_FAULT_CALL   read, write, fsync, close, rename, open,
//                         flistxattr, fchown, fchmod, fsetxattr or
//                         pthread_create (open and rename stand for their
//                         variants relative to a folder too)
//   SORVADEL_FAULT_ERRNO  the error number to fail with
//   SORVADEL_FAULT_NTH    which matching call fails, counting from 1
//   SORVADEL_FAULT_AFTER  when set, every later matching call fails too
//   SORVADEL_FAULT_PATH   only calls on files whose path holds this text
//   SORVADEL_FAULT_SIGNAL instead of failing, raise this signal
//   SORVADEL_FAULT_LATE   when set, raise the signal once the real call has
//                         returned rather than before it is made
//   SORVADEL_FAULT_REPORT a file that records each fault injected, so that
//                         a test knows the shim was loaded and reached
// The shim defines open and open64 itself, each under its own name.
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> matchingCalls{0};
// A signal to raise when the call under way returns.
thread_local int lateSignal = 0;

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

bool pathMatches(const char* path) {
  const char* wanted = setting("SORVADEL_FAULT_PATH");
  return !wanted || (path && std::strstr(path, wanted));
}

bool descriptorMatches(int fd) {
  if (fd < 3) return false;  // the console is never a target
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length < 0) return false;
  path[length] = '\0';
  return pathMatches(path);
}

void report(const char* call, int error) {
  const char* reportPath = setting("SORVADEL_FAULT_REPORT");
  if (!reportPath) return;
  const int fd = ::open(reportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  char line[128];
  const int length = std::snprintf(line, sizeof line, "%s %d\n", call, error);
  if (length > 0) {
    const ssize_t written = ::write(fd, line, static_cast<std::size_t>(length));
    static_cast<void>(written);
  }
  ::close(fd);
}

// Whether this call is the one (or one of those) to fail; sets errno then.
bool injectFault(const char* call, bool matches) {
  const char* wanted = setting("SORVADEL_FAULT_CALL");
  if (!wanted || std::strcmp(wanted, call) != 0 || !matches) return false;
  const int count = ++matchingCalls;
  const char* nthSetting = setting("SORVADEL_FAULT_NTH");
  const int nth = nthSetting ? std::atoi(nthSetting) : 1;
  if (count != nth && !(setting("SORVADEL_FAULT_AFTER") && count > nth)) return false;
  if (const char* signalSetting = setting("SORVADEL_FAULT_SIGNAL")) {
    report(call, 0);
    if (setting("SORVADEL_FAULT_LATE")) {
      lateSignal = std::atoi(signalSetting);
    } else {
      ::raise(std::atoi(signalSetting));
    }
    return false;
  }
  const char* errnoSetting = setting("SORVADEL_FAULT_ERRNO");
  const int error = errnoSetting ? std::atoi(errnoSetting) : EIO;
  report(call, error);
  errno = error;
  return true;
}

template <typename Result>
Result afterCall(Result result) {
  if (const int signalNumber = lateSignal) {
    lateSignal = 0;
    const int error = errno;
    ::raise(signalNumber);
    errno = error;
  }
  return result;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t size) {
  static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  if (injectFault("read", descriptorMatches(fd))) return -1;
  return afterCall(real(fd, buffer, size));
}

ssize_t write(int fd, const void* bytes, size_t size) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (injectFault("write", descriptorMatches(fd))) return -1;
  return afterCall(real(fd, bytes, size));
}

int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  if (injectFault("fsync", descriptorMatches(fd))) return -1;
  return afterCall(real(fd));
}

int close(int fd) {
  static auto real = next<int (*)(int)>("close");
  if (injectFault("close", descriptorMatches(fd))) {
    // A failed close still releases the descriptor, as on Linux.
    const int error = errno;
    real(fd);
    errno = error;
    return -1;
  }
  return afterCall(real(fd));
}

int rename(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("rename");
  if (injectFault("rename", pathMatches(from) || pathMatches(to))) return -1;
  return afterCall(real(from, to));
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  if (injectFault("rename", pathMatches(from) || pathMatches(to))) return -1;
  return afterCall(real(fromFolder, from, toFolder, to));
}

ssize_t flistxattr(int fd, char* list, size_t size) {
  static auto real = next<ssize_t (*)(int, char*, size_t)>("flistxattr");
  if (injectFault("flistxattr", descriptorMatches(fd))) return -1;
  return afterCall(real(fd, list, size));
}

int fchown(int fd, uid_t owner, gid_t group) {
  static auto real = next<int (*)(int, uid_t, gid_t)>("fchown");
  if (injectFault("fchown", descriptorMatches(fd))) return -1;
  return afterCall(real(fd, owner, group));
}

int fchmod(int fd, mode_t mode) {
  static auto real = next<int (*)(int, mode_t)>("fchmod");
  if (injectFault("fchmod", descriptorMatches(fd))) return -1;
  return afterCall(real(fd, mode));
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  static auto real = next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
  if (injectFault("fsetxattr", descriptorMatches(fd))) return -1;
  return afterCall(real(fd, name, value, size, flags));
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
  static auto real =
      next<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  if (injectFault("pthread_create", true)) return errno;
  return afterCall(real(thread, attributes, start, argument));
}

namespace {

int openThrough(const char* name, const char* path, int flags, mode_t mode) {
  static auto real = next<int (*)(const char*, int, ...)>(name);
  if (injectFault("open", pathMatches(path))) return -1;
  return afterCall(real(path, flags, mode));
}

int openAtThrough(const char* name, int folder, const char* path, int flags, mode_t mode) {
  static auto real = next<int (*)(int, const char*, int, ...)>(name);
  if (injectFault("open", pathMatches(path))) return -1;
  return afterCall(real(folder, path, flags, mode));
}

mode_t modeArgument(int flags, va_list arguments) {
  return flags & (O_CREAT | O_TMPFILE) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

// A 32-bit program that reads large files calls open64 for open.
#define SORVADEL_OPEN(name)                             \
  int name(const char* path, int flags, ...) {          \
    va_list arguments;                                  \
    va_start(arguments, flags);                         \
    const mode_t mode = modeArgument(flags, arguments); \
    va_end(arguments);                                  \
    return openThrough(#name, path, flags, mode);       \
  }
#define SORVADEL_OPENAT(name)                               \
  int name(int folder, const char* path, int flags, ...) {  \
    va_list arguments;                                      \
    va_start(arguments, flags);                             \
    const mode_t mode = modeArgument(flags, arguments);     \
    va_end(arguments);                                      \
    return openAtThrough(#name, folder, path, flags, mode); \
  }

SORVADEL_OPEN(open)
SORVADEL_OPEN(open64)
SORVADEL_OPENAT(openat)
SORVADEL_OPENAT(openat64)

}  // extern "C"
