// Runs the built tool on real files in a temporary folder.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/expected_texts.h"
#include "support/room_files.h"
#include "support/temporary_folder.h"
#include "support/tool_process.h"

namespace sorvadel::testing {
namespace {

using expected::kBanner;

// Lobby and Chat are net rooms; Games is not; Old is gone from the room file.
class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    // Runs as the unprivileged user need to pass through this folder to reach the files in it,
    // which a folder private to its owner would not allow.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
#endif
    // The first byte of each room decides whether it counts as a net room: bit 0x80 is set in 0x81
    // (Lobby) and 0xFF (Chat) and clear in 0x01 (Games), so the transcript expects 2 net rooms.
    folder.write("room.dat",
                 roomFile(300, {{0x81, "Lobby"}, {0x01, "Games"}, {0xFF, "Chat"}}, "", '\x55'));
    // A name listed here that is not a net room counts as deleted. Lobby is a net room and stays;
    // Games is a room without the net bit and Old is no room at all, which gives the 2 deleted
    // rooms of the transcript.
    folder.write("netid.cit", "#netid \"Lobby\"\r\n#netid \"Games\"\r\n#netid \"Old\"\r\n");
    folder.write("req.abc", kRequests);
  }

  // Only describes the run; runTool starts it. Tests change the returned value first, for example
  // to set a limit or merge the streams. The order of the three paths is the tool's own argument
  // order: room file, network id file, request file.
  ToolRun runOn(const std::string& request = "req.abc") const {
    ToolRun run;
    run.arguments = {folder.pathOf("room.dat"), folder.pathOf("netid.cit"), folder.pathOf(request)};
    return run;
  }

  std::string transcriptUpToWriting() const {
    return transcriptUpToWriting(folder.pathOf("req.abc"));
  }
  // With the request file's path as the console shows it.
  std::string transcriptUpToWriting(const std::string& path) const {
    // The counts follow from the files of SetUp. The request file has six lines but 5 names, as
    // "lobby" repeats "Lobby" in another case; taking out the deleted OLD and games leaves 3. The
    // text stops at the writing step with no line end, so failing runs are compared with it as it
    // is and successful ones add a line end and kDone.
    return kBanner + expected::roomFileRead(2) + expected::networkIdFileRead(3) +
           expected::deletedRooms(2) + expected::requestFileRead(path, 5) + expected::roomsLeft(3) +
           expected::writing(path);
  }

  // Fits only tests that keep the fixture's three files and the first content of req.abc, since
  // both the content and the exact list of folder entries are compared.
  void expectRequestsUntouched() const {
    EXPECT_EQ(folder.read("req.abc"), kRequests);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"netid.cit", "req.abc", "room.dat"}))
        << "no temporary file is left";
  }

#ifndef _WIN32
  static void giveToUnprivilegedUser(const std::string& path) {
    // A group of -1 leaves the file's group unchanged. A failed assertion returns from this helper
    // only, so the calling test would carry on.
    ASSERT_EQ(::chown(path.c_str(), unprivilegedUser(), static_cast<gid_t>(-1)), 0);
  }
#endif

  // Covers each rule once: deleted names in another case (OLD, games), a repeat in another case
  // (lobby), a name found in neither of the other files (New Room) and a net room missing from
  // netid.cit (chat).
  const std::string kRequests = "OLD\r\nLobby\r\ngames\r\nNew Room\r\nlobby\r\nchat\r\n";
  // The result is sorted without regard to case, as "chat" comes before "Lobby", and the first
  // spelling of a repeated name is kept. A line end stands before each name, so the file starts
  // with an empty line and has no line end after the last name.
  const std::string kPruned = "\r\nchat\r\nLobby\r\nNew Room";
  TemporaryFolder folder;
};

TEST_F(EndToEndTest, TypicalRun) {
  const ToolResult result = runTool(runOn());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, consoleText(transcriptUpToWriting() + "\n" + expected::kDone));
  EXPECT_EQ(folder.read("req.abc"), kPruned);
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"netid.cit", "req.abc", "room.dat"}));
}

// One command line that ends before any file is processed, with the status and the text expected
// on each stream.
struct CommandLineCase {
  const char* label;
  std::vector<std::string> arguments;
  int exitStatus;
  // What follows the banner on standard output, given the invocation name.
  std::string (*out)(const std::string& invocationName);
  // When set, the usage text is expected on standard error; otherwise that stream must be empty.
  bool usageOnError;
};

