// Fails each allocation of a whole run in turn, once (the next one succeeds)
// and for good (every later one fails too), and checks that the request file
// is never harmed: in this process, where the global allocation functions are
// replaced (so it is a program of its own), and in the built tool, where a
// preloaded library fails the C library's allocations too.
#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#include <malloc.h>
#else
#include <unistd.h>
#define O_BINARY 0
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "io/console/console.h"
#include "io/disk/file_system.h"
#include "support/expected_texts.h"
#include "support/room_files.h"
#include "support/temporary_folder.h"
#include "support/tool_process.h"

namespace {

// Counted only while armed, so that the test's own allocations never fail.
bool armed = false;
long allocations = 0;
long failFrom = -1;  // the allocation number that fails first
bool failForGood = false;

bool shouldFail() {
  if (!armed) return false;
  ++allocations;
  return failFrom > 0 && (allocations == failFrom || (failForGood && allocations > failFrom));
}

void* allocate(std::size_t size) {
  if (shouldFail()) return nullptr;
  return std::malloc(size ? size : 1);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  if (shouldFail()) return nullptr;
  const std::size_t align = static_cast<std::size_t>(alignment);
#ifdef _WIN32
  return _aligned_malloc(size ? size : 1, align);
#else
  // aligned_alloc wants a multiple of the alignment.
  return std::aligned_alloc(align, (std::max<std::size_t>(size, 1) + align - 1) / align * align);
#endif
}

void freeAligned(void* p) {
#ifdef _WIN32
  _aligned_free(p);
#else
  std::free(p);
#endif
}

}  // namespace

// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* p = allocateAligned(size, alignment)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept {
  freeAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  freeAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  freeAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  freeAligned(p);
}

namespace sorvadel::testing {
namespace {

struct Outcome {
  int status;
  std::string transcript;
};

class AllocationSweepTest : public ::testing::Test {
 public:
 protected:
  void SetUp() override {
    std::string rooms = lengthField(260);
    std::string netids, requests;
    for (int i = 0; i < 40; ++i) {
      const std::string name = "Room " + std::to_string(i);
      rooms += roomRecord(260, i % 4 ? 0x81 : 0x01, name, '\x11');  // every fourth is gone
      netids += "#netid \"" + name + "\" id" + std::to_string(i) + "\r\n";
      requests += name + "\r\n" + (i % 3 ? "" : "ROOM " + std::to_string(i) + "\r\n");
    }
    folder.write("room.dat", rooms);
    folder.write("netid.cit", netids);
    folder.write("req.abc", requests + "A request longer than any block of the reader " +
                                std::string(300000, 'x') + "\r\n");
    original = folder.read("req.abc");
  }

#ifndef _WIN32
  // The descriptors the process has open; none may be left by a run. Windows
  // has no such list, but shows a leaked one when it refuses to replace the
  // file it holds open.
  static std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
      ++count;
    }
    return count;
  }
#endif

