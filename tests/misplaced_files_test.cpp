// The operator's mistakes, run on the built tool: arguments in the wrong
// order, one input given twice under other names, a path that is no regular
// file. None of them may cost a file.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/expected_texts.h"
#include "support/room_files.h"
#include "support/temporary_folder.h"
#include "support/tool_process.h"

namespace sorvadel::testing {
namespace {

// The tests here fill a new temporary folder with the same three small inputs, run the tool and
// look at its exit status, its console text and what is on disk afterwards. startingFiles()
// supplies both the bytes written before the run and the bytes expected after it, so a refusal has
// to show in unchanged files and not only in its message. MistakeTest works from a table whose
// cases may add links or files before the run and name the files that a successful run rewrites.
// ConsoleStreamTest covers console output that goes into the request file, and the last test
// passes a device as the request file.
const std::string kRequests = "OLD\r\nLobby\r\ngames\r\nchat\r\n";
// The letter case differs from kRequests on purpose: "OLD" and "games" there must match "Old" and
// "Games" here. "chat" is not listed here, so it stays a request even when there is no net room.
const std::string kNetids = "#netid \"Lobby\"\r\n#netid \"Games\"\r\n#netid \"Old\"\r\n";

using Files = std::map<std::string, std::string>;

// Lobby and Chat are net rooms; Games and Old are gone.
Files startingFiles() {
  // With these files a good run turns the requests into "\r\nchat\r\nLobby": OLD and games are
  // listed network IDs without a net room and go, Lobby is listed but still a room, and chat is
  // not listed. The result is sorted, starts with a blank line and has no line end after the last
  // name.
  return {{"room.dat", roomFile(300, {{0x81, "Lobby"}, {0xFF, "Chat"}}, "", '\x55')},
          {"netid.cit", kNetids},
          {"req.abc", kRequests}};
}

// The table fills this struct by position, so a field added or moved here shifts the values of
// every case.
struct MistakeCase {
  const char* label;
  // The three arguments, names in the test's folder.
  std::vector<std::string> arguments;
  // Run before the tool: links or other files beside the starting ones.
  std::function<void(const TemporaryFolder&)> prepare;
  // 0 also requires the closing text at the end of standard output, and any other status requires
  // that it is not there.
  int exitStatus;
  // The text of the report, where "@" stands for the test's folder.
  std::string report;
  // The files that differ from the starting ones afterwards.
  Files changed;
};

// GoogleTest finds this overload by the type's namespace and prints the label instead of a dump of
// the object's bytes.
void PrintTo(const MistakeCase& c, std::ostream* os) {
  *os << c.label;
}

// The device test below is a plain TEST under the same suite name. The two do not clash, because
// the cases of this one are registered with the prefix "Mistakes/".
class MistakeTest : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(MistakeTest, LeavesEveryFileAsItShould) {
  const MistakeCase& c = GetParam();
  TemporaryFolder folder;
  Files files = startingFiles();
  for (const auto& [name, bytes] : files) folder.write(name, bytes);
  // A case that gives nullptr leaves the std::function empty, and calling an empty one would
  // throw.
  if (c.prepare) c.prepare(folder);
  // Listed after prepare, so that the links and files it made count as entries that must still be
  // there, and before the run, so that anything the tool leaves shows as a difference.
  const std::vector<std::string> entries = folder.entries();
  for (const std::string& entry : entries) {
    // What prepare added is expected to keep its present bytes. A link is read through to its
    // target, so the bytes expected under its name are those of the file it leads to.
    if (!files.count(entry)) files[entry] = folder.read(entry);
  }
  // Applied last, so that the new content replaces the bytes recorded above, also for a request
  // file that prepare wrote.
  for (const auto& [name, bytes] : c.changed) files[name] = bytes;

  ToolRun run;
  for (const std::string& argument : c.arguments) run.arguments.push_back(folder.pathOf(argument));
  const ToolResult result = runTool(run);

