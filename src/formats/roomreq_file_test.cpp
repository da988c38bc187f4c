/*
 * Runs readRoomreq and writeRoomreq on a file system held in memory, and checks the set or the
 * bytes they leave, the console's text and the error's text. Fixture ties the disk, console, error
 * state and file handle together; a test puts its bytes under req.abc before the handle is opened.
 * Tables of small files cover the reading rules, and a large generated file compares reading with
 * helpers to reading without. The writing tests need the handle opened first, by openFile() or by
 * a reading, since the rewrite replaces the file that was opened then.
 */
#include "formats/roomreq_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/expected_texts.h"
#include "support/failing_file_system.h"
#include "support/reader_run.h"
#include "support/recording_console.h"

namespace sorvadel {
namespace {

using namespace std::string_literals;
using testing::FailingFileSystem;
using testing::members;
using testing::RecordingConsole;

// The order of the members matters: fs refers into disk, and env, report and file are made from
// members above them, so those must be built first and destroyed last.
struct Fixture {
  testing::TestDisk disk;
  FailingFileSystem& fs = disk.fs;
  RecordingConsole console;
  RunErrorState error;
  RunEnvironment env{fs, console, error};
  ConsoleReporter report{console, error};
  RequestFileHandle file{fs, "req.abc"};

  // As the reading leaves it for the writer.
  void openFile() { ASSERT_EQ(file.open(), RequestFileHandle::Open::kOpened); }
};

const std::string kStart = expected::requestFilePrefix("req.abc");
std::string counted(std::size_t n) {
  return expected::counted(kStart, n);
}

struct ReadCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> names;
};

// GoogleTest finds this by its argument's type and prints the label for a failing case, rather
// than the bytes, which may run to over a megabyte.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.label;
}

class ReadRoomreqTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRoomreqTest, ReadsEveryNonEmptyLineAsAName) {
  Fixture f;
  f.disk.memory.files["req.abc"] = GetParam().bytes;
  NameSet set;
  {
    // A handle of its own, not f.file, which lives as long as the fixture: the block's end
    // destroys this one, so that the last check can see both files closed.
    RequestFileHandle file(f.fs, "req.abc");
    readRoomreq(file, set, f.report);
    EXPECT_EQ(f.disk.memory.openCount(), 2) << "the file and its folder, kept for the rewrite";
  }
  EXPECT_FALSE(f.error.failed());
  EXPECT_EQ(members(set), GetParam().names);
  EXPECT_EQ(f.console.outText, kStart + counted(set.size()) + expected::kRoomRequests);
  EXPECT_EQ(f.disk.memory.openCount(), 0);
}

// Names that differ only in case are one, and the first spelling stays: Lobby, then lobby, gives
// Lobby. In the long case the CR inside "Lo\rng" is dropped, the NUL ends the name before the
// 600000 x's, and the line of NULs alone gives no name.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadRoomreqTest,
    ::testing::Values(
        ReadCase{"duplicates_and_empty_lines",
                 "Lobby\r\nGames\r\nlobby\r\n\r\nChat\r\n",
                 {"Chat", "Games", "Lobby"}},
        ReadCase{"leading_space_is_part_of_the_name", " Lobby\r\nLobby\r\n", {" Lobby", "Lobby"}},
        ReadCase{"spaces_only_is_a_name", "   \r\n", {"   "}},
        ReadCase{"name_ends_at_nul", "Lob\0by\r\nLOB\r\n"s, {"Lob"}},
        ReadCase{"line_starting_with_nul_is_empty", "\0Lobby\r\nChat"s, {"Chat"}},
        ReadCase{
            "written_form_reads_back", "\r\nChat\r\nGames\r\nLobby", {"Chat", "Games", "Lobby"}},
        ReadCase{"no_names", "\r\n\r\n", {}}, ReadCase{"empty_file", "", {}},
        ReadCase{"long_line_gathered_up_to_its_nul",
                 "Lo\rng\0"s + std::string(600000, 'x') + "\r\nChat\r\n" +
                     std::string(600000, '\0') + "\r\n",
                 {"Chat", "Long"}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.label; });

TEST(ReadRoomreqTest, ShowsTheCountAfterThe25thName) {
  Fixture f;
  std::string bytes;
  for (int i = 0; i < 30; ++i) bytes += "Room " + std::to_string(i) + "\r\n";
  f.disk.memory.files["req.abc"] = bytes;
  NameSet set;
  readRoomreq(f.file, set, f.report);
  // The 30 names are distinct, so the count shows once on the way, at 25, and once more at the
  // end, at 30.
  EXPECT_EQ(f.console.outText, kStart + counted(25) + counted(30) + expected::kRoomRequests);
}