  Outcome run() {
    const std::string transcriptPath = scratch.pathOf("transcript");
    const int fd = ::open(transcriptPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
    EXPECT_GE(fd, 0);
    const std::string room = folder.pathOf("room.dat"), netid = folder.pathOf("netid.cit"),
                      req = folder.pathOf("req.abc");
    const char* argv[] = {"sorvadel", room.c_str(), netid.c_str(), req.c_str()};
    int status;
#ifndef _WIN32
    const std::size_t descriptorsBefore = openDescriptors();
#endif
    {
      StandardConsole console(fd, fd);
      allocations = 0;
      armed = true;
      status = runCatchingOutOfMemory(4, argv, systemFileSystem(), console);
      armed = false;
    }
#ifndef _WIN32
    EXPECT_EQ(openDescriptors(), descriptorsBefore) << "the run closed every file it opened";
#endif
    ::close(fd);
    Outcome outcome{status, readFile(transcriptPath)};
    ::unlink(transcriptPath.c_str());
    return outcome;
  }

  std::string original;
  TemporaryFolder folder;
  // What the sweep keeps apart from the run's own folder.
  TemporaryFolder scratch;
};

TEST_F(AllocationSweepTest, EveryFailedAllocationLeavesTheRequestFileWhole) {
  failFrom = -1;
  const Outcome clean = run();
  ASSERT_EQ(clean.status, 0) << clean.transcript;
  const long total = allocations;
  const std::string pruned = folder.read("req.abc");
  ASSERT_GT(total, 10);

  // Memory for the new file that runs out is told where the writing is.
  const std::string outOfMemoryWriting =
      consoleText(expected::writing(folder.pathOf("req.abc")) + expected::kOutOfMemory);
  int outOfMemory = 0, bufferRefused = 0, unharmed = 0, outOfMemoryWhileWriting = 0;
  for (const bool forGood : {false, true}) {
    for (long nth = 1; nth <= total; ++nth) {
      folder.write("req.abc", original);
      failFrom = nth;
      failForGood = forGood;
      const Outcome outcome = run();
      failFrom = -1;
      const std::string after = folder.read("req.abc");
      const std::string label =
          (forGood ? "from allocation " : "allocation ") + std::to_string(nth);
      ASSERT_EQ(folder.entries(), (std::vector<std::string>{"netid.cit", "req.abc", "room.dat"}))
          << label << ": no temporary file is left";
      if (outcome.status == 0) {
        // An allocation the run can do without: the file is then the new one.
        ASSERT_TRUE(after == pruned) << label;
        ASSERT_FALSE(forGood) << label;
        ++unharmed;
        continue;
      }
      ASSERT_EQ(outcome.status, 1) << label;
      ASSERT_TRUE(after == original) << label << ": " << after.size() << " bytes";
      const bool oom = outcome.transcript.ends_with(consoleText(expected::kOutOfMemory));
      const bool buffer =
          outcome.transcript.ends_with(consoleText(expected::error(expected::kNoBuffer)));
      ASSERT_TRUE(oom || buffer) << label << ": " << outcome.transcript.substr(0, 2000);
      ++(oom ? outOfMemory : bufferRefused);
      if (outcome.transcript.ends_with(outOfMemoryWriting)) ++outOfMemoryWhileWriting;
      if (buffer) {
        ASSERT_FALSE(forGood) << label
                              << ": with every later allocation failing, the report itself "
                                 "cannot be had and memory runs out";
      }
    }
  }
  RecordProperty("allocations", static_cast<int>(total));
  std::printf("allocations in a run: %ld; out of memory: %d, buffer refused: %d, unharmed: %d\n",
              total, outOfMemory, bufferRefused, unharmed);
  EXPECT_EQ(bufferRefused, 1) << "the room file's scratch area";
  EXPECT_EQ(unharmed, 0) << "every allocation of a run is one it needs";
  EXPECT_GT(outOfMemoryWhileWriting, 0)
      << "the new file is begun before the sort, but a failure to begin it is told after";
}

#if !defined(_WIN32) && !defined(SORVADEL_SANITIZED)
// The built tool, with the C library's malloc, calloc, realloc and aligned
// allocations failing one after another.
class ToolAllocationSweepTest : public AllocationSweepTest {
 protected:
  ToolResult runUnderShim(long nth, bool forGood) {
    ToolRun run;
    run.arguments = {folder.pathOf("room.dat"), folder.pathOf("netid.cit"),
                     folder.pathOf("req.abc")};
    run.extraEnvironment = {"LD_PRELOAD=" SORVADEL_ALLOCATION_SHIM,
                            "SORVADEL_ALLOC_NTH=" + std::to_string(nth),
                            "SORVADEL_ALLOC_AFTER=" + std::string(forGood ? "1" : ""),
                            "SORVADEL_ALLOC_COUNT=" + scratch.pathOf("count")};
    return runTool(run);
  }
};

TEST_F(ToolAllocationSweepTest, EveryFailedAllocationLeavesTheRequestFileWhole) {
  const ToolResult clean = runUnderShim(0, false);
  ASSERT_EQ(clean.exitStatus, 0) << clean.err;
  const long total = std::stol(scratch.read("count"));
  const std::string pruned = folder.read("req.abc");
  ASSERT_GT(total, 10) << "the shim counted the tool's allocations";

  // Memory for the new file that runs out is told where the writing is.
  const std::string writing = consoleText(expected::writing(folder.pathOf("req.abc")));
  int outOfMemory = 0, bufferRefused = 0, unharmed = 0, outOfMemoryWhileWriting = 0;
  for (const bool forGood : {false, true}) {
    for (long nth = 1; nth <= total; ++nth) {
      folder.write("req.abc", original);
      const ToolResult outcome = runUnderShim(nth, forGood);
      const std::string label =
          (forGood ? "from allocation " : "allocation ") + std::to_string(nth);
      const std::string after = folder.read("req.abc");
      ASSERT_EQ(outcome.termSignal, 0) << label;
      ASSERT_EQ(folder.entries(), (std::vector<std::string>{"netid.cit", "req.abc", "room.dat"}))
          << label << ": no temporary file is left";
      if (outcome.exitStatus == 0) {
        ASSERT_TRUE(after == pruned) << label;
        ++unharmed;
        continue;
      }
      ASSERT_EQ(outcome.exitStatus, 1) << label;
      ASSERT_TRUE(after == original) << label << ": " << after.size() << " bytes";
      const bool oom = outcome.err == expected::kOutOfMemory;
      const bool buffer = outcome.err == expected::error(expected::kNoBuffer);
      ASSERT_TRUE(oom || buffer) << label << ": " << outcome.err;
      ++(oom ? outOfMemory : bufferRefused);
      if (oom && outcome.out.ends_with(writing)) ++outOfMemoryWhileWriting;
    }
  }
  std::printf(
      "C library allocations in a run: %ld; out of memory: %d, buffer refused: %d, "
      "unharmed: %d\n",
      total, outOfMemory, bufferRefused, unharmed);
  EXPECT_EQ(bufferRefused, 1) << "the room file's scratch area, failing once";
  EXPECT_GT(outOfMemoryWhileWriting, 0)
      << "the new file is begun before the sort, but a failure to begin it is told after";
}
#endif

}  // namespace
}  // namespace sorvadel::testing
