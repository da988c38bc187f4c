/*
 * Runs the whole tool through runCatchingOutOfMemory on an in-memory disk with a recording
 * console, then compares the exit status, the transcript and the files left behind with what is
 * expected. TypicalDisk supplies three small input files whose counts recur in the expected texts,
 * so a change to one of them changes many expectations. The parameterised suites each pair a table
 * of cases with one test body: command lines, failing steps, rewritten contents and misplaced
 * inputs. Most bodies also check that no file stays open, and those that expect a refusal or a
 * failure check that the request file kept its contents.
 */
#include "app/run_driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "support/expected_texts.h"
#include "support/failing_file_system.h"
#include "support/memory_file_system.h"
#include "support/recording_console.h"
#include "support/room_files.h"

namespace sorvadel {
namespace {

using testing::FailingFileSystem;
using testing::MemoryFileSystem;
using Call = FailingFileSystem::Call;
using testing::RecordingConsole;

using expected::kBanner;

// Net rooms Lobby and Chat; Games is a local room.
std::string roomFile() {
  // 0x81 and 0x01 differ only in the top bit, so that bit alone makes Lobby a net room and leaves
  // Games a local one.
  return testing::roomFile(248, {{0x81, "Lobby"}, {0x01, "Games"}, {0xFF, "Chat"}});
}

// What one run leaves to be checked: its exit status and all it wrote to the console.
struct DriverRun {
  int status;
  RecordingConsole console;
};

// The argument count is the size of the vector, and no null pointer closes the list as it would in
// a real argv, so the driver has to go by the count alone.
DriverRun run(FileSystem& fs, std::vector<const char*> argv) {
  DriverRun result{0, {}};
  // The console is part of the result and has to exist before the call, since the run writes into
  // it.
  result.status =
      runCatchingOutOfMemory(static_cast<int>(argv.size()), argv.data(), fs, result.console);
  return result;
}

// The typical files, on a disk that can be made to fail.
struct TypicalDisk : testing::TestDisk {
  // Of the network IDs Lobby, Games and Old, only Lobby is a net room, so Games and Old count as
  // deleted. That takes "old" and "GAMES" out of the requests and leaves Lobby and new.
  TypicalDisk() {
    memory.files["room.dat"] = roomFile();
    memory.files["netid.cit"] = "#\"Lobby\"\r\n#\"Games\"\r\n#\"Old\"\r\n";
    // Five lines but four requests: "lobby" repeats "Lobby" in another case, and the spelling read
    // first is the one kept.
    memory.files["req.abc"] = "old\r\nLobby\r\nGAMES\r\nnew\r\nlobby\r\n";
  }
};

TEST(RunDriverTest, TypicalRunPrunesAndSortsTheRequests) {
  TypicalDisk disk;
  DriverRun r = run(disk.fs, {"sorvadel", "room.dat", "netid.cit", "req.abc"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console.errText, "");
  // The counts in order: 2 net rooms, 3 network IDs, 2 deleted rooms, 4 different requests and 2
  // rooms left.
  EXPECT_EQ(r.console.outText,
            kBanner + expected::roomFileRead(2) + expected::networkIdFileRead(3) +
                expected::deletedRooms(2) + expected::requestFileRead("req.abc", 4) +
                expected::roomsLeft(2) + expected::writing("req.abc") + "\n" + expected::kDone);
  // In the rewritten file a line break stands before each name and none follows the last.
  EXPECT_EQ(disk.memory.files.at("req.abc"), "\r\nLobby\r\nnew");
  // Still just the three inputs: the rewrite must leave no extra file beside them.
  EXPECT_EQ(disk.memory.files.size(), 3u);
  EXPECT_EQ(disk.memory.openCount(), 0);
}

// The usage text contains the invocation name, so this has to be the same word that the
// command-line test puts first in its arguments.
const std::string kUsage = expected::usage("./bin/sorvadel");

struct CommandLineCase {
  const char* label;
  std::vector<const char*> arguments;  // after the invocation name
  int status;
  std::string out;  // after the banner
  std::string err;
};

// GoogleTest finds this by the type of its argument and shows the label when a case fails, instead
// of the bytes of the struct.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
  *os << c.label;
}

class DriverCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

// No case here has exactly three arguments, the one count with which the driver goes on to the
// files.
TEST_P(DriverCommandLineTest, AnswersOrRefusesWithoutTouchingAFile) {
  const CommandLineCase& c = GetParam();
  TypicalDisk disk;
  const std::string requests = disk.memory.files.at("req.abc");
  std::vector<const char*> argv{"./bin/sorvadel"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  DriverRun r = run(disk.fs, argv);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.console.outText, kBanner + c.out);
  EXPECT_EQ(r.console.errText, c.err);
  // The separate texts cannot show order across the two streams; the merged one proves that the
  // banner precedes even what goes to standard error.
  EXPECT_EQ(r.console.merged, kBanner + c.out + c.err) << "the banner comes first";
  EXPECT_EQ(disk.fs.callCount(Call::kOpenForReading), 0);
  EXPECT_EQ(disk.fs.callCount(Call::kOpenForWriting), 0);
  EXPECT_EQ(disk.memory.files.at("req.abc"), requests);
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores. Help and the version are answered just for the exact word given alone; beside
// any other argument the same word leads to the usage text and status 1.
INSTANTIATE_TEST_SUITE_P(
    Arguments, DriverCommandLineTest,
    ::testing::Values(
        CommandLineCase{"none", {}, 1, "", kUsage},
        CommandLineCase{"two_paths", {"room.dat", "netid.cit"}, 1, "", kUsage},
        CommandLineCase{"four_paths", {"room.dat", "netid.cit", "req.abc", "extra"}, 1, "", kUsage},
        CommandLineCase{"help", {"--help"}, 0, expected::help("./bin/sorvadel"), ""},
        CommandLineCase{"version", {"--version"}, 0, expected::kVersion, ""},
        CommandLineCase{"short_help", {"-h"}, 1, "", kUsage},
        CommandLineCase{"help_spelled_otherwise", {"-help"}, 1, "", kUsage},
        CommandLineCase{"help_and_a_path", {"--help", "req.abc"}, 1, "", kUsage},
        CommandLineCase{"help_and_the_version", {"--help", "--version"}, 1, "", kUsage},
        CommandLineCase{"version_and_two_paths", {"--version", "netid.cit"}, 1, "", kUsage},
        CommandLineCase{
            "help_among_four", {"--help", "room.dat", "netid.cit", "req.abc"}, 1, "", kUsage}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.label; });

// Three arguments are three paths, whatever they look like.
TEST(RunDriverTest, OptionWordsAmongThreeArgumentsArePaths) {
  // Each word names a real room file here, so the run must complete as usual instead of printing
  // help or the version.
  for (const char* word : {"--version", "--help"}) {
    TypicalDisk disk;
    disk.memory.files[word] = roomFile();
    DriverRun r = run(disk.fs, {"sorvadel", word, "netid.cit", "req.abc"});
    EXPECT_EQ(r.status, 0) << word << ": " << r.console.errText;
    EXPECT_EQ(r.console.merged.find(expected::usage("sorvadel")), std::string::npos) << word;
    EXPECT_EQ(disk.memory.files.at("req.abc"), "\r\nLobby\r\nnew") << word;
  }
  // No file has this name, so the run must fail on opening it as the request file, which shows
  // that the third word is a path too.
  TypicalDisk disk;
  DriverRun r = run(disk.fs, {"sorvadel", "room.dat", "netid.cit", "--version"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console.errText, expected::error(expected::cannotBeOpened("--version")));
}

// The request file as one of the console streams: refused before the
// banner, reported on the other stream, and the file left as it was.
TEST(RunDriverTest, ConsoleStreamThatIsTheRequestFileIsRefusedFirst) {
  struct Case {
    std::vector<int> streams;
    std::string out;
    std::string err;
  };
  // With both streams being the request file there is nowhere left to report, so the third case
  // expects silence and only the status tells of the refusal.
  for (const Case& c :
       {Case{{kStandardOutput}, "", expected::error(expected::alsoStandardOutput("req.abc"))},
        Case{{kStandardError}, expected::error(expected::alsoStandardError("req.abc")), ""},
        Case{{kStandardOutput, kStandardError}, "", ""}}) {
    TypicalDisk disk;
    for (const int stream : c.streams) disk.memory.streams[stream] = "req.abc";
    const std::string requests = disk.memory.files.at("req.abc");
    DriverRun r = run(disk.fs, {"sorvadel", "room.dat", "netid.cit", "req.abc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console.outText, c.out);
    EXPECT_EQ(r.console.errText, c.err);
    EXPECT_EQ(disk.memory.files.at("req.abc"), requests);
    EXPECT_EQ(disk.memory.openCount(), 0);
  }
  // The opposite case: only the request file is compared with the streams, so a run whose standard
  // output is another input goes through.
  TypicalDisk disk;
  disk.memory.streams[kStandardOutput] = "netid.cit";
  EXPECT_EQ(run(disk.fs, {"sorvadel", "room.dat", "netid.cit", "req.abc"}).status, 0)
      << "another file as standard output is no concern of the request file's";
}

// One step made to fail, either by taking a file away or by failing the nth call of one kind. With
// nth at 0 no call is made to fail and failingCall is ignored.
struct FailureCase {
  const char* label;
  const char* missing;  // a file taken away, or nullptr
  Call failingCall;
  int nth;
  std::string mergedTail;  // what follows the banner
  // How many times the run opens a file for reading, and for writing: no
  // file is opened after the step that fails.
  int opensForReading;
  // An open that is made to fail still counts: request_file_not_writable expects 1 here.
  int opensForWriting;
  // The default lets a case leave this out; only the invalid room file sets it.
  std::string roomDat = roomFile();  // what room.dat holds, if it is there
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.label;
}

class RunDriverFailureTest : public ::testing::TestWithParam<FailureCase> {};

// The error text must follow directly after the unfinished line of the step that failed, so the
// merged transcript is compared whole.
TEST_P(RunDriverFailureTest, ReportsOnTheOpenLineAndKeepsTheRequests) {
  const FailureCase& c = GetParam();
  TypicalDisk disk;
  const std::string requests = disk.memory.files.at("req.abc");
  // Must come before the erase below: assigning afterwards would bring a missing room.dat back.
  disk.memory.files["room.dat"] = c.roomDat;
  if (c.missing) disk.memory.files.erase(c.missing);
  if (c.nth) disk.fs.failCall(c.failingCall, c.nth, EACCES);
  DriverRun r = run(disk.fs, {"sorvadel", "room.dat", "netid.cit", "req.abc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console.merged, kBanner + c.mergedTail);
  EXPECT_EQ(disk.fs.callCount(Call::kOpenForReading), c.opensForReading);
  EXPECT_EQ(disk.fs.callCount(Call::kOpenForWriting), c.opensForWriting);
  // A request file that was taken away has no contents to compare, and at() would throw for it.
  // The empty string stands in because a std::string cannot be built from a null pointer.
  if (std::string(c.missing ? c.missing : "") != "req.abc") {
    EXPECT_EQ(disk.memory.files.at("req.abc"), requests);
  }
  EXPECT_EQ(disk.memory.openCount(), 0);
}

// The transcript up to the start of the request file's line, where an error in opening or reading
// that file appears.
const std::string kRead = expected::roomFileRead(2) + expected::networkIdFileRead(3) +
                          expected::deletedRooms(2) + expected::requestFilePrefix("req.abc");
// The transcript up to the start of the writing line, where an error in the rewrite appears.
const std::string kAllRead = expected::roomFileRead(2) + expected::networkIdFileRead(3) +
                             expected::deletedRooms(2) + expected::requestFileRead("req.abc", 4) +
                             expected::roomsLeft(2) + expected::writing("req.abc");

// The cases follow the order of the run. The third read is the first to reach the request file, so
// a change in how the other two files are read moves that failure elsewhere. Missing files add
// nothing to the opens for reading, which gives 0, 1 and 2 for the three inputs; the case that
// gets as far as the rename expects 4. The invalid room file passes its length because it contains
// zero bytes, at which a plain literal would be cut short.
INSTANTIATE_TEST_SUITE_P(
    Steps, RunDriverFailureTest,
    ::testing::Values(
        FailureCase{
            "room_file_missing",
            "room.dat",
            {},
            0,
            expected::kRoomFilePrefix + expected::error(expected::cannotBeOpened("room.dat")),
            0,
            0},
        FailureCase{"room_file_invalid",
                    nullptr,
                    {},
                    0,
                    expected::kRoomFilePrefix + expected::error(expected::kInvalidRoomFile),
                    1,
                    0,
                    std::string("\x10\0\0\0", 4)},
        FailureCase{"netid_file_missing",
                    "netid.cit",
                    {},
                    0,
                    expected::roomFileRead(2) + expected::kNetworkIdFilePrefix +
                        expected::error(expected::cannotBeOpened("netid.cit")),
                    1,
                    0},
        FailureCase{"request_file_missing",
                    "req.abc",
                    {},
                    0,
                    kRead + expected::error(expected::cannotBeOpened("req.abc")),
                    2,
                    0},
        FailureCase{"request_file_unreadable", nullptr, Call::kRead, 3,
                    kRead + expected::error(expected::cannotBeRead("req.abc")), 3, 0},
        FailureCase{"request_file_not_writable", nullptr, Call::kOpenForWriting, 1,
                    kAllRead + expected::error(expected::cannotBeOpened("req.abc")), 3, 1},
        FailureCase{"request_file_not_replaced", nullptr, Call::kRename, 1,
                    kAllRead + expected::error(expected::cannotBeWritten("req.abc")), 4, 1}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

// The summaries need only be a part of the transcript, so a case can name just the counts that
// matter to it.
struct OutcomeCase {
  const char* label;
  std::string netids;
  std::string requests;
  std::string summaries;  // the two comparisons' counts and the request count
  std::string rewritten;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.label;
}

class RunDriverOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(RunDriverOutcomeTest, RewritesTheRequestFile) {
  const OutcomeCase& c = GetParam();
  MemoryFileSystem fs;
  fs.files["room.dat"] = roomFile();
  fs.files["netid.cit"] = c.netids;
  fs.files["req.abc"] = c.requests;
  DriverRun r = run(fs, {"sorvadel", "room.dat", "netid.cit", "req.abc"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.console.outText.find(c.summaries), std::string::npos) << r.console.outText;
  EXPECT_EQ(fs.files.at("req.abc"), c.rewritten);
}

// Names are matched without regard to case but otherwise exactly: "OLD ROOM" goes with the deleted
// "Old Room", while "old room " with its trailing space stays. The order ignores case too, so
// CHAT, lobby and Never Listed come out in that sequence, where plain byte order would put lobby
// last. When no request is left, the file becomes empty, without even a line break. The request
// shaped like a network ID is accepted because the network ID file lists one itself; the driver
// refuses such a file only when that count is 0.
INSTANTIATE_TEST_SUITE_P(
    Runs, RunDriverOutcomeTest,
    ::testing::Values(
        OutcomeCase{"nothing_deleted", "#\"Lobby\"\r\n#\"CHAT\"\r\n", "lobby\r\nzoo\r\nLOBBY\r\n",
                    expected::deletedRooms(0) + expected::requestFileRead("req.abc", 2) +
                        expected::roomsLeft(2),
                    "\r\nlobby\r\nzoo"},
        OutcomeCase{"empty_request_file", "#\"Old\"\r\n", "",
                    expected::deletedRooms(1) + expected::requestFileRead("req.abc", 0) +
                        expected::roomsLeft(0),
                    ""},
        OutcomeCase{"every_request_deleted", "#\"Old\"\r\n#\"Gone\"\r\n", "OLD\r\ngone\r\n",
                    expected::deletedRooms(2), ""},
        OutcomeCase{"case_differs_from_the_deleted_room", "#\"Old Room\"\r\n",
                    "OLD ROOM\r\nold room \r\n", expected::roomsLeft(1), "\r\nold room "},
        // A request written as a network ID line is an odd name, not a sign
        // that the network ID file was given in the request file's place.
        OutcomeCase{"request_shaped_like_a_network_id", "#\"Old\"\r\n", "#\"Lobby\"\r\nold\r\n",
                    expected::deletedRooms(1) + expected::requestFileRead("req.abc", 2) +
                        expected::roomsLeft(1),
                    "\r\n#\"Lobby\""},
        // Requests for a net room listed as a network ID, and for a name
        // listed nowhere, are kept, spelt as they were.
        OutcomeCase{"net_room_and_unlisted_requests_kept", "#\"LOBBY\"\r\n#\"chat\"\r\n",
                    "lobby\r\nCHAT\r\nNever Listed\r\n",
                    expected::deletedRooms(0) + expected::requestFileRead("req.abc", 3) +
                        expected::roomsLeft(3),
                    "\r\nCHAT\r\nlobby\r\nNever Listed"}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.label; });

// A run in which the request path names one of the other two inputs as well.
struct OtherInputCase {
  const char* label;
  const char* netidPath;
  const char* requestPath;
  std::string report;
};

void PrintTo(const OtherInputCase& c, std::ostream* os) {
  *os << c.label;
}

class RunDriverOtherInputTest : public ::testing::TestWithParam<OtherInputCase> {};

// The refusal comes after the request file has been read and the rooms left compared, but before
// the rewrite begins. That is why the transcript ends with that comparison and the error, and why
// no file is opened for writing.
TEST_P(RunDriverOtherInputTest, IsNeverRewritten) {
  const OtherInputCase& c = GetParam();
  TypicalDisk disk;
  disk.memory.files["both.txt"] = "#\"Lobby\"\r\n#\"Old\"\r\nOld\r\n";
  // A copy of the whole disk, so that a change to any file, or an extra one, is noticed.
  const auto before = disk.memory.files;
  DriverRun r = run(disk.fs, {"sorvadel", "room.dat", c.netidPath, c.requestPath});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.console.merged.ends_with(expected::kRoomsLeft + c.report)) << r.console.merged;
  EXPECT_EQ(r.console.errText, c.report);
  EXPECT_EQ(disk.memory.files, before);
  EXPECT_EQ(disk.fs.callCount(Call::kOpenForWriting), 0);
  EXPECT_EQ(disk.memory.openCount(), 0);
}

// Both cases are settled by file identity, before the driver considers what the request file
// holds: the first matches the room file, the second the network ID file.
INSTANTIATE_TEST_SUITE_P(
    Misplaced, RunDriverOtherInputTest,
    ::testing::Values(OtherInputCase{"room_file", "netid.cit", "room.dat",
                                     expected::error(expected::alsoTheRoomFile("room.dat"))},
                      OtherInputCase{"network_id_file", "both.txt", "both.txt",
                                     expected::error(expected::alsoTheNetworkIdFile("both.txt"))}),
    [](const ::testing::TestParamInfo<OtherInputCase>& info) { return info.param.label; });

}  // namespace
}  // namespace sorvadel