std::string nothing(const std::string&) {
  return "";
}
std::string version(const std::string&) {
  return expected::kVersion;
}

class ToolCommandLineTest : public EndToEndTest,
                            public ::testing::WithParamInterface<CommandLineCase> {};

// The banner comes first on standard output even when the arguments are refused. The invocation
// name is a full path, to show that the usage text repeats it whole and not just its last part.
TEST_P(ToolCommandLineTest, UsageNamesTheInvocationOnItsStream) {
  const CommandLineCase& c = GetParam();
  ToolRun run;
  run.invocationName = "/usr/local/bin/sorvadel";
  run.arguments = c.arguments;
  const ToolResult result = runTool(run);
  const std::string usage = expected::usage("/usr/local/bin/sorvadel");
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(result.out, consoleText(kBanner + c.out("/usr/local/bin/sorvadel")));
  EXPECT_EQ(result.err, consoleText(c.usageOnError ? usage : ""));
  expectRequestsUntouched();
}

// An option counts only when it is the sole argument and is spelled out in full: "-h" alone and
// "--help" with "--version" both end in the usage text and status 1.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ToolCommandLineTest,
    ::testing::Values(CommandLineCase{"two_paths", {"one", "two"}, 1, nothing, true},
                      CommandLineCase{"help", {"--help"}, 0, expected::help, false},
                      CommandLineCase{"version", {"--version"}, 0, version, false},
                      CommandLineCase{"short_help", {"-h"}, 1, nothing, true},
                      CommandLineCase{"help_and_more", {"--help", "--version"}, 1, nothing, true}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.label; });

#ifndef _WIN32
// A request file already pruned and in order is left as it is: the same
// file, its times and its other names kept, and the transcript as for any
// rewrite.
TEST_F(EndToEndTest, FileThatNeedsNoChangeIsLeftAsItIs) {
  folder.write("req.abc", kPruned);
  // The second name exposes a replaced file: renaming a new file over req.abc would give it
  // another inode and leave other.abc with the old one.
  ASSERT_EQ(::link(folder.pathOf("req.abc").c_str(), folder.pathOf("other.abc").c_str()), 0);
  // Taken after the link is made, because making a link itself changes the link count and the
  // status-change time.
  struct stat before;
  ASSERT_EQ(::stat(folder.pathOf("req.abc").c_str(), &before), 0);
  const ToolResult result = runTool(runOn());
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_TRUE(
      result.out.ends_with(expected::writing(folder.pathOf("req.abc")) + "\n" + expected::kDone))
      << result.out;
  struct stat after;
  ASSERT_EQ(::stat(folder.pathOf("req.abc").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u) << "the hard link still shares the file";
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  EXPECT_EQ(folder.read("req.abc"), kPruned);
  EXPECT_EQ(folder.entries(),
            (std::vector<std::string>{"netid.cit", "other.abc", "req.abc", "room.dat"}));
}

// A Ctrl-Z first ends the request file's input, as the text rules say; names
// after it are never rewritten away, while a file of the mark and line ends
// alone is the empty file it reads as.
TEST_F(EndToEndTest, EndOfFileMarkFirstNeverLosesTheNamesAfterIt) {
  const std::string marked = "\x1A" + kRequests;
  folder.write("req.abc", marked);
  const ToolResult refused = runTool(runOn());
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err, expected::error(expected::textAfterTheEndMark(folder.pathOf("req.abc"))));
  EXPECT_EQ(folder.read("req.abc"), marked);
  // With no names left the result is zero bytes, without even the line end that starts a list of
  // names.
  folder.write("req.abc", "\x1A\r\n\r\n");
  const ToolResult emptied = runTool(runOn());
  EXPECT_EQ(emptied.exitStatus, 0) << emptied.err;
  EXPECT_EQ(folder.read("req.abc"), "");
}

// An option is looked for only when it stands alone, so with three arguments "--version" is a
// plain path. The run takes place inside the folder because the argument must be exactly that
// text, with no folder in front of it.
TEST_F(EndToEndTest, VersionAmongThreeArgumentsIsTheRoomFile) {
  ASSERT_EQ(std::rename(folder.pathOf("room.dat").c_str(), folder.pathOf("--version").c_str()), 0);
  ToolRun run;
  run.workingFolder = folder.path();
  run.arguments = {"--version", "netid.cit", "req.abc"};
  const ToolResult result = runTool(run);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(folder.read("req.abc"), kPruned);
}
#endif

