/*
 * Runs whole file replacements and checks what they leave behind: the content, the number of
 * entries, the open descriptors and the calls made on the way. A run opens a RequestFileHandle,
 * starts a FileRewrite on it, appends and commits; the helper `rewrite` does this in one go, while
 * tests that interfere between two steps spell them out. Most tests work on files held in memory,
 * often behind a FailingFileSystem that counts calls and makes a chosen one fail. Permission bits,
 * links, pipes and attributes are tried in a real temporary folder. Each test builds its own disk,
 * and only the constant contents are shared.
 */
#include "io/rewrite/file_rewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/failing_file_system.h"
#include "support/memory_file_system.h"
#include "support/temporary_folder.h"

namespace sorvadel {
namespace {

using testing::FailingFileSystem;
using testing::MemoryFileSystem;
using testing::TemporaryFolder;
using testing::TestDisk;
using Call = FailingFileSystem::Call;
using Files = std::map<std::string, std::string>;

// These 14 bytes begin with a carriage return, while the replacements tried against them begin
// with a letter. So the first bytes to leave the buffer already differ, matched_ stays 0, and the
// temporary file starts with nothing copied from the old one.
const std::string kOld = "\r\nold\r\ncontent";
// Three buffers' worth also means at least three writes to the temporary file, which the fault
// cases for the second and third write depend on.
const std::string kNew(3 * FileRewrite::kBufferSize, 'n');  // more than one buffer's worth

// False for a failure at any stage, so a caller that cares which one failed must look at the call
// counts. The target is declared before the rewrite and so destroyed after it: the rewrite's
// destructor still uses the target's folder when it has a temporary file to remove.
bool rewrite(FileSystem& fs, const std::string& path, const std::string& content) {
  RequestFileHandle target(fs, path);
  if (target.open() != RequestFileHandle::Open::kOpened) return false;
  FileRewrite rewrite(target);
  if (rewrite.start() != FileRewrite::Start::kStarted) return false;
  // Pieces of 1000 bytes do not divide the buffer evenly: 1048 of them fill 1,048,000 of its
  // 1,048,576 bytes, and the next one no longer fits in the 576 left. The last piece is cut to
  // what remains, and empty content appends nothing at all.
  for (std::size_t at = 0; at < content.size(); at += 1000)
    rewrite.append(content.substr(at, 1000));
  return rewrite.commit() == FileRewrite::Commit::kCommitted;
}

struct FaultCase {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores, and
  // must be unique within the suite.
  const char* label;
  Call call;
  // Counted from 1 among the calls of this kind alone, over the whole run, including those made
  // while the target is opened.
  int nth;
  int error;
};

// GoogleTest finds this by the parameter's type, so it has to stay in the same namespace as the
// struct. Without it a failure would show the struct's raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.label;
}

class FileRewriteFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FileRewriteFaultTest, LeavesTheFileAsItWasAndNoTemporaryFile) {
  const FaultCase& c = GetParam();
  MemoryFileSystem disk;
  disk.files["req.abc"] = kOld;
  FailingFileSystem fs(disk);
  fs.failCall(c.call, c.nth, c.error);
  EXPECT_FALSE(rewrite(fs, "req.abc", kNew));
  // A run that failed earlier for some other reason would satisfy the other checks as well; the
  // count ties the failure to the planned fault.
  EXPECT_GE(fs.callCount(c.call), c.nth) << "the fault was reached";
  EXPECT_EQ(disk.files, (Files{{"req.abc", kOld}}));
  // By now the helper's rewrite and target are both destroyed, so a descriptor still open here
  // would be a leak.
  EXPECT_EQ(disk.openCount(), 0);
}