struct LooksCase {
  const char* label;
  std::string bytes;
  bool listsNetworkId;
  bool isRoomFile;
};

void PrintTo(const LooksCase& c, std::ostream* os) {
  *os << c.label;
}

class RoomreqLooksTest : public ::testing::TestWithParam<LooksCase> {};

TEST_P(RoomreqLooksTest, TellsWhatTheContentSays) {
  const LooksCase& c = GetParam();
  Fixture f;
  f.disk.memory.files["req.abc"] = c.bytes;
  NameSet set;
  RoomreqLooks looks;
  readRoomreq(f.file, set, f.report, looks);
  // Content that looks like another kind of file is no failure of the reading: it is told in looks
  // alone.
  EXPECT_FALSE(f.error.failed());
  EXPECT_EQ(looks.listsNetworkId, c.listsNetworkId);
  EXPECT_EQ(looks.isRoomFile, c.isRoomFile);
}

// A line lists a network ID here when it begins with # and has two quotes before its first NUL;
// quote_past_the_nul keeps just one. In first_record_without_a_nul the length bytes 2C 01 00 00
// give 300, which the 300 r's fill, so the later NULs do not count.
INSTANTIATE_TEST_SUITE_P(
    Files, RoomreqLooksTest,
    ::testing::Values(
        LooksCase{"requests", "Lobby\r\nGames\r\n", false, false},
        LooksCase{"network_id_line", "Lobby\r\n#netid \"Chat\" chat\r\n", true, false},
        LooksCase{"network_id_line_without_line_end", "#\"\"", true, false},
        LooksCase{"hash_without_two_quotes", "#netid \"Chat\r\n#\r\n", false, false},
        LooksCase{"quote_past_the_nul", "#netid \"Chat\0\"\r\n"s, false, false},
        LooksCase{"hash_not_first", " #\"Chat\"\r\n", false, false},
        LooksCase{"room_file", "\xF8\0\0\0"s + std::string(248, '\0'), false, true},
        // The NUL bytes lie past the first record of the length given.
        LooksCase{"first_record_without_a_nul",
                  "\x2C\x01\0\0"s + std::string(300, 'r') + "\n#\"x\"\n" + std::string(300, '\0'),
                  true, false},
        LooksCase{"cut_short_room_file", "\xF8\0\0\0"s + std::string(247, '\0'), false, false}),
    [](const ::testing::TestParamInfo<LooksCase>& info) { return info.param.label; });

TEST(ReadRoomreqTest, ReportsFailures) {
  {
    Fixture f;
    NameSet set;
    // No file was put on the disk, so the opening fails. The start text shows all the same, as
    // readRoomreq tells and flushes it before it opens the file.
    readRoomreq(f.file, set, f.report);
    EXPECT_EQ(f.error.errorText, expected::cannotBeOpened("req.abc"));
    EXPECT_EQ(f.console.outText, kStart);
  }
  {
    Fixture f;
    f.disk.memory.files["req.abc"] = "Lobby\r\n";
    f.fs.failCall(FailingFileSystem::Call::kRead, 1, EISDIR);
    NameSet set;
    readRoomreq(f.file, set, f.report);
    EXPECT_EQ(f.error.errorText, expected::cannotBeRead("req.abc"));
    EXPECT_EQ(f.console.outText, kStart);
  }
}

