#include "io/rewrite/request_file_handle.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "support/failing_file_system.h"
#include "support/memory_file_system.h"
#include "support/temporary_folder.h"

namespace sorvadel {
namespace {

using testing::FailingFileSystem;
using testing::MemoryFileSystem;
using testing::TemporaryFolder;
using Call = FailingFileSystem::Call;
using Open = RequestFileHandle::Open;

// Reads until the end or an error, which look the same here: an error shows as content that is too
// short.
std::string readAll(FileSystem& fs, int fd) {
  std::string bytes;
  char block[256];
  for (ssize_t got; (got = fs.read(fd, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<std::size_t>(got));
  }
  return bytes;
}

TEST(RequestFileHandleTest, ReadsTheFileAndKnowsWhereItLies) {
  MemoryFileSystem fs;
  fs.files["data/req.abc"] = "Lobby\r\n";
  RequestFileHandle handle(fs, "data/req.abc");
  ASSERT_EQ(handle.open(), Open::kOpened);
  EXPECT_EQ(handle.name(), "req.abc");
  // Five letters and the two bytes of the line end.
  EXPECT_EQ(handle.state().size, 7u);
  EXPECT_EQ(readAll(fs, handle.fd()), "Lobby\r\n");
  EXPECT_TRUE(handle.isUnchanged());
  handle.closeFile();
  EXPECT_EQ(fs.openCount(), 1) << "the folder stays open";
}

// Each change is made after open() has noted the state, and isUnchanged() must then say no. The
// replacement has the same seven bytes as the original, so comparing contents or sizes would not
// tell them apart.
TEST(RequestFileHandleTest, EveryChangeUnderTheNameIsSeen) {
  struct Change {
    const char* label;
    void (*make)(MemoryFileSystem&);
  };
  for (const Change& change : {
           Change{"appended",
                  [](MemoryFileSystem& fs) {
                    const int folder = fs.openFolder(FileSystem::kWorkingFolder, ".");
                    const int fd = fs.openForWritingAt(folder, "req.abc");
                    fs.write(fd, "x", 1);
                    fs.close(fd);
                    fs.close(folder);
                  }},
           Change{"replaced",
                  [](MemoryFileSystem& fs) {
                    const int fd = fs.createExclusiveAt(FileSystem::kWorkingFolder, "other");
                    fs.write(fd, "Lobby\r\n", 7);
                    fs.close(fd);
                    fs.renameAt(FileSystem::kWorkingFolder, "other", "req.abc");
                  }},
           Change{"removed", [](MemoryFileSystem& fs) { fs.files.erase("req.abc"); }},
       }) {
    MemoryFileSystem fs;
    fs.files["req.abc"] = "Lobby\r\n";
    RequestFileHandle handle(fs, "req.abc");
    ASSERT_EQ(handle.open(), Open::kOpened);
    change.make(fs);
    EXPECT_FALSE(handle.isUnchanged()) << change.label;
  }
}

TEST(RequestFileHandleTest, RefusalsCloseWhatWasOpened) {
  struct RefusalCase {
    const char* label;
    Call call;
    int nth;
    int error;
    bool andAfter;
    Open outcome;
  };
  for (const RefusalCase& c : {
           RefusalCase{"missing_folder", Call::kOpenFolder, 1, ENOENT, false, Open::kCannotOpen},
           RefusalCase{"not_opened", Call::kOpenForReading, 1, EACCES, false, Open::kCannotOpen},
           RefusalCase{"state_unknown", Call::kFileState, 1, EIO, false, Open::kCannotOpen},
           RefusalCase{"entry_unreadable", Call::kEntryState, 1, EIO, false, Open::kCannotOpen},
           // The entry vanishing, once it was opened, each time is another run's
           // rename each time.
           RefusalCase{"always_replaced", Call::kEntryState, 2, ENOENT, true, Open::kChanged},
           RefusalCase{"path_opens_another_file", Call::kIdentify, 1, ENOENT, false,
                       Open::kCannotOpen},
           RefusalCase{"locked_for_ever", Call::kLock, 1, EWOULDBLOCK, true, Open::kLocked},
       }) {
    MemoryFileSystem disk;
    disk.files["req.abc"] = "Lobby\r\n";
    FailingFileSystem fs(disk);
    fs.failCall(c.call, c.nth, c.error, c.andAfter);
    RequestFileHandle handle(fs, "req.abc", std::chrono::milliseconds(20));
    EXPECT_EQ(handle.open(), c.outcome) << c.label;
    EXPECT_EQ(disk.openCount(), 0) << c.label;
    EXPECT_EQ(handle.fd(), -1) << c.label;
  }
}

TEST(RequestFileHandleTest, FileSystemWithoutLocksStillOpens) {
  MemoryFileSystem disk;
  disk.files["req.abc"] = "Lobby\r\n";
  FailingFileSystem fs(disk);
  // The result of locking is ignored by open(), so ENOLCK neither refuses the file nor costs
  // another attempt.
  fs.failCall(Call::kLock, 1, ENOLCK);
  RequestFileHandle handle(fs, "req.abc");
  EXPECT_EQ(handle.open(), Open::kOpened);
  EXPECT_EQ(fs.callCount(Call::kLock), 1);
}

#ifndef _WIN32

class RequestFileHandleOnDiskTest : public ::testing::Test {
 protected:
  RequestFileHandleOnDiskTest() { folder.write("req.abc", "old"); }

  std::string path(const std::string& name) const { return folder.pathOf(name); }

  TemporaryFolder folder;
};

// Another run holds the lock and replaces the file; the waiting run then
// reads the new file, not the one it first opened.
TEST_F(RequestFileHandleOnDiskTest, WaitsForTheLockAndReadsTheFileThatReplacedIt) {
  const int holder = ::open(path("req.abc").c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  // Such a lock belongs to the open file, not to the process, so a second open in this same
  // process has to wait for it.
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  RequestFileHandle handle(systemFileSystem(), path("req.abc"));
  Open outcome = Open::kCannotOpen;
  std::thread waiting([&] { outcome = handle.open(); });
  // Gives the thread time to open the old file and wait for the lock. Should it be slower and open
  // only after the rename, it finds the new file at once and the checks below still hold.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  folder.write("new.abc", "new");
  ASSERT_EQ(::rename(path("new.abc").c_str(), path("req.abc").c_str()), 0);
  // Closing the only descriptor releases the lock. The waiting run then finds another identity
  // under the name and starts over with the new file.
  ASSERT_EQ(::close(holder), 0);
  waiting.join();
  ASSERT_EQ(outcome, Open::kOpened);
  EXPECT_EQ(readAll(systemFileSystem(), handle.fd()), "new");
  EXPECT_TRUE(handle.isUnchanged());
}

TEST_F(RequestFileHandleOnDiskTest, SeesAnotherProgramsWrite) {
  RequestFileHandle handle(systemFileSystem(), path("req.abc"));
  ASSERT_EQ(handle.open(), Open::kOpened);
  EXPECT_TRUE(handle.isUnchanged());
  // Appending keeps the file's identity and takes its size from 3 to 4 bytes, so the change shows
  // even if the clock has not moved on.
  const int writer = ::open(path("req.abc").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "!", 1), 1);
  ASSERT_EQ(::close(writer), 0);
  EXPECT_FALSE(handle.isUnchanged());
}

// The text of a /proc link to a deleted file names no file at all, or a
// file that is not the one open: neither is read, let alone replaced.
TEST_F(RequestFileHandleOnDiskTest, ProcLinkToADeletedFileIsRefused) {
  const int fd = ::open(path("req.abc").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
  {
    RequestFileHandle live(systemFileSystem(), procPath);
    ASSERT_EQ(live.open(), Open::kOpened);
    // The name is the one in the real folder, not the descriptor's number in /proc.
    EXPECT_EQ(live.name(), "req.abc");
  }
  // From now on the link's text ends in " (deleted)", while opening the link still reaches the old
  // file.
  ASSERT_EQ(::unlink(path("req.abc").c_str()), 0);
  {
    RequestFileHandle deleted(systemFileSystem(), procPath);
    EXPECT_EQ(deleted.open(), Open::kCannotOpen);
  }
  // Now the link's text does name an existing file. Only comparing it with the file that the path
  // itself opens tells the two apart.
  folder.write("req.abc (deleted)", "planted");
  {
    RequestFileHandle planted(systemFileSystem(), procPath);
    EXPECT_EQ(planted.open(), Open::kCannotOpen);
  }
  ::close(fd);
}

// Whatever the folder's mode: another user's link leads only to a file of
// theirs; root's and the user's own lead anywhere.
TEST_F(RequestFileHandleOnDiskTest, AnotherUsersLinkLeadsOnlyToTheirOwnFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links away";
  constexpr uid_t kOther = 65534;
  ASSERT_EQ(::mkdir(path("drop").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("../req.abc", path("drop/mine.lnk").c_str()), 0);
  ASSERT_EQ(::symlink("../req.abc", path("drop/theirs.lnk").c_str()), 0);
  ASSERT_EQ(::lchown(path("drop/theirs.lnk").c_str(), kOther, kOther), 0);
  // Each handle in turn, since each holds the file's lock.
  const auto outcome = [this](const std::string& link) {
    return RequestFileHandle(systemFileSystem(), path(link)).open();
  };
  for (const mode_t mode : {01777, 0777, 01770}) {
    ASSERT_EQ(::chmod(path("drop").c_str(), mode), 0);
    EXPECT_EQ(outcome("drop/mine.lnk"), Open::kOpened) << std::oct << mode;
    EXPECT_EQ(outcome("drop/theirs.lnk"), Open::kCannotOpen) << std::oct << mode;
  }
  // Once the file is theirs, their link leads to it.
  ASSERT_EQ(::chown(path("req.abc").c_str(), kOther, kOther), 0);
  EXPECT_EQ(outcome("drop/theirs.lnk"), Open::kOpened);
}

#endif  // locks, /proc and symbolic links

}  // namespace
}  // namespace sorvadel