  EXPECT_EQ(result.exitStatus, c.exitStatus);
  std::string report = c.report;
  // Only the first "@" is replaced, so a report can name one path in the folder.
  if (const std::size_t at = report.find('@'); at != std::string::npos) {
    report.replace(at, 1, folder.path());
  }
  // An empty report means that standard error must stay empty, not that it goes unchecked.
  EXPECT_EQ(result.err, report.empty() ? "" : consoleText(expected::error(report)));
  EXPECT_EQ(result.out.ends_with(consoleText(expected::kDone)), c.exitStatus == 0);
  EXPECT_EQ(folder.entries(), entries) << "nothing is left behind";
  for (const auto& [name, bytes] : files) EXPECT_EQ(folder.read(name), bytes) << name;
}

void hardLink(const TemporaryFolder& folder, const std::string& target, const std::string& name) {
  std::filesystem::create_hard_link(folder.pathOf(target), folder.pathOf(name));
}

const std::string& kInvalid = expected::kInvalidRoomFile;

INSTANTIATE_TEST_SUITE_P(
    Mistakes, MistakeTest,
    ::testing::Values(
        MistakeCase{"request_file_as_room_file",
                    {"req.abc", "netid.cit", "room.dat"},
                    nullptr,
                    1,
                    kInvalid,
                    {}},
        MistakeCase{"network_id_file_as_room_file",
                    {"netid.cit", "netid.cit", "req.abc"},
                    nullptr,
                    1,
                    kInvalid,
                    {}},
        MistakeCase{"text_file_as_room_file",
                    {"notes.txt", "netid.cit", "req.abc"},
                    [](const TemporaryFolder& folder) {
                      // The first four bytes, "nnnn", read as a length give 0x6E6E6E6E, or
                      // 1,852,730,990, far more than the 100,002 bytes of this file.
                      folder.write("notes.txt", std::string(100000, 'n') + "\r\n");
                    },
                    1,
                    kInvalid,
                    {}},
        MistakeCase{"room_file_as_request_file",
                    {"room.dat", "netid.cit", "room.dat"},
                    nullptr,
                    1,
                    expected::alsoTheRoomFile("@/room.dat"),
                    {}},
        MistakeCase{"network_id_file_as_request_file",
                    {"room.dat", "netid.cit", "netid.cit"},
                    nullptr,
                    1,
                    expected::alsoTheNetworkIdFile("@/netid.cit"),
                    {}},
        MistakeCase{
            "room_file_by_a_hard_link",
            {"room.dat", "netid.cit", "rooms.lnk"},
            [](const TemporaryFolder& folder) { hardLink(folder, "room.dat", "rooms.lnk"); },
            1,
            expected::alsoTheRoomFile("@/rooms.lnk"),
            {}},
        MistakeCase{"network_id_file_by_a_hard_link",
                    {"room.dat", "netid.cit", "ids.lnk"},
                    [](const TemporaryFolder& folder) { hardLink(folder, "netid.cit", "ids.lnk"); },
                    1,
                    expected::alsoTheNetworkIdFile("@/ids.lnk"),
                    {}},
#ifndef _WIN32
        MistakeCase{"room_file_by_a_symbolic_link",
                    {"room.dat", "netid.cit", "rooms.lnk"},
                    [](const TemporaryFolder& folder) {
                      // A relative target is resolved from the folder that holds the link, so this
                      // works whatever the working directory is. A failed ASSERT here leaves only
                      // the lambda: the failure is recorded, but the test body goes on.
                      ASSERT_EQ(::symlink("room.dat", folder.pathOf("rooms.lnk").c_str()), 0);
                    },
                    1,
                    expected::alsoTheRoomFile("@/rooms.lnk"),
                    {}},
        MistakeCase{"network_id_file_by_a_symbolic_link",
                    {"room.dat", "netid.cit", "ids.lnk"},
                    [](const TemporaryFolder& folder) {
                      // This link holds the target's path with its folder, where the room file's
                      // link holds a bare name, so both forms are covered.
                      ASSERT_EQ(::symlink(folder.pathOf("netid.cit").c_str(),
                                          folder.pathOf("ids.lnk").c_str()),
                                0);
                    },
                    1,
                    expected::alsoTheNetworkIdFile("@/ids.lnk"),
                    {}},
#endif
        MistakeCase{"last_two_paths_swapped",
                    {"room.dat", "req.abc", "netid.cit"},
                    nullptr,
                    1,
                    expected::aNetworkIdFile("@/netid.cit"),
                    {}},
        // A request name that reads as a network ID is refused only when the
        // network ID file lists none.
        MistakeCase{"request_name_shaped_as_a_network_id",
                    {"room.dat", "netid.cit", "hash.abc"},
                    [](const TemporaryFolder& folder) {
                      // netid.cit does list network IDs here, so the first line is taken as an
                      // ordinary request name. It equals none of the listed names and is kept, and
                      // only the layout of the file changes.
                      folder.write("hash.abc", "#netid \"Old\"\r\nchat\r\n");
                    },
                    0,
                    "",
                    {{"hash.abc", "\r\n#netid \"Old\"\r\nchat"}}},
        MistakeCase{"room_file_by_a_copy",
                    {"room.dat", "netid.cit", "copy.dat"},
                    [](const TemporaryFolder& folder) {
                      // A copy is a different file with the same bytes, so comparing file
                      // identities cannot catch it. The expected report is therefore aRoomFile,
                      // which goes by content, and not alsoTheRoomFile as for the links.
                      folder.write("copy.dat", folder.read("room.dat"));
                    },
                    1,
                    expected::aRoomFile("@/copy.dat"),
                    {}},
        // Two blank lines at the start of a request file of 161 MiB read as
        // a record length that fits: taken for a room file, it passes.
        MistakeCase{"first_and_last_paths_swapped",
                    {"big.abc", "netid.cit", "room.dat"},
                    [](const TemporaryFolder& folder) {
                      // The bytes 0D 0A 0D 0A, read as a little-endian number, are 0x0A0D0A0D, or
                      // 168,626,701.
                      std::string requests = "\r\n\r\nLobby\r\nOld\r\n";
                      // resize keeps the lines at the start and fills up with 'r'. The size
                      // follows from the length that the first four bytes spell, plus those four
                      // bytes themselves, so a shorter file would no longer hold the record it
                      // claims.
                      requests.resize(std::size_t{0x0A0D0A0D} + 4 + 6, 'r');
                      folder.write("big.abc", requests + "\r\nChat\r\n");
                    },
                    1,
                    expected::aRoomFile("@/room.dat"),
                    {}},
        // No net room is left, so every listed room is deleted.
        MistakeCase{
            "header_only_room_file",
            {"empty.dat", "netid.cit", "req.abc"},
            [](const TemporaryFolder& folder) { folder.write("empty.dat", lengthField(300)); },
            0,
            "",
            {{"req.abc", "\r\nchat"}}},
        MistakeCase{
            "longest_request_name",
            {"room.dat", "netid.cit", std::string(255, 'r')},
            [](const TemporaryFolder& folder) { folder.write(std::string(255, 'r'), kRequests); },
            0,
            "",
            {{std::string(255, 'r'), "\r\nchat\r\nLobby"}}}),
    [](const ::testing::TestParamInfo<MistakeCase>& info) { return info.param.label; });

#ifndef _WIN32
// A console stream appended to the request file: refused before anything is
// written to either stream, and reported on the other one if it is not the
// file too.
struct StreamCase {
  const char* label;
  bool outputIsTheFile;
  bool errorIsTheFile;
  std::string out;  // "@" stands for the test's folder
  // Empty when this stream is the file, since the text then has nowhere to go. With both streams
  // on the file, the exit status is the only sign of the refusal.
  std::string err;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.label;
}

class ConsoleStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ConsoleStreamTest, RequestFileAsAConsoleStreamIsRefused) {
  const StreamCase& c = GetParam();
  TemporaryFolder folder;
  const Files files = startingFiles();
  for (const auto& [name, bytes] : files) folder.write(name, bytes);
  ToolRun run;
  for (const char* name : {"room.dat", "netid.cit", "req.abc"}) {
    run.arguments.push_back(folder.pathOf(name));
  }
  // The two are set independently, so the "both" case sends both streams to the one file.
  if (c.outputIsTheFile) run.outputAppendedTo = folder.pathOf("req.abc");
  if (c.errorIsTheFile) run.errorAppendedTo = folder.pathOf("req.abc");
  const ToolResult result = runTool(run);
  // Takes its text by value because the replacement changes it, while the case itself is const.
  const auto inFolder = [&folder](std::string text) {
    if (const std::size_t at = text.find('@'); at != std::string::npos) {
      text.replace(at, 1, folder.path());
    }
    return text;
  };
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, inFolder(c.out));
  EXPECT_EQ(result.err, inFolder(c.err));
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"netid.cit", "req.abc", "room.dat"}));
  // This is the proof that nothing was written first: even one byte of console text sent to the
  // stream would stand at the end of req.abc.
  for (const auto& [name, bytes] : files) EXPECT_EQ(folder.read(name), bytes) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ConsoleStreamTest,
    ::testing::Values(StreamCase{"standard_output", true, false, "",
                                 expected::error(expected::alsoStandardOutput("@/req.abc"))},
                      StreamCase{"standard_error", false, true,
                                 expected::error(expected::alsoStandardError("@/req.abc")), ""},
                      StreamCase{"both", true, true, "", ""}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.label; });

