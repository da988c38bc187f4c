// Loaded into the tool with LD_PRELOAD, it makes the C library's allocation
// functions fail, so that a test can watch the tool run out of memory
// wherever it takes memory, in its own code or in the libraries'. Only the
// allocations of `main` count. Set:
//   SORVADEL_ALLOC_NTH    which allocation fails, counting from 1
//   SORVADEL_ALLOC_AFTER  when set, every later allocation fails too
//   SORVADEL_ALLOC_COUNT  a file that gets the number of allocations made,
//                         written when main returns
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

bool armed = false;
long allocations = 0;
long failFrom = 0;
bool failForGood = false;

bool shouldFail() {
  if (!armed) return false;
  ++allocations;
  if (failFrom <= 0 || (allocations != failFrom && !(failForGood && allocations > failFrom))) {
    return false;
  }
  errno = ENOMEM;
  return true;
}

using Main = int (*)(int, char**, char**);
Main realMain = nullptr;

void writeCount() {
  const char* path = std::getenv("SORVADEL_ALLOC_COUNT");
  if (!path || !*path) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%ld\n", allocations);
  if (length > 0) {
    const ssize_t written = ::write(fd, text, static_cast<size_t>(length));
    static_cast<void>(written);
  }
  ::close(fd);
}

int countedMain(int argc, char** argv, char** envp) {
  const char* nth = std::getenv("SORVADEL_ALLOC_NTH");
  failFrom = nth ? std::atol(nth) : 0;
  const char* after = std::getenv("SORVADEL_ALLOC_AFTER");
  failForGood = after && *after;
  armed = true;
  const int status = realMain(argc, argv, envp);
  armed = false;
  writeCount();
  return status;
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  return shouldFail() ? nullptr : __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  return shouldFail() ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
  return shouldFail() ? nullptr : __libc_realloc(pointer, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  return shouldFail() ? nullptr : __libc_memalign(alignment, size);
}

void* memalign(size_t alignment, size_t size) {
  return shouldFail() ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
  if (shouldFail()) return ENOMEM;
  void* pointer = __libc_memalign(alignment, size);
  if (!pointer) return ENOMEM;
  *result = pointer;
  return 0;
}

// Starts the count where the tool's own code starts.
int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtldFini)(), void* stackEnd) {
  using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
  const auto realStart = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "__libc_start_main"));
  realMain = main;
  return realStart(countedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

}  // extern "C"
