// Fails each allocation of a whole run in turn, once (the next one succeeds)
// and for good (every later one fails too), and checks that the request file
// is never harmed: in this process, where the global allocation functions are
// replaced (so it is a program of its own), and in the built tool, where a
// preloaded library fails the C library's allocations too. Here too, the
// allocations of the sort's helpers fail while the caller's succeed.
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
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/run_driver.h"
#include "base/parallel_loop.h"
#include "io/console/console.h"
#include "io/disk/file_system.h"
#include "names/chunked_vector.h"
#include "names/name_arena.h"
#include "names/name_sort.h"
#include "names/partitioned_names.h"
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

// Apart from those: while armed, allocations on any thread but the one that
// armed it fail, the first of them only or every one, from whichever thread
// they come.
enum class OffThread { kNone, kFirstFails, kAllFail };
std::atomic<OffThread> offThread = OffThread::kNone;
std::thread::id armingThread;
std::atomic<long> offThreadFailures = 0;

bool shouldFailOffThread() {
  const OffThread mode = offThread.load(std::memory_order_acquire);
  if (mode == OffThread::kNone || std::this_thread::get_id() == armingThread) return false;
  if (mode == OffThread::kAllFail) {
    offThreadFailures.fetch_add(1);
    return true;
  }
  long none = 0;
  return offThreadFailures.compare_exchange_strong(none, 1);
}

// The blocks allocated and not yet freed, on every thread.
std::atomic<long> liveBlocks = 0;