// Lines of every kind over many blocks, so that blocks end inside every
// kind of line and the ring of pieces goes round many times: repeats in
// other cases, empty lines, a CR, a Ctrl-Z and a NUL inside a line, lines
// longer than a block with and without a NUL, bare LFs, a line that lists a
// network ID, and a last line without its end.
std::string fileOfEveryLine() {
  // The seed is fixed and the standard lays down this engine's numbers, so each run builds the
  // same bytes.
  std::mt19937 random(3);
  std::string bytes;
  for (int i = 0; i < 150000; ++i) {
    const std::string number = std::to_string(random() % 40000);
    std::string line;
    // The first test that matches wins, so the rarer kinds come first. At i = 0 all the remainders
    // below are 0, and the file begins with an empty line; that is not an end mark, so helpers are
    // put to use.
    if (i % 25000 == 4999) {
      // The remainder varies the length, so that these lines end at different places in a block:
      // 70001, 70004 and 70000 L's for i = 4999, 29999 and 54999.
      line = std::string(70000 + i % 7, 'L') + number + "\r\n";
    } else if (i % 25000 == 9999) {
      line = "Long"s + '\0' + std::string(90000, 'z') + "\n";
    } else if (i == 123456) {
      line = "#netid \"Chat\" chat\r\n";
    } else if (i % 97 == 0) {
      line = "\r\n";
    } else if (i % 89 == 0) {
      line = "Ro\rom " + number + "\n";
    } else if (i % 83 == 0) {
      line = "Room\x1A " + number + "\r\n";
    } else if (i % 79 == 0) {
      line = "Room " + number + '\0' + "tail\r\n";
    } else if (i % 73 == 0) {
      line = "\0nothing\r\n"s;
    } else {
      line = (random() % 2 ? "ROOM " : "room ") + number + "\r\n";
    }
    bytes += line;
  }
  return bytes + "Last line";
}

// What a reading told and filled.
struct Reading {
  std::string transcript;
  std::string error;
  std::vector<std::string> members;
  std::vector<std::string> left;
  bool listsNetworkId = false;

  // Compares every field, so two readings are equal only if the names also come in the same order
  // and spelling.
  bool operator==(const Reading&) const = default;
};

// Reads the bytes into a set made by excluding(), and then, if that went well, a second time for
// what is left without the excluded names. A failingRead of 0 lets every read succeed.
Reading readWithHelpers(const std::string& bytes, std::size_t helpers, int failingRead = 0) {
  Fixture f;
  f.disk.memory.files["req.abc"] = bytes;
  if (failingRead > 0) f.fs.failCall(FailingFileSystem::Call::kRead, failingRead, EIO);
  NameSet deleted;
  // "long" meets the generated "Long" lines in another case, while "Gone" stands in no line of
  // that file.
  for (const char* name : {"room 12", "ROOM 77", "Gone", "long"}) deleted.insert(name);
  NameSet set = NameSet::excluding(deleted);
  RoomreqLooks looks;
  readRoomreq(f.file, set, f.report, looks, helpers);
  // Copied before the second reading, which adds to the same console text and writes to the same
  // looks.
  Reading reading{f.console.outText, f.error.errorText, {}, {}, looks.listsNetworkId};
  // A failed reading keeps both lists empty, so it is compared by its transcript, error and
  // network ID note.
  if (f.error.failed()) return reading;
  NameSet again = NameSet::excluding(deleted);
  RequestFileHandle file(f.fs, "req.abc");
  readRoomreq(file, again, f.report, looks, helpers);
  reading.members = members(set);
  reading.left = members(std::move(again).withoutExcluded());
  return reading;
}

class ReadRoomreqHelpersTest : public ::testing::TestWithParam<std::size_t> {};

// Whatever the number of helpers, the reading tells the very transcript and
// fills the very set it does with none; a read that fails part way stops
// both at the same line.
TEST_P(ReadRoomreqHelpersTest, TellsAndFillsAsTheReadingWithNone) {
  // Both are static, so the file is built and read without helpers once for all the parameters.
  static const std::string bytes = fileOfEveryLine();
  static const Reading alone = readWithHelpers(bytes, 0);
  // These three keep the comparison from holding between two readings that both failed or found
  // next to nothing.
  ASSERT_TRUE(alone.error.empty());
  ASSERT_TRUE(alone.listsNetworkId);
  ASSERT_GT(alone.members.size(), 30000u);
  EXPECT_TRUE(readWithHelpers(bytes, GetParam()) == alone);
  for (const int failing : {1, 2, 9}) {
    const Reading failed = readWithHelpers(bytes, GetParam(), failing);
    EXPECT_EQ(failed.error, expected::cannotBeRead("req.abc"));
    EXPECT_TRUE(failed == readWithHelpers(bytes, 0, failing)) << "read " << failing << " fails";
  }
}

// The end of Range is left out: 1 to 8 helpers.
INSTANTIATE_TEST_SUITE_P(Helpers, ReadRoomreqHelpersTest, ::testing::Range<std::size_t>(1, 9));

NameSet setOf(std::initializer_list<std::string_view> names) {
  NameSet set;
  for (const auto name : names) set.insert(name);
  return set;
}