// The numbers follow the order of calls in a run. The first close is that of the descriptor
// `start` opens only to see whether the file may be written, and its result is ignored; the second
// is the temporary file's in `commit`, where a failure must stop the rename. User attributes are
// copied before the first write, permissions only after the last, so those two cases abandon an
// empty and a full temporary file. Adding a call to the rewrite can shift these numbers.
INSTANTIATE_TEST_SUITE_P(
    Faults, FileRewriteFaultTest,
    ::testing::Values(FaultCase{"folder_not_opened", Call::kOpenFolder, 1, EACCES},
                      FaultCase{"open_refused", Call::kOpenForWriting, 1, EACCES},
                      FaultCase{"state_unknown", Call::kFileState, 1, EIO},
                      FaultCase{"opened_file_unknown", Call::kFileState, 2, EIO},
                      FaultCase{"temporary_refused", Call::kCreateExclusive, 1, EACCES},
                      FaultCase{"mode_not_copied", Call::kCopyPermissions, 1, EPERM},
                      FaultCase{"attributes_not_copied", Call::kCopyUserAttributes, 1, EIO},
                      FaultCase{"first_write_full_disk", Call::kWrite, 1, ENOSPC},
                      FaultCase{"later_write_io_error", Call::kWrite, 3, EIO},
                      FaultCase{"file_too_large", Call::kWrite, 2, EFBIG},
                      FaultCase{"sync_fails", Call::kSyncToDisk, 1, EIO},
                      FaultCase{"close_fails", Call::kClose, 2, EIO},
                      FaultCase{"rename_across_devices", Call::kRename, 1, EXDEV}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

TEST(FileRewriteTest, ReplacesTheContentWhole) {
  // More than a buffer's worth, and short of a stretch that is flushed ahead.
  const std::string content(FlushAhead::kStretch - 1, 'n');
  // Keeps the content longer than one buffer should either constant change; otherwise the test
  // would no longer cover a buffer emptied midway.
  static_assert(FlushAhead::kStretch - 1 > FileRewrite::kBufferSize);
  MemoryFileSystem disk;
  disk.files["req.abc"] = kOld;
  FailingFileSystem fs(disk);
  // Each buffer then takes many calls: a full one of 1,048,576 bytes needs 256 writes of 4096,
  // which writeAll has to continue from the right place.
  fs.limitWriteSize(4096);  // short writes are carried on
  ASSERT_TRUE(rewrite(fs, "req.abc", content));
  EXPECT_EQ(disk.files, (Files{{"req.abc", content}}));
  EXPECT_EQ(disk.openCount(), 0);
  // Exact only because the content is one byte short of a stretch: a flush made ahead would add to
  // the count.
  EXPECT_EQ(fs.callCount(Call::kSyncToDisk), 2) << "the file, then its folder";
}

TEST(FileRewriteTest, FolderThatCannotBeSyncedStillHoldsTheNewContent) {
  MemoryFileSystem disk;
  disk.files["req.abc"] = kOld;
  FailingFileSystem fs(disk);
  // Three bytes cause no flush ahead, so the first sync is the temporary file's and the second the
  // folder's. The second comes after the rename, when the old content is already gone, and its
  // result does not change what `commit` returns.
  fs.failCall(Call::kSyncToDisk, 2, EINVAL);
  EXPECT_TRUE(rewrite(fs, "req.abc", "new"));
  EXPECT_EQ(disk.files, (Files{{"req.abc", "new"}}));
}

TEST(FileRewriteTest, TakenTemporaryNamesArePassedOver) {
  MemoryFileSystem disk;
  disk.files["req.abc"] = kOld;
  FailingFileSystem fs(disk);
  // EEXIST is the one error that makes the rewrite try another name; any other ends it at once, as
  // the temporary_refused case shows.
  fs.failCall(Call::kCreateExclusive, 1, EEXIST);
  fs.failCall(Call::kCreateExclusive, 2, EEXIST);
  EXPECT_TRUE(rewrite(fs, "req.abc", "new"));
  EXPECT_EQ(fs.callCount(Call::kCreateExclusive), 3);
  EXPECT_EQ(disk.files, (Files{{"req.abc", "new"}}));
}

// New content that is the file's own leaves the file as it is: no
// temporary file, no rename, no flush. Any other is the new content whole,
// however far it agrees with the file's first.
struct SameOrNotCase {
  const char* label;
  std::string content;  // the file holds kLong
  // Whether the file must be left untouched, rather than replaced by a file with the right
  // content.
  bool same;
};

void PrintTo(const SameOrNotCase& c, std::ostream* os) {
  *os << c.label;
}

// More than two buffers' worth, so that the new bytes leave the buffer and
// are compared more than once.
const std::string kLong = [] {
  // The running number makes the lines differ from each other, so bytes compared at a wrong offset
  // would not pass for equal.
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < 2 * FileRewrite::kBufferSize + 1000; ++i)
    bytes += "\r\nRoom " + std::to_string(i);
  return bytes;
}();

// kLong with its byte at `at` changed.
std::string withByte(std::size_t at) {
  std::string bytes = kLong;
  // No line of kLong contains an x, so this changes the byte wherever it falls.
  bytes[at] = 'x';
  return bytes;
}

class FileRewriteSameContentTest : public ::testing::TestWithParam<SameOrNotCase> {};

TEST_P(FileRewriteSameContentTest, ReplacesOnlyWhatDiffers) {
  const SameOrNotCase& c = GetParam();
  MemoryFileSystem disk;
  disk.files["req.abc"] = kLong;
  FailingFileSystem fs(disk);
  FileState before;
  // Asked of the disk itself and not through `fs`, which keeps the look out of the counts checked
  // below.
  ASSERT_TRUE(disk.entryState(FileSystem::kWorkingFolder, "req.abc", before));
  ASSERT_TRUE(rewrite(fs, "req.abc", c.content));
  EXPECT_EQ(disk.files, (Files{{"req.abc", c.content}}));
  EXPECT_EQ(disk.openCount(), 0);
  FileState after;
  ASSERT_TRUE(disk.entryState(FileSystem::kWorkingFolder, "req.abc", after));
  const int made = fs.callCount(Call::kCreateExclusive);
  EXPECT_EQ(made == 0, c.same) << "a temporary file only for new content";
  EXPECT_EQ(fs.callCount(Call::kRename) == 0, c.same);
  EXPECT_EQ(fs.callCount(Call::kSyncToDisk) == 0, c.same);
  EXPECT_EQ(after == before, c.same) << "the file itself, untouched";
}

// The cases part from the file at different points. A changed first byte shows in the first
// comparison, so nothing is copied. A changed last byte shows only after earlier buffers matched,
// and those bytes must first be copied from the file into the temporary one. The beginning, 7
// bytes short, matches throughout and is told apart only in `commit`, where matched_ falls short
// of the file's size; empty content ends there too, with matched_ at 0. The longer content fails
// on size, as its last bytes reach past the file's end.
INSTANTIATE_TEST_SUITE_P(
    Contents, FileRewriteSameContentTest,
    ::testing::Values(SameOrNotCase{"the_files_own", kLong, true},
                      SameOrNotCase{"differs_in_the_first_byte", withByte(0), false},
                      SameOrNotCase{"differs_in_the_last_byte", withByte(kLong.size() - 1), false},
                      SameOrNotCase{"the_files_beginning", kLong.substr(0, kLong.size() - 7),
                                    false},
                      SameOrNotCase{"longer", kLong + "\r\nMore", false},
                      SameOrNotCase{"empty", "", false}),
    [](const ::testing::TestParamInfo<SameOrNotCase>& info) { return info.param.label; });

TEST(FileRewriteTest, AbandonedRewriteRemovesItsTemporaryFile) {
  MemoryFileSystem fs;
  fs.files["req.abc"] = kOld;
  {
    RequestFileHandle target(fs, "req.abc");
    ASSERT_EQ(target.open(), RequestFileHandle::Open::kOpened);
    FileRewrite rewrite(target);
    ASSERT_EQ(rewrite.start(), FileRewrite::Start::kStarted);
    rewrite.append("partial");
    // Seven bytes would otherwise wait in the buffer, and there would be no temporary file for the
    // destructor to remove.
    rewrite.flush();
    EXPECT_EQ(fs.files.size(), 2u);
  }
  EXPECT_EQ(fs.files, (Files{{"req.abc", kOld}}));
}

// The temporary file is named after the file, beside it, with as much of
// the file's name as the folder's limit on names leaves room for; once the
// rewrite is committed, the file alone is left, with the new content.
struct TemporaryNameCase {
  const char* label;
  std::string name;
  std::string temporaryPrefix;  // how the temporary file's name begins
};

void PrintTo(const TemporaryNameCase& c, std::ostream* os) {
  *os << c.label;
}

class FileRewriteTemporaryNameTest : public ::testing::TestWithParam<TemporaryNameCase> {};

TEST_P(FileRewriteTemporaryNameTest, NamesTheTemporaryFileAfterTheFile) {
  const TemporaryNameCase& c = GetParam();
  TemporaryFolder folder;
  folder.write(c.name, kOld);
  RequestFileHandle target(systemFileSystem(), folder.pathOf(c.name));
  ASSERT_EQ(target.open(), RequestFileHandle::Open::kOpened);
  FileRewrite rewrite(target);
  ASSERT_EQ(rewrite.start(), FileRewrite::Start::kStarted);
  rewrite.append("new");
  rewrite.flush();
  const auto entries = folder.entries();
  ASSERT_EQ(entries.size(), 2u);
  // Relies on the entries coming in name order: the temporary name starts with a dot, which sorts
  // before the r that both file names start with.
  EXPECT_EQ(entries[0].rfind(c.temporaryPrefix, 0), 0u) << entries[0];
  ASSERT_EQ(rewrite.commit(), FileRewrite::Commit::kCommitted);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{c.name});
  EXPECT_EQ(folder.read(c.name), "new");
}