void* counted(void* p) {
  if (p != nullptr) liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* allocate(std::size_t size) {
  if (shouldFail() || shouldFailOffThread()) return nullptr;
  return counted(std::malloc(size ? size : 1));
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  if (shouldFail() || shouldFailOffThread()) return nullptr;
  const std::size_t align = static_cast<std::size_t>(alignment);
#ifdef _WIN32
  return counted(_aligned_malloc(size ? size : 1, align));
#else
  // aligned_alloc wants a multiple of the alignment.
  return counted(
      std::aligned_alloc(align, (std::max<std::size_t>(size, 1) + align - 1) / align * align));
#endif
}

void release(void* p) {
  if (p != nullptr) liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}

void freeAligned(void* p) {
  if (p != nullptr) liveBlocks.fetch_sub(1, std::memory_order_relaxed);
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
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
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

// More names than the sort copies in one go have their buckets sorted in
// groups by the helpers too, beside the caller, which places each group's
// names in order as soon as it is sorted. A helper that runs out of memory
// as it sorts a group ends the sort once the groups under way are done: the
// caller gets the exception, no piece is told after it, and nothing the
// sort took is left.
struct HelperFaultCase {
  const char* label;
  OffThread failing;
};

void PrintTo(const HelperFaultCase& c, std::ostream* os) {
  *os << c.label;
}

// The helpers' faults each test of them is run with.
const HelperFaultCase kHelperFaults[] = {
    {"first_allocation_off_the_callers_thread", OffThread::kFirstFails},
    {"every_allocation_off_the_callers_thread", OffThread::kAllFail}};

std::string helperFaultLabel(const ::testing::TestParamInfo<HelperFaultCase>& info) {
  return info.param.label;
}

class SortHelperFaultTest : public ::testing::TestWithParam<HelperFaultCase> {
 protected:
  // Names that begin with one of 26 letters and a stem of ten bytes of its
  // own, then digits: too varied for a key to hold them whole, so that the
  // names of each letter, a group of their own, tie for their first key.
  // Each group then looks further into its names, so many that it surveys
  // them for their keys' layout, which takes memory on whichever thread
  // sorts the group.
  static void storeNames(NameArena& arena, ChunkedVector<StoredName>& stored) {
    std::mt19937 random(8);
    std::string stems[26];
    for (std::string& stem : stems) {
      for (int n = 0; n < 10; ++n) stem += static_cast<char>(0x80 + random() % 0x80);
    }
    for (int i = 0; i < 300000; ++i) {
      const int letter = static_cast<int>(random() % 26);
      std::string name = static_cast<char>('a' + letter) + stems[letter];
      for (std::size_t n = 4 + random() % 3; n > 0; --n)
        name += static_cast<char>('0' + random() % 10);
      stored.push_back(arena.store(name));
    }
  }
};

// Holds the caller in its first piece until a helper's allocation has
// failed, so that the helpers are left the groups after the first.
class WaitingPieces final : public SortedPieces {
 public:
  void take(const NameRun&) override {
    if (taken++ > 0) return;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (offThreadFailures.load() == 0 && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  int taken = 0;
};

TEST_P(SortHelperFaultTest, EndsTheSortAndReachesTheCaller) {
  if (mostHelpersHere() == 0) GTEST_SKIP() << "no helper sorts beside the caller here";
  {
    // First a sort that fails nothing: what is made once for the process,
    // such as the thread that brings memory in, is then in place.
    NameArena arena;
    ChunkedVector<StoredName> stored;
    storeNames(arena, stored);
    EXPECT_EQ(sortedNames(stored).size(), 300000u);
  }
  const long liveBefore = liveBlocks.load();
  {
    NameArena arena;
    ChunkedVector<StoredName> stored;
    storeNames(arena, stored);
    WaitingPieces pieces;
    armingThread = std::this_thread::get_id();
    offThreadFailures = 0;
    offThread.store(GetParam().failing, std::memory_order_release);
    EXPECT_THROW(sortedNames(stored, &pieces), std::bad_alloc);
    offThread.store(OffThread::kNone, std::memory_order_release);
    EXPECT_GT(offThreadFailures.load(), 0) << "a helper's allocation failed";
    EXPECT_LE(pieces.taken, 1) << "no piece is told once a group has failed";
  }
  // A failed check keeps its message allocated: the count tells only where
  // none has failed.
  if (!HasFailure()) {
    EXPECT_EQ(liveBlocks.load(), liveBefore) << "blocks left allocated";
  }
}

INSTANTIATE_TEST_SUITE_P(Helpers, SortHelperFaultTest, ::testing::ValuesIn(kHelperFaults),
                         helperFaultLabel);

// A set filled in parts side by side (PartitionedNames): a helper that runs
// out of memory as it cuts a piece or inserts its names ends the filling.
// The caller gets the exception, told of fewer names than it handed out,
// and nothing the parts took is left.
class PartsFaultTest : public ::testing::TestWithParam<HelperFaultCase> {};

TEST_P(PartsFaultTest, EndsTheFillingAndReachesTheCaller) {
  if (helpersHere(4) == 0) GTEST_SKIP() << "no helper fills parts beside the caller here";
  struct Lines final : NameSplitter {
    bool split(std::string_view bytes, std::vector<std::string_view>& names, std::string&,
               bool) const override {
      names.clear();
      for (std::size_t end; !bytes.empty(); bytes.remove_prefix(end + 1)) {
        end = bytes.find('\n');
        names.push_back(bytes.substr(0, end));
      }
      return false;
    }
  };
  struct Told final : PartitionedNames::Watcher {
    void inserted(std::span<const std::uint8_t> added, std::size_t) override {
      names += added.size();
    }
    std::size_t names = 0;
  };
  std::string piece;
  for (int i = 0; i < 2000; ++i) piece += "Room " + std::to_string(i) + "\n";
  constexpr int kPieces = 200;
  const Lines splitter;
  Told told;
  const long liveBefore = liveBlocks.load();
  {
    armingThread = std::this_thread::get_id();
    offThreadFailures = 0;
    offThread.store(GetParam().failing, std::memory_order_release);
    {
      PartitionedNames parts(NameSet(), 8, 4, splitter, told);
      EXPECT_THROW(
          {
            for (int i = 0; i < kPieces; ++i) {
              std::vector<char>& memory = parts.nextPiece();
              if (memory.size() < piece.size()) memory.resize(piece.size());
              std::copy(piece.begin(), piece.end(), memory.begin());
              parts.handOut(piece.size());
            }
            parts.finish();
          },
          std::bad_alloc);
    }
    offThread.store(OffThread::kNone, std::memory_order_release);
  }
  EXPECT_GT(offThreadFailures.load(), 0) << "a helper's allocation failed";
  EXPECT_LT(told.names, std::size_t{2000} * kPieces);
  if (!HasFailure()) {
    EXPECT_EQ(liveBlocks.load(), liveBefore) << "blocks left allocated";
  }
}

INSTANTIATE_TEST_SUITE_P(Helpers, PartsFaultTest, ::testing::ValuesIn(kHelperFaults),
                         helperFaultLabel);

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