// With both streams in one, the expected text shows the order of the writes: the error must
// directly follow the prefix of the room file step, which has been printed but not finished. Two
// separate streams could not show that.
TEST_F(EndToEndTest, MergedStreamsShowTheReportOnTheOpenLine) {
  ASSERT_EQ(std::remove(folder.pathOf("room.dat").c_str()), 0);
  ToolRun run = runOn();
  run.mergeOutput = true;
  const ToolResult result = runTool(run);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out,
            consoleText(kBanner + expected::kRoomFilePrefix +
                        expected::error(expected::cannotBeOpened(folder.pathOf("room.dat")))));
  EXPECT_EQ(folder.read("req.abc"), kRequests);
}

TEST_F(EndToEndTest, PathOutsideAsciiOpensTheFileNamed) {
  // A hex escape takes in every hex digit that follows it; here each one is ended by a backslash
  // or by a character that is no hex digit.
  const std::string name = "r\xC3\xA4ume \xE6\x88\xBF.abc";  // UTF-8
  folder.write(name, kRequests);
  const ToolResult result = runTool(runOn(name));
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find(expected::writing(folder.pathOf(name))), std::string::npos)
      << "the path shows as it was given";
  EXPECT_EQ(folder.read(name), kPruned);
}

#ifndef _WIN32

// One way for file permissions to make the run fail, with the modes set before the run and the
// message expected from it.
struct RefusalCase {
  const char* label;
  mode_t fileMode;
  mode_t folderMode;
  // Gives the file to the user the tool runs as, so that the owner bits of fileMode apply to the
  // tool.
  bool fileOwnedByUser;
  std::string (*message)(const std::string& path);
  // True when the run already fails on reading the request file, so that standard output ends
  // before the writing step and is not compared.
  bool readStepFails;
};

class RefusedRequestFileTest : public EndToEndTest,
                               public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedRequestFileTest, LeavesTheFileAsItWas) {
  // The run is made as another user, so the test is skipped, with the reason, where that user
  // cannot get to the folder.
  if (const auto why = unprivilegedCannotReach(folder.path())) GTEST_SKIP() << *why;
  const RefusalCase& c = GetParam();
  const std::string path = folder.pathOf("req.abc");
  if (c.fileOwnedByUser) giveToUnprivilegedUser(path);
  ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
  ASSERT_EQ(::chmod(folder.path().c_str(), c.folderMode), 0);
  ToolRun run = runOn();
  run.unprivileged = true;
  const ToolResult result = runTool(run);
  // Both modes are put back before anything is checked: the checks read the file, which may have
  // mode 0000, and a folder without write permission would not let an ordinary user delete its
  // entries.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, expected::error(c.message(path)));
  if (!c.readStepFails) {
    EXPECT_EQ(result.out, transcriptUpToWriting());
  }
  expectRequestsUntouched();
}

// Mode 0444 still lets the names be read, so that failure comes only at the writing step. In the
// last case the user owns a writable file, and what stands in the way is the folder, which takes
// no new entries.
INSTANTIATE_TEST_SUITE_P(
    Permissions, RefusedRequestFileTest,
    ::testing::Values(RefusalCase{"unreadable", 0000, 0755, false, expected::cannotBeOpened, true},
                      RefusalCase{"read_only", 0444, 0755, false, expected::cannotBeOpened, false},
                      RefusalCase{"folder_read_only", 0644, 0555, true, expected::cannotBeWritten,
                                  false}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.label; });

TEST_F(EndToEndTest, FullDiskLeavesTheFileAsItWas) {
  // Going over the size limit raises SIGXFSZ, which kills a process by default; if the signal is
  // ignored, the write fails with an error instead. Both starting states must end in the same
  // report. The second round can use the same files because the first one has to leave them
  // untouched.
  for (const bool ignored : {false, true}) {
    ToolRun run = runOn();
    // The new content would be 23 bytes: three line ends of 2 bytes each and names of 4, 5 and 8.
    run.fileSizeLimit = 4;  // smaller than the new content
    run.ignoreFileSizeSignal = ignored;
    const ToolResult result = runTool(run);
    EXPECT_EQ(result.termSignal, 0) << "not killed by the file size signal";
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, transcriptUpToWriting());
    EXPECT_EQ(result.err, expected::error(expected::cannotBeWritten(folder.pathOf("req.abc"))));
    expectRequestsUntouched();
  }
}