std::vector<TemporaryNameCase> temporaryNameCases() {
  // Six letters follow each prefix. For the longest name that makes 1 + 238 + 10 + 6 = 255,
  // exactly the limit, so 17 of the file's own 255 letters are dropped.
  std::vector<TemporaryNameCase> cases{{"short_name", "req.abc", ".req.abc.sorvadel-"}};
#ifndef _WIN32
  // The longest name takes a shorter temporary name.
  cases.push_back({"longest_name", std::string(255, 'r'),
                   std::string(".") + std::string(238, 'r') + ".sorvadel-"});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(OnDisk, FileRewriteTemporaryNameTest,
                         ::testing::ValuesIn(temporaryNameCases()),
                         [](const ::testing::TestParamInfo<TemporaryNameCase>& info) {
                           return info.param.label;
                         });

#ifndef _WIN32
TEST(FileRewriteOnDiskTest, KeepsThePermissionBits) {
  TemporaryFolder folder;
  folder.write("req.abc", kOld);
  ASSERT_EQ(::chmod(folder.pathOf("req.abc").c_str(), 0640), 0);
  ASSERT_TRUE(rewrite(systemFileSystem(), folder.pathOf("req.abc"), "new"));
  struct stat status;
  ASSERT_EQ(::stat(folder.pathOf("req.abc").c_str(), &status), 0);
  // The mask drops the file type and keeps the set-id and sticky bits. The group's read bit is the
  // telling one, since the temporary file is created for its creator alone.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(FileRewriteOnDiskTest, ReplacesTheFileASymbolicLinkPointsTo) {
  TemporaryFolder folder;
  ASSERT_EQ(::mkdir(folder.pathOf("data").c_str(), 0755), 0);
  folder.write("data/req.abc", kOld);
  ASSERT_EQ(::symlink("data/req.abc", folder.pathOf("link.abc").c_str()), 0);
  ASSERT_TRUE(rewrite(systemFileSystem(), folder.pathOf("link.abc"), "new"));
  char target[256] = {};
  // Succeeds only on a symbolic link, so it also shows that the link was not replaced by a file.
  // The call writes no NUL; the zeroed array and the byte held back provide it.
  ASSERT_GT(::readlink(folder.pathOf("link.abc").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "data/req.abc");
  EXPECT_EQ(folder.read("data/req.abc"), "new");
  // The temporary file belongs in data, beside the file the link leads to, so nothing new may
  // appear next to the link.
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"data", "link.abc"}));
}