TEST(WriteRoomreqTest, WritesEachNameAfterALineEnd) {
  Fixture f;
  f.disk.memory.files["req.abc"] = "old content";
  f.openFile();
  NameSet names = setOf({"Lobby", "Games", "Chat"});
  writeRoomreq(f.file, names, f.env);
  EXPECT_FALSE(f.error.failed());
  // Comparing the whole map also shows that the rewrite left no second file behind.
  EXPECT_EQ(f.disk.memory.files,
            (std::map<std::string, std::string>{{"req.abc", "\r\nChat\r\nGames\r\nLobby"}}));
  EXPECT_EQ(f.console.outText, expected::writing("req.abc") + "\n");
}

TEST(WriteRoomreqTest, EmptySetGivesAnEmptyFile) {
  Fixture f;
  f.disk.memory.files["req.abc"] = "Lobby\r\n";
  f.openFile();
  NameSet none;
  // With no names nothing is appended, not even a CR LF, since each line end is written with the
  // name after it.
  writeRoomreq(f.file, none, f.env);
  EXPECT_EQ(f.disk.memory.files.at("req.abc"), "");
}

TEST(WriteRoomreqTest, WrittenFileReadsBackAsTheSameSet) {
  Fixture f;
  f.disk.memory.files["req.abc"] = "";
  // A leading space, a tab and bytes above 0x7F must all come back unchanged. The comparison below
  // is with the set's own members, so names the set takes as one do not matter.
  NameSet written = setOf({" Lobby", "lobby", "\xE9t\xE9", "\xC9T\xC9", "a b\tc", "~"});
  f.openFile();
  writeRoomreq(f.file, written, f.env);
  NameSet readBack;
  RequestFileHandle again(f.fs, "req.abc");
  readRoomreq(again, readBack, f.report);
  EXPECT_FALSE(f.error.failed());
  EXPECT_EQ(members(readBack), members(written));
}

// Fails one step of the writing at a time. Only the opening for writing has a text of its own; the
// other three share one, whether FileRewrite reports them from its start or from its commit.
TEST(WriteRoomreqTest, LeavesTheFileAsItWasWhenItCannotBeWritten) {
  using Call = FailingFileSystem::Call;
  struct FaultCase {
    Call call;
    int error;
    std::string message;
  };
  for (const FaultCase& c :
       {FaultCase{Call::kOpenForWriting, EACCES, expected::cannotBeOpened("req.abc")},
        FaultCase{Call::kCreateExclusive, EACCES, expected::cannotBeWritten("req.abc")},
        FaultCase{Call::kWrite, ENOSPC, expected::cannotBeWritten("req.abc")},
        FaultCase{Call::kRename, EXDEV, expected::cannotBeWritten("req.abc")}}) {
    // A new fixture for each case, so that no fault, error or console text carries over to the
    // next.
    Fixture f;
    f.disk.memory.files["req.abc"] = "Lobby\r\nGames";
    // Set before the file is opened, yet openFile() must still succeed: the fault is met by the
    // writing.
    f.fs.failCall(c.call, 1, c.error);
    f.openFile();
    NameSet names = setOf({"Lobby"});
    writeRoomreq(f.file, names, f.env);
    EXPECT_EQ(f.error.errorText, c.message);
    EXPECT_EQ(f.disk.memory.files,
              (std::map<std::string, std::string>{{"req.abc", "Lobby\r\nGames"}}));
    // The line end is told only after a commit, so a failure leaves the text without the "\n" that
    // a successful writing has.
    EXPECT_EQ(f.console.outText, expected::writing("req.abc")) << "the line stays open";
  }
}

TEST(WriteRoomreqTest, FileChangedSinceItWasReadIsLeftToTheChange) {
  Fixture f;
  f.disk.memory.files["req.abc"] = "Lobby\r\nGames";
  NameSet set;
  // Opens the handle as a run does, by reading; the rewrite then has the state of the file read to
  // compare with.
  readRoomreq(f.file, set, f.report);
  ASSERT_FALSE(f.error.failed());
  f.disk.memory.files.erase("req.abc");
  // Drops the reading's transcript, so that the last check sees the writing's text alone.
  f.console.outText.clear();
  writeRoomreq(f.file, set, f.env);
  EXPECT_EQ(f.error.errorText, expected::changedDuringTheRun("req.abc"));
  EXPECT_TRUE(f.disk.memory.files.empty()) << "nothing created";
  EXPECT_EQ(f.console.outText, expected::writing("req.abc"));
}

}  // namespace
}  // namespace sorvadel