// A request file name that holds line ends and a clear-screen sequence.
struct ForgingNameCase {
  const char* label;
  // With no value the run has no limit and succeeds; a small value makes the rewrite fail, so that
  // the name also appears in the error message.
  std::optional<std::uint64_t> fileSizeLimit;
  bool rewritten;
};

class ForgingNameTest : public EndToEndTest,
                        public ::testing::WithParamInterface<ForgingNameCase> {};

TEST_P(ForgingNameTest, ReachesTheConsoleEscaped) {
  const ForgingNameCase& c = GetParam();
  folder.write(expected::kForgingName, kRequests);
  ToolRun run = runOn(expected::kForgingName);
  run.fileSizeLimit = c.fileSizeLimit;
  const ToolResult result = runTool(run);
  // The file is created and read back under its real name, while both streams must show this
  // escaped form of it.
  const std::string shown = folder.pathOf(expected::kForgingNameShown);
  EXPECT_EQ(result.exitStatus, c.rewritten ? 0 : 1);
  EXPECT_EQ(result.out, transcriptUpToWriting(shown) + (c.rewritten ? "\n" + expected::kDone : ""));
  EXPECT_EQ(result.err, c.rewritten ? "" : expected::error(expected::cannotBeWritten(shown)));
  // No escape character may reach either stream, wherever the name is printed.
  EXPECT_EQ((result.out + result.err).find('\033'), std::string::npos);
  EXPECT_EQ(folder.read(expected::kForgingName), c.rewritten ? kPruned : kRequests);
}

INSTANTIATE_TEST_SUITE_P(Runs, ForgingNameTest,
                         ::testing::Values(ForgingNameCase{"rewritten", std::nullopt, true},
                                           ForgingNameCase{"cannot_be_written", 4, false}),
                         [](const ::testing::TestParamInfo<ForgingNameCase>& info) {
                           return info.param.label;
                         });

// Writing to a pipe that nobody reads raises SIGPIPE, which kills a process by default. Losing the
// transcript must neither stop the rewrite nor change the exit status.
TEST_F(EndToEndTest, ConsoleThatGoesAwayDoesNotStopTheRewrite) {
  ToolRun run = runOn();
  run.closedOutput = true;
  const ToolResult result = runTool(run);
  EXPECT_EQ(result.termSignal, 0) << "not killed by SIGPIPE";
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(folder.read("req.abc"), kPruned);
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"netid.cit", "req.abc", "room.dat"}));
}

// POSIX lets a folder be opened for reading and fails only when its content is read, yet the user
// must get the same message as for a file that cannot be opened.
TEST_F(EndToEndTest, FolderAsRequestFileCannotBeOpened) {
  ASSERT_EQ(::mkdir(folder.pathOf("folder").c_str(), 0755), 0);
  const ToolResult result = runTool(runOn("folder"));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, expected::error(expected::cannotBeOpened(folder.pathOf("folder"))));
}

TEST_F(EndToEndTest, SymbolicLinkToTheRequestFileStays) {
  // The target is relative, so it is looked up in the folder that holds the link.
  ASSERT_EQ(::symlink("req.abc", folder.pathOf("link.abc").c_str()), 0);
  const ToolResult result = runTool(runOn("link.abc"));
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(folder.read("req.abc"), kPruned);
  struct stat status;
  // lstat looks at the link itself, where stat would follow it. Renaming a new file over link.abc
  // would turn the link into a regular file and leave req.abc unpruned.
  ASSERT_EQ(::lstat(folder.pathOf("link.abc").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
}

// The sanitizers reserve terabytes of address space up front, so a tool
// built with them cannot run under an address-space limit at all.
#ifdef SORVADEL_SANITIZED
#define SKIP_UNDER_AN_ADDRESS_SPACE_LIMIT()                                          \
  GTEST_SKIP() << "needs an address-space limit, under which a tool built with the " \
                  "sanitizers cannot start: they reserve terabytes of it up front"
#else
// Does nothing, but is still an expression, so the semicolon after the macro fits both forms. The
// other form returns from the function it stands in, so the macro belongs directly in the test
// body.
#define SKIP_UNDER_AN_ADDRESS_SPACE_LIMIT() static_cast<void>(0)
#endif

TEST_F(EndToEndTest, OutOfMemoryLeavesTheFileAsItWas) {
  SKIP_UNDER_AN_ADDRESS_SPACE_LIMIT();
  std::string requests;
  // The number makes each name different, so dropping repeats cannot shrink the list. The names
  // alone come to about 41.9 million bytes, against a limit of 33,554,432 for the whole process.
  for (int i = 0; i < 1000000; ++i) {
    requests += "Requested room number " + std::to_string(i) + " of many rooms\r\n";
  }
  folder.write("req.abc", requests);
  ToolRun run = runOn();
  run.addressSpaceLimit = 32u << 20;  // less than the names need
  const ToolResult result = runTool(run);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, expected::kOutOfMemory);
  EXPECT_EQ(folder.read("req.abc"), requests);
  EXPECT_EQ(folder.entries().size(), 3u);
}

TEST_F(EndToEndTest, RoomFileScratchAreaThatCannotBeHad) {
  SKIP_UNDER_AN_ADDRESS_SPACE_LIMIT();
  // The largest record length the tool tries to take a scratch area for.
  folder.write("room.dat", lengthField(248u + (1u << 31) - 1));
  ToolRun run = runOn();
  // Enough for the tool to start and print its banner, but far less than the area of about 2 GiB
  // that the length field asks for, so the allocation fails. The file holds no record after that
  // field.
  run.addressSpaceLimit = 256u << 20;
  run.mergeOutput = true;
  const ToolResult result = runTool(run);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, kBanner + expected::kRoomFilePrefix + expected::error(expected::kNoBuffer));
  EXPECT_EQ(folder.read("req.abc"), kRequests);
}