TEST(FileRewriteOnDiskTest, NeverOpensWhatIsNotARegularFile) {
  TemporaryFolder folder;
  ASSERT_EQ(::mkfifo(folder.pathOf("pipe.abc").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("pipe.abc", folder.pathOf("link.abc").c_str()), 0);
  // The pipe is tried by its own name and through a link, since following the link must not get
  // around the check.
  for (const char* name : {"pipe.abc", "link.abc"}) {
    // With a writer, so that even a blocking open would not wait.
    const int writer = ::open(folder.pathOf("pipe.abc").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    RequestFileHandle target(systemFileSystem(), folder.pathOf(name));
    EXPECT_EQ(target.open(), RequestFileHandle::Open::kCannotOpen) << name;
    ::close(writer);
  }
  struct stat status;
  // The link is not followed here, so this looks at the entry itself: still a pipe, with no plain
  // file in its place.
  ASSERT_EQ(::lstat(folder.pathOf("pipe.abc").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"link.abc", "pipe.abc"}));
}

// What a file carries besides its bytes: a user attribute and an access list
// that lets the unprivileged user read it.
TEST(FileRewriteOnDiskTest, KeepsUserAttributesAndTheAccessList) {
  TemporaryFolder folder;
  folder.write("req.abc", kOld);
  const std::string path = folder.pathOf("req.abc");
  if (::setxattr(path.c_str(), "user.origin", "host", 4, 0) != 0) {
    GTEST_SKIP() << "no user attributes on this file system";
  }
  // Version 2, then entries of tag, permissions and id: the owner rw-, user
  // 65534 r--, the group r--, the mask r--, others ---.
  const unsigned char acl[] = {2,   0,   0,   0,    1,   0,    6,    0,   255, 255, 255,
                               255, 2,   0,   4,    0,   0xFE, 0xFF, 0,   0,   4,   0,
                               4,   0,   255, 255,  255, 255,  0x10, 0,   4,   0,   255,
                               255, 255, 255, 0x20, 0,   0,    0,    255, 255, 255, 255};
  // Where access lists are not supported this fails, and the test goes on with the user attribute
  // alone.
  const bool hasAcl = ::setxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;
  ASSERT_TRUE(rewrite(systemFileSystem(), path, "new"));
  char value[64] = {};
  EXPECT_EQ(::getxattr(path.c_str(), "user.origin", value, sizeof value), 4);
  EXPECT_STREQ(value, "host");
  if (hasAcl) {
    // Has room to spare, so a list that came back longer shows up as a wrong length instead of a
    // failed call.
    unsigned char copied[sizeof acl + 16];
    ASSERT_EQ(::getxattr(path.c_str(), "system.posix_acl_access", copied, sizeof copied),
              static_cast<ssize_t>(sizeof acl));
    EXPECT_EQ(std::memcmp(copied, acl, sizeof acl), 0);
  }
  EXPECT_EQ(folder.read("req.abc"), "new");
}

#endif  // permissions, symbolic links, pipes and extended attributes

// Another program's change between the reading and the rename, at each
// moment the rewrite looks: the file keeps that program's content.
TEST(FileRewriteTest, FileChangedDuringTheRunIsNotReplaced) {
  // The two rounds meet the two looks at the file: the one `start` begins with, and the one in
  // `commit` just before the rename, when the temporary file is already written and has to be
  // removed again.
  for (const bool beforeStart : {true, false}) {
    MemoryFileSystem fs;
    fs.files["req.abc"] = kOld;
    RequestFileHandle target(fs, "req.abc");
    ASSERT_EQ(target.open(), RequestFileHandle::Open::kOpened);
    const auto change = [&fs] {
      const int fd = fs.openForWritingAt(FileSystem::kWorkingFolder, "req.abc");
      fs.write(fd, "more", 4);
      fs.close(fd);
    };
    FileRewrite rewrite(target);
    if (beforeStart) {
      change();
      EXPECT_EQ(rewrite.start(), FileRewrite::Start::kChanged);
    } else {
      ASSERT_EQ(rewrite.start(), FileRewrite::Start::kStarted);
      rewrite.append("new");
      change();
      EXPECT_EQ(rewrite.commit(), FileRewrite::Commit::kChanged);
    }
    // The other program's bytes follow the old ones, and the single entry shows that no temporary
    // file stayed.
    EXPECT_EQ(fs.files, (Files{{"req.abc", kOld + "more"}})) << beforeStart;
  }
}

TEST(FileRewriteTest, FolderThatKeepsWhatIsCreatedGetsNothing) {
  TestDisk disk;
  disk.memory.files["req.abc"] = kOld;
  disk.memory.foldersRefuseRemoval = true;
  RequestFileHandle target(disk.fs, "req.abc");
  ASSERT_EQ(target.open(), RequestFileHandle::Open::kOpened);
  FileRewrite rewrite(target);
  EXPECT_EQ(rewrite.start(), FileRewrite::Start::kCannotWrite);
  // The refusal has to come before the creation, because a temporary file made in such a folder
  // would stay there for good.
  EXPECT_EQ(disk.fs.callCount(Call::kCreateExclusive), 0);
  EXPECT_EQ(disk.memory.files, (Files{{"req.abc", kOld}}));
}

TEST(FileRewriteTest, NeverCreatesAFile) {
  MemoryFileSystem fs;
  fs.files["req.abc"] = kOld;
  RequestFileHandle target(fs, "req.abc");
  ASSERT_EQ(target.open(), RequestFileHandle::Open::kOpened);
  // Taken away after the target was opened, so the name stands for nothing. `start` notices this
  // before it tries to open the file for writing.
  fs.files.erase("req.abc");
  FileRewrite rewrite(target);
  EXPECT_EQ(rewrite.start(), FileRewrite::Start::kChanged);
  EXPECT_TRUE(fs.files.empty());
}

#ifndef _WIN32
// A flush made while the file is still written that fails may leave it
// unflushed, though the flush that ends the writing succeeds.
TEST(FileRewriteTest, AFailedFlushAheadFailsTheCommit) {
  MemoryFileSystem disk;
  disk.files["req.abc"] = kOld;
  FailingFileSystem fs(disk);
  fs.failCall(Call::kSyncToDisk, 1, EIO);
  RequestFileHandle target(fs, "req.abc");
  ASSERT_EQ(target.open(), RequestFileHandle::Open::kOpened);
  FileRewrite rewrite(target);
  ASSERT_EQ(rewrite.start(), FileRewrite::Start::kStarted);
  // Up to one buffer of the appended bytes may still be waiting, so the extra buffer's worth makes
  // sure that a full stretch has been written and its flush begun before `commit`.
  rewrite.append(std::string(FlushAhead::kStretch + FileRewrite::kBufferSize, 'n'));
  // The flush made ahead is the one that fails: the last comes after it.
  fs.awaitCalls(Call::kSyncToDisk, 1);
  EXPECT_EQ(rewrite.commit(), FileRewrite::Commit::kCannotWrite);
  // `commit` makes its own flush before it asks how the one ahead ended, hence two calls. The
  // folder's sync would be a third, but the rewrite is abandoned before the rename.
  EXPECT_EQ(fs.callCount(Call::kSyncToDisk), 2) << "the last flush was made too, and succeeded";
  EXPECT_EQ(disk.files, (Files{{"req.abc", kOld}}));
}
#endif

}  // namespace
}  // namespace sorvadel
