#include "app/run_driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/version.h"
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

const std::string kBanner = "Sorvadel v" SORVADEL_VERSION
                            " -- roomreq.??? file manager extraordinaire!\n"
                            "by Tamsker @ Tamsker's Brindlemoot.\n";

// Net rooms Lobby and Chat; Games is a local room.
std::string roomFile() {
  return testing::roomFile(248, {{0x81, "Lobby"}, {0x01, "Games"}, {0xFF, "Chat"}});
}

struct DriverRun {
  int status;
  RecordingConsole console;
};

DriverRun run(FileSystem& fs, std::vector<const char*> argv) {
  DriverRun result{0, {}};
  result.status =
      runCatchingOutOfMemory(static_cast<int>(argv.size()), argv.data(), fs, result.console);
  return result;
}

// The typical files, on a disk that can be made to fail.
struct TypicalDisk : testing::TestDisk {
  TypicalDisk() {
    memory.files["room.dat"] = roomFile();
    memory.files["netid.cit"] = "#\"Lobby\"\r\n#\"Games\"\r\n#\"Old\"\r\n";
    memory.files["req.abc"] = "old\r\nLobby\r\nGAMES\r\nnew\r\nlobby\r\n";
  }
};

TEST(RunDriverTest, TypicalRunPrunesAndSortsTheRequests) {
  TypicalDisk disk;
  DriverRun r = run(disk.fs, {"sorvadel", "room.dat", "netid.cit", "req.abc"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console.errText, "");
  EXPECT_EQ(r.console.outText,
            kBanner +
                "Reading in room.dat...\rReading in room.dat... 2 net rooms.\n"
                "Reading in netid.cit...\rReading in netid.cit... 3 net ID's\n"
                "Comparing vRoomDat and vNetidCit... 2 deleted rooms.\n"
                "Reading in room request req.abc...\rReading in room request req.abc... 4 room "
                "requests.\n"
                "Comparing vRoomreq and vDeleted... 2 rooms left.\n"
                "Writing new room request req.abc...\n"
                "Done with operation!\n");
  EXPECT_EQ(disk.memory.files.at("req.abc"), "\r\nLobby\r\nnew");
  EXPECT_EQ(disk.memory.files.size(), 3u);
  EXPECT_EQ(disk.memory.openCount(), 0);
}

const std::string kUsage =
    "Command-line format is:\n"
    "  ./bin/sorvadel room.dat netid.cit roomreq.abc\n"
    "room.dat    is the path and filename of your room.dat,\n"
    "netid.cit   is the path and filename of your netid.cit,\n"
    "roomreq.abc is the path and filename of the roomreq to process.\n";

struct CommandLineCase {
  const char* label;
  std::vector<const char*> arguments;  // after the invocation name
  int status;
  std::string out;  // after the banner
  std::string err;
};

class DriverCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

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
  EXPECT_EQ(r.console.merged, kBanner + c.out + c.err) << "the banner comes first";
  EXPECT_EQ(disk.fs.callCount(Call::kOpenForReading), 0);
  EXPECT_EQ(disk.fs.callCount(Call::kOpenForWriting), 0);
  EXPECT_EQ(disk.memory.files.at("req.abc"), requests);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, DriverCommandLineTest,
    ::testing::Values(
        CommandLineCase{"none", {}, 1, "", kUsage},
        CommandLineCase{"two_paths", {"room.dat", "netid.cit"}, 1, "", kUsage},
        CommandLineCase{"four_paths", {"room.dat", "netid.cit", "req.abc", "extra"}, 1, "", kUsage},
        CommandLineCase{
            "help", {"--help"}, 0, kUsage + "The manual page tells more: man sorvadel\n", ""},
        CommandLineCase{"version", {"--version"}, 0, "", ""},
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
  for (const char* word : {"--version", "--help"}) {
    TypicalDisk disk;
    disk.memory.files[word] = roomFile();
    DriverRun r = run(disk.fs, {"sorvadel", word, "netid.cit", "req.abc"});
    EXPECT_EQ(r.status, 0) << word << ": " << r.console.errText;
    EXPECT_EQ(r.console.outText.find("Command-line format"), std::string::npos) << word;
    EXPECT_EQ(disk.memory.files.at("req.abc"), "\r\nLobby\r\nnew") << word;
  }
  TypicalDisk disk;
  DriverRun r = run(disk.fs, {"sorvadel", "room.dat", "netid.cit", "--version"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console.errText, "Error: --version cannot be opened.\n");
}

// The request file as one of the console streams: refused before the
// banner, reported on the other stream, and the file left as it was.
TEST(RunDriverTest, ConsoleStreamThatIsTheRequestFileIsRefusedFirst) {
  struct Case {
    std::vector<int> streams;
    std::string out;
    std::string err;
  };
  for (const Case& c : {Case{{kStandardOutput}, "", "Error: req.abc is also standard output.\n"},
                        Case{{kStandardError}, "Error: req.abc is also standard error.\n", ""},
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
  TypicalDisk disk;
  disk.memory.streams[kStandardOutput] = "netid.cit";
  EXPECT_EQ(run(disk.fs, {"sorvadel", "room.dat", "netid.cit", "req.abc"}).status, 0)
      << "another file as standard output is no concern of the request file's";
}

struct FailureCase {
  const char* label;
  const char* missing;  // a file taken away, or nullptr
  Call failingCall;
  int nth;
  std::string mergedTail;  // what follows the banner
};

class RunDriverFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RunDriverFailureTest, ReportsOnTheOpenLineAndKeepsTheRequests) {
  const FailureCase& c = GetParam();
  TypicalDisk disk;
  const std::string requests = disk.memory.files.at("req.abc");
  if (c.missing) disk.memory.files.erase(c.missing);
  if (c.nth) disk.fs.failCall(c.failingCall, c.nth, EACCES);
  DriverRun r = run(disk.fs, {"sorvadel", "room.dat", "netid.cit", "req.abc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console.merged, kBanner + c.mergedTail);
  if (std::string(c.missing ? c.missing : "") != "req.abc") {
    EXPECT_EQ(disk.memory.files.at("req.abc"), requests);
  }
  EXPECT_EQ(disk.memory.openCount(), 0);
}

const std::string kRead =
    "Reading in room.dat...\rReading in room.dat... 2 net rooms.\n"
    "Reading in netid.cit...\rReading in netid.cit... 3 net ID's\n"
    "Comparing vRoomDat and vNetidCit... 2 deleted rooms.\n"
    "Reading in room request req.abc...";
const std::string kAllRead = kRead +
                             "\rReading in room request req.abc... 4 room requests.\n"
                             "Comparing vRoomreq and vDeleted... 2 rooms left.\n"
                             "Writing new room request req.abc...";

INSTANTIATE_TEST_SUITE_P(
    Steps, RunDriverFailureTest,
    ::testing::Values(
        FailureCase{"room_file_missing",
                    "room.dat",
                    {},
                    0,
                    "Reading in room.dat...Error: room.dat cannot be opened.\n"},
        FailureCase{"netid_file_missing",
                    "netid.cit",
                    {},
                    0,
                    "Reading in room.dat...\rReading in room.dat... 2 net rooms.\n"
                    "Reading in netid.cit...Error: netid.cit cannot be opened.\n"},
        FailureCase{
            "request_file_missing", "req.abc", {}, 0, kRead + "Error: req.abc cannot be opened.\n"},
        FailureCase{"request_file_unreadable", nullptr, Call::kRead, 5,
                    kRead + "Error: req.abc cannot be read.\n"},
        FailureCase{"request_file_not_writable", nullptr, Call::kOpenForWriting, 1,
                    kAllRead + "Error: req.abc cannot be opened.\n"},
        FailureCase{"request_file_not_replaced", nullptr, Call::kRename, 1,
                    kAllRead + "Error: req.abc cannot be written.\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

struct OutcomeCase {
  const char* label;
  std::string netids;
  std::string requests;
  std::string summaries;  // the two comparisons' counts and the request count
  std::string rewritten;
};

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

INSTANTIATE_TEST_SUITE_P(
    Runs, RunDriverOutcomeTest,
    ::testing::Values(
        OutcomeCase{"nothing_deleted", "#\"Lobby\"\r\n#\"CHAT\"\r\n", "lobby\r\nzoo\r\nLOBBY\r\n",
                    " 0 deleted rooms.\nReading in room request req.abc...\rReading in room "
                    "request req.abc... 2 room requests.\nComparing vRoomreq and vDeleted... 2 "
                    "rooms left.\n",
                    "\r\nlobby\r\nzoo"},
        OutcomeCase{"empty_request_file", "#\"Old\"\r\n", "",
                    " 1 deleted rooms.\nReading in room request req.abc...\rReading in room "
                    "request req.abc... 0 room requests.\nComparing vRoomreq and vDeleted... 0 "
                    "rooms left.\n",
                    ""},
        OutcomeCase{"every_request_deleted", "#\"Old\"\r\n#\"Gone\"\r\n", "OLD\r\ngone\r\n",
                    " 2 deleted rooms.\n", ""},
        OutcomeCase{"case_differs_from_the_deleted_room", "#\"Old Room\"\r\n",
                    "OLD ROOM\r\nold room \r\n", " 1 rooms left.\n", "\r\nold room "}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.label; });

TEST(RunDriverTest, RoomFileFailureOpensNothingElse) {
  TypicalDisk disk;
  disk.memory.files["room.dat"] = std::string("\x10\0\0\0", 4);
  DriverRun r = run(disk.fs, {"sorvadel", "room.dat", "netid.cit", "req.abc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.console.errText, "Error: room.dat is in an invalid format.\n");
  EXPECT_EQ(disk.fs.callCount(Call::kOpenForReading), 1);
  EXPECT_EQ(disk.fs.callCount(Call::kOpenForWriting), 0);
}

struct OtherInputCase {
  const char* label;
  const char* netidPath;
  const char* requestPath;
  const char* report;
};

class RunDriverOtherInputTest : public ::testing::TestWithParam<OtherInputCase> {};

TEST_P(RunDriverOtherInputTest, IsNeverRewritten) {
  const OtherInputCase& c = GetParam();
  TypicalDisk disk;
  disk.memory.files["both.txt"] = "#\"Lobby\"\r\n#\"Old\"\r\nOld\r\n";
  const auto before = disk.memory.files;
  DriverRun r = run(disk.fs, {"sorvadel", "room.dat", c.netidPath, c.requestPath});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.console.merged.ends_with(" rooms left.\n" + std::string(c.report)))
      << r.console.merged;
  EXPECT_EQ(r.console.errText, c.report);
  EXPECT_EQ(disk.memory.files, before);
  EXPECT_EQ(disk.fs.callCount(Call::kOpenForWriting), 0);
  EXPECT_EQ(disk.memory.openCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Misplaced, RunDriverOtherInputTest,
    ::testing::Values(OtherInputCase{"room_file", "netid.cit", "room.dat",
                                     "Error: room.dat is also the room file.\n"},
                      OtherInputCase{"network_id_file", "both.txt", "both.txt",
                                     "Error: both.txt is also the network ID file.\n"}),
    [](const ::testing::TestParamInfo<OtherInputCase>& info) { return info.param.label; });

TEST(RunDriverTest, NetRoomAndUnlistedRequestsAreNeverRemoved) {
  MemoryFileSystem fs;
  fs.files["room.dat"] = roomFile();
  fs.files["netid.cit"] = "#\"LOBBY\"\r\n#\"chat\"\r\n";
  fs.files["req.abc"] = "lobby\r\nCHAT\r\nNever Listed\r\n";
  DriverRun r = run(fs, {"sorvadel", "room.dat", "netid.cit", "req.abc"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fs.files.at("req.abc"), "\r\nCHAT\r\nlobby\r\nNever Listed");
}

}  // namespace
}  // namespace sorvadel