// A line of 1 GiB of NUL bytes (a sparse file: nothing on the disk) in a
// text file, read under an address-space limit far below its length: what a
// reader does not keep of a line is never stored.
struct LongLineCase {
  const char* label;
  const char* file;
  std::string before;  // the file's bytes before the long line
  // Written directly after the NUL bytes, so it starts with whatever ends the long line or still
  // belongs to it.
  std::string after;
  std::size_t count;  // what the reading of the long line's file counts
};

// GoogleTest finds this by its name and the parameter's namespace, and uses it to show a failing
// case by its label.
void PrintTo(const LongLineCase& c, std::ostream* os) {
  *os << c.label;
}

class LongLineTest : public EndToEndTest, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(LongLineTest, TakesNoMemoryForWhatIsNotKept) {
  SKIP_UNDER_AN_ADDRESS_SPACE_LIMIT();
  const LongLineCase& c = GetParam();
  constexpr off_t kLongLine = off_t{1} << 30;
  const std::string path = folder.pathOf(c.file);
  {
    writeFile(path, c.before);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const off_t end = static_cast<off_t>(c.before.size()) + kLongLine;
    // Growing the file this way leaves a hole that reads as zero bytes. With "Alpha\r\n" in front,
    // 7 bytes long, the text after the hole starts at offset 1,073,741,831.
    ASSERT_EQ(::ftruncate(fd, end), 0);
    ASSERT_EQ(::pwrite(fd, c.after.data(), c.after.size(), end),
              static_cast<ssize_t>(c.after.size()));
    ASSERT_EQ(::close(fd), 0);
  }
  // Where netid.cit holds the long line, the request file gets the same four names as the other
  // cases, so one expected result serves them all.
  if (std::string(c.file) != "req.abc")
    folder.write("req.abc", "Alpha\r\nOld\r\nchat\r\nLobby\r\n");
  const std::string room = folder.read("room.dat");
  const bool longNetid = std::string(c.file) == "netid.cit";
  // A netid.cit with the long line is not read into memory; its size is compared further down
  // instead.
  const std::string netid = longNetid ? "" : folder.read("netid.cit");
  ToolRun run = runOn();
  run.addressSpaceLimit = 256u << 20;
  const ToolResult result = runTool(run);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string summary =
      longNetid
          ? expected::counted(expected::kNetworkIdFilePrefix, c.count) + expected::kNetIds
          : expected::counted(expected::requestFilePrefix(folder.pathOf("req.abc")), c.count) +
                expected::kRoomRequests;
  EXPECT_NE(result.out.find(summary), std::string::npos) << result.out;
  EXPECT_TRUE(result.out.ends_with(expected::kDone)) << result.out;
  EXPECT_EQ(folder.read("room.dat"), room);
  struct stat status;
  ASSERT_EQ(::stat(folder.pathOf("req.abc").c_str(), &status), 0);
  // A failed run leaves the long line in place, too large to compare.
  ASSERT_LT(status.st_size, off_t{1} << 20) << "the request file was not rewritten";
  EXPECT_EQ(folder.read("req.abc"), "\r\nAlpha\r\nchat\r\nLobby");
  if (longNetid) {
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, static_cast<off_t>(c.before.size() + c.after.size()) + kLongLine);
  } else {
    EXPECT_EQ(folder.read("netid.cit"), netid);
  }
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"netid.cit", "req.abc", "room.dat"}));
}