// Run as the unprivileged user, so that even a broken refusal could not
// replace the device.
TEST(MistakeTest, CharacterDeviceIsNeverReplaced) {
  TemporaryFolder folder;
  for (const auto& [name, bytes] : startingFiles()) folder.write(name, bytes);
  // Lets other users list and enter the folder, which the unprivileged run needs to get at the two
  // input files.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  // Without this the run could fail on a folder it cannot reach, which would say nothing about the
  // device, so the test is skipped with the reason.
  if (const auto why = unprivilegedCannotReach(folder.path())) GTEST_SKIP() << *why;
  ToolRun run;
  // The device's path is given as it is, since pathOf would name a file in the folder.
  run.arguments = {folder.pathOf("room.dat"), folder.pathOf("netid.cit"), "/dev/null"};
  run.unprivileged = true;
  const ToolResult result = runTool(run);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, expected::error(expected::cannotBeOpened("/dev/null")));
  // The output has to stop right after the request file is announced, so the refusal comes before
  // any later step reports.
  EXPECT_TRUE(result.out.ends_with(expected::requestFilePrefix("/dev/null"))) << "never read";
  struct stat status;
  ASSERT_EQ(::stat("/dev/null", &status), 0);
  // Had the tool renamed a new file over the path, a regular file would be found here.
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}
#endif

}  // namespace
}  // namespace sorvadel::testing