// A request line of NUL bytes alone is not counted as a name. In the second case the name ends at
// the first NUL, so it reads as Old and is pruned, and the "x" behind the gap is dropped. In the
// last case the NUL bytes follow the closing quote and do not change the name Games. The final
// lines prove that reading goes on after the long line.
INSTANTIATE_TEST_SUITE_P(
    Files, LongLineTest,
    ::testing::Values(LongLineCase{"request_line_of_nul_bytes", "req.abc", "Alpha\r\n",
                                   "\r\nOld\r\nchat\r\nLobby\r\n", 4},
                      LongLineCase{"request_name_then_nul_bytes", "req.abc", "Alpha\r\nOld",
                                   "x\r\nchat\r\nLobby\r\n", 4},
                      LongLineCase{"network_id_line_of_nul_bytes", "netid.cit",
                                   "#netid \"Lobby\"\r\n#netid \"Games\"\r\n",
                                   "\r\n#netid \"Old\"\r\n", 3},
                      LongLineCase{"network_id_past_its_closing_quote", "netid.cit",
                                   "#netid \"Lobby\"\r\n#netid \"Games\" ",
                                   "\r\n#netid \"Old\"\r\n", 3}),
    [](const ::testing::TestParamInfo<LongLineCase>& info) { return info.param.label; });

TEST_F(EndToEndTest, RoomFileLargerThan2GiB) {
  // Sparse: the records between the first and the last are zero bytes, not
  // net rooms, and take no space on the disk.
  const std::uint64_t lastRecord = (std::uint64_t{5} << 29) / 248;  // past 2.5 GiB
  {
    std::string path = folder.pathOf("room.dat");
    writeFile(path, lengthField(248) + roomRecord(248, 0x81, "First Room"));
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string last = roomRecord(248, 0x81, "Beyond Two GiB");
    // The 4 bytes are the length field in front of the records. Record 10,824,010 starts at
    // 2,684,354,484, more than a signed 32-bit offset can hold.
    const off_t at = static_cast<off_t>(4 + lastRecord * 248);
    ASSERT_EQ(::pwrite(fd, last.data(), last.size(), at), static_cast<ssize_t>(last.size()));
    ASSERT_EQ(::close(fd), 0);
  }
  // Listing the last room here makes the result depend on reaching it: if reading stopped early,
  // the name would count as deleted and its request would be pruned along with "old".
  folder.write("netid.cit", "#\"Beyond Two GiB\"\r\n#\"Old\"\r\n");
  folder.write("req.abc", "beyond two gib\r\nold\r\n");
  const ToolResult result = runTool(runOn());
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find(expected::counted(expected::kRoomFilePrefix, 2) + expected::kNetRooms),
            std::string::npos);
  EXPECT_EQ(folder.read("req.abc"), "\r\nbeyond two gib");
}

// The room set is given room up front for the records the file's size
// allows, but never for more than a set of names that size needs: eight
// million records of zero bytes, none a net room, would otherwise take an
// index of 57 MB.
TEST_F(EndToEndTest, RoomFileOfManyRecordsTakesMemoryOnlyForItsNetRooms) {
  SKIP_UNDER_AN_ADDRESS_SPACE_LIMIT();
  constexpr std::uint64_t kRecords = 8000000;
  {
    const std::string path = folder.pathOf("room.dat");
    writeFile(path, lengthField(248) + roomRecord(248, 0x81, "Lobby"));
    // Extends the file to 1,984,000,004 bytes; the 7,999,999 records after Lobby are a hole of
    // zero bytes.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(4 + kRecords * 248)), 0);
  }
  folder.write("netid.cit", "#\"Lobby\"\r\n#\"Old\"\r\n");
  folder.write("req.abc", "old\r\nLobby\r\n");
  ToolRun run = runOn();
  // This is 50,331,648 bytes for the whole process, less than the index alone would take if it
  // were sized by the number of records.
  run.addressSpaceLimit = 48u << 20;
  const ToolResult result = runTool(run);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(folder.read("req.abc"), "\r\nLobby");
}

#endif  // the tests of POSIX behaviour

}  // namespace
}  // namespace sorvadel::testing
