/*
 * Builds room files byte by byte, runs the room reader over them and compares the names, the error
 * and the exact output. The two parameterized suites cover files that are accepted and files that
 * are refused; the tests after them cover progress counts, records that straddle blocks, and read
 * errors. Those run on a TestDisk, while the tests of a file that changes during the run use a
 * real file in a temporary folder, because they depend on truncation and file times. Each such
 * change is hooked to one of the reader's own calls, so it falls at a known point of the reading.
 */
#include "formats/room_dat_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/expected_texts.h"
#include "support/failing_file_system.h"
#include "support/reader_run.h"
#include "support/room_files.h"
#include "support/temporary_folder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sorvadel {
namespace {

using namespace std::string_literals;
using testing::FailingFileSystem;
using testing::lengthField;
using testing::TestDisk;

// Uninterpreted bytes are not zero, so that a reader that looks at them, or
// at the wrong offset, shows it.
std::string filledRoomFile(std::uint32_t length, const std::vector<testing::Room>& rooms,
                           const std::string& trailing = "") {
  return testing::roomFile(length, rooms, trailing, '\xEE');
}

using Outcome = testing::ReaderOutcome;

Outcome read(const std::string& bytes, TestDisk& disk) {
  const Outcome outcome = testing::runReader(readRoomDat, "room.dat", bytes, disk);
  // Checked on every run through here, so the refused files and the failed reads also show that
  // the descriptor is given back.
  EXPECT_EQ(outcome.filesLeftOpen, 0) << "the room file is closed";
  return outcome;
}

Outcome read(const std::string& bytes) {
  TestDisk disk;
  return read(bytes, disk);
}

const std::string& kStart = expected::kRoomFilePrefix;
std::string counted(std::size_t n) {
  return expected::counted(kStart, n);
}
// Holds the final count itself, so a file whose count never met a multiple of 25 gives just kStart
// and one summary().
std::string summary(std::size_t n) {
  return counted(n) + expected::kNetRooms;
}

struct RoomFileCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> names;
  // The whole output, so a progress count too many or too few fails the case as well.
  std::string out;
};

void PrintTo(const RoomFileCase& c, std::ostream* os) {
  *os << c.label;
}

class RoomDatReaderTest : public ::testing::TestWithParam<RoomFileCase> {};

TEST_P(RoomDatReaderTest, CollectsTheNetRooms) {
  const RoomFileCase& c = GetParam();
  const Outcome outcome = read(c.bytes);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.names, c.names);
  EXPECT_EQ(outcome.out, c.out);
}

// 248 is the shortest length accepted, a record with nothing to skip. In flag_bytes, 0x81, 0x83
// and 0xFF have both the highest and the lowest bit set and count as net rooms; 0x7F lacks the
// highest, 0xFE the lowest, and neither counts. length_of_many_blocks leaves 4198401 - 248 =
// 4198153 bytes to skip in each record: 64 pieces of 65536 and one of 3849.
// partial_last_record_ignored ends with 299 bytes, one short of a record. In
// zero_count_shows_after_each_record the count stays 0, a multiple of 25, so each record shows it
// again.
INSTANTIATE_TEST_SUITE_P(
    Files, RoomDatReaderTest,
    ::testing::Values(
        RoomFileCase{"length_248_packs_records",
                     filledRoomFile(248, {{0x81, "Lobby"}, {0x81, "Games"}}),
                     {"Games", "Lobby"},
                     kStart + summary(2)},
        RoomFileCase{"length_249",
                     filledRoomFile(249, {{0x81, "Lobby"}, {0xFF, "Chat"}}),
                     {"Chat", "Lobby"},
                     kStart + summary(2)},
        RoomFileCase{"length_300_skips_the_rest",
                     filledRoomFile(300, {{0x81, "Lobby"}, {0x81, "Games"}, {0x81, "Chat"}}),
                     {"Chat", "Games", "Lobby"},
                     kStart + summary(3)},
        RoomFileCase{"large_length",
                     filledRoomFile(70000, {{0x81, "Big"}, {0x81, "Bigger"}}),
                     {"Big", "Bigger"},
                     kStart + summary(2)},
        // Far longer than a block read: the rest of each record is passed
        // over a piece at a time.
        RoomFileCase{"length_of_many_blocks",
                     filledRoomFile((std::uint32_t{4} << 20) + 4097,
                                    {{0x81, "First"}, {0x01, "Local"}, {0x81, "Third"}}),
                     {"First", "Third"},
                     kStart + summary(2)},
        RoomFileCase{"flag_bytes",
                     filledRoomFile(248, {{0x81, "a"},
                                          {0xFF, "b"},
                                          {0x01, "c"},
                                          {0x80, "d"},
                                          {0x00, "e"},
                                          {0x83, "f"},
                                          {0x7F, "g"},
                                          {0xFE, "h"}}),
                     {"a", "b", "f"},
                     kStart + summary(3)},
        RoomFileCase{"empty_name", filledRoomFile(248, {{0x81, ""}}), {""}, kStart + summary(1)},
        RoomFileCase{"header_only", lengthField(300), {}, kStart + summary(0)},
        RoomFileCase{"partial_last_record_ignored",
                     filledRoomFile(300, {{0x81, "Lobby"}}, "\x81" + std::string(298, 'x')),
                     {"Lobby"},
                     kStart + summary(1)},
        RoomFileCase{"partial_fixed_part_ignored",
                     filledRoomFile(248, {{0x81, "Lobby"}}, std::string(100, '\x81')),
                     {"Lobby"},
                     kStart + summary(1)},
        RoomFileCase{"first_spelling_kept",
                     filledRoomFile(248, {{0x81, "Lobby"}, {0x81, "LOBBY"}}),
                     {"Lobby"},
                     kStart + summary(1)},
        RoomFileCase{"zero_count_shows_after_each_record",
                     filledRoomFile(248, {{0x01, "a"}, {0x00, "b"}, {0x80, "c"}}),
                     {},
                     kStart + counted(0) + counted(0) + counted(0) + summary(0)},
        RoomFileCase{"name_field_without_nul_is_whole",
                     filledRoomFile(248, {{0x81, std::string(32, 'N')}}),
                     {std::string(32, 'N')},
                     kStart + summary(1)},
        RoomFileCase{"name_stops_at_nul",
                     filledRoomFile(248, {{0x81, "Lob\0by"s}}),
                     {"Lob"},
                     kStart + summary(1)},
        RoomFileCase{"high_bytes_in_name",
                     filledRoomFile(248, {{0x81, "Caf\xE9"}}),
                     {"Caf\xE9"},
                     kStart + summary(1)}),
    [](const ::testing::TestParamInfo<RoomFileCase>& info) { return info.param.label; });

TEST(RoomDatReaderTest, ShowsTheCountAtEachMultipleOf25) {
  std::vector<testing::Room> records;
  for (int i = 0; i < 60; ++i) {
    records.push_back({0x81, "Room " + std::to_string(i)});
    // A record that is no net room still counts as an item, so the 25 reached just before it is
    // shown once more.
    if (i == 24) records.push_back({0x01, "local"});    // count stays at 25
    if (i == 49) records.push_back({0x81, "ROOM 49"});  // count stays at 50
  }
  // These 62 records are fewer than the 64 items a batch gathers, so they are inserted together at
  // the final flush, yet the counts must read as if each had been inserted on its own.
  const Outcome outcome = read(filledRoomFile(248, records));
  EXPECT_EQ(outcome.names.size(), 60u);
  EXPECT_EQ(outcome.out,
            kStart + counted(25) + counted(25) + counted(50) + counted(50) + summary(60));
}

// Over 5 MB of records of a length that does not divide the reader's
// blocks, so that records lie across their edges, each read whole all the
// same, with its progress shown in turn.
TEST(RoomDatReaderTest, RecordsAcrossTheEdgesOfWhatIsReadAtOnceAreReadWhole) {
  std::vector<testing::Room> records;
  std::vector<std::string> expected;
  std::string out = kStart;
  std::size_t netRooms = 0;
  for (int i = 0; i < 16000; ++i) {
    std::string name = "Room ";
    name += std::to_string(100000 + i);
    const bool net = i % 3 != 0;
    records.push_back({static_cast<unsigned char>(net ? 0x81 : 0x01), name});
    if (net) {
      expected.push_back(name);
      ++netRooms;
    }
    // Tested after every record, net room or not. The 25th net room, i = 37, is followed by
    // another net room, so 25 is shown once; the 50th, i = 74, is followed by a local one, so 50
    // is shown twice. The first record is local and shows 0.
    if (netRooms % 25 == 0) out += counted(netRooms);
  }
  std::sort(expected.begin(), expected.end());
  const std::string file = filledRoomFile(333, records);
  // Guards the premise of the test: 16000 records of 333 bytes make 5328000 bytes, just over 5
  // MiB.
  ASSERT_GT(file.size(), std::size_t{5} << 20);
  const Outcome outcome = read(file);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.names, expected);
  EXPECT_EQ(outcome.out, out + summary(netRooms));
}

struct FailureCase {
  const char* label;
  std::string bytes;
  std::string error;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.label;
}

class RoomDatFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RoomDatFailureTest, ReportsAndLeavesTheLineOpen) {
  const FailureCase& c = GetParam();
  const Outcome outcome = read(c.bytes);
  EXPECT_EQ(outcome.error, c.error);
  // The refusals here come before any record is taken, so nothing follows the opening text,
  // neither a count nor a summary.
  EXPECT_EQ(outcome.out, kStart);
}

// The order of the reader's checks decides which error a case gets. A length below 248 is refused
// first, and a header that is not whole counts as length 0. Next comes the size:
// largest_length_before_any_memory has one byte after its length, which promises a record that is
// not there, so it is no room file. The same length alone promises nothing and gets as far as the
// scratch area, where it fails for want of a buffer. remainder_of_2_gib skips exactly 2^31 bytes,
// the first size refused there. In text_file the first four characters are taken as a length far
// above the 10 bytes left.
INSTANTIATE_TEST_SUITE_P(
    Files, RoomDatFailureTest,
    ::testing::Values(
        FailureCase{"length_247", lengthField(247), expected::kInvalidRoomFile},
        FailureCase{"length_0", lengthField(0) + std::string(600, 'x'), expected::kInvalidRoomFile},
        FailureCase{"empty_file", "", expected::kInvalidRoomFile},
        FailureCase{"three_bytes", "\xF8\x00\x00"s, expected::kInvalidRoomFile},
        FailureCase{"remainder_of_2_gib", lengthField(248u + (1u << 31)), expected::kNoBuffer},
        FailureCase{"largest_length", lengthField(0xFFFFFFFFu), expected::kNoBuffer},
        FailureCase{"promised_record_missing", lengthField(300) + std::string(299, '\x81'),
                    expected::kInvalidRoomFile},
        FailureCase{"text_file", "\r\nLobby\r\nGames", expected::kInvalidRoomFile},
        FailureCase{"largest_length_before_any_memory", lengthField(0xFFFFFFFFu) + "x",
                    expected::kInvalidRoomFile}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

TEST(RoomDatReaderTest, MissingFileCannotBeOpened) {
  TestDisk disk;
  const Outcome outcome = testing::runReader(readRoomDat, "rooms/room.dat", disk);
  EXPECT_EQ(outcome.error, expected::cannotBeOpened("rooms/room.dat"));
  EXPECT_EQ(outcome.out, kStart);
}

TEST(RoomDatReaderTest, FileWithNoWholeRecordIsInvalid) {
  for (const std::string& bytes :
       {lengthField(300) + std::string(299, 'x'), lengthField(300) + std::string(100, 'x')}) {
    EXPECT_EQ(read(bytes).error, expected::kInvalidRoomFile) << bytes.size();
  }
  // With nothing after the length no record is promised, so the file is a valid one with no rooms.
  EXPECT_EQ(read(lengthField(300)).out, kStart + summary(0)) << "the header alone";
}

TEST(RoomDatReaderTest, ReadErrorIsNotTheEndOfTheFile) {
  for (const int failingRead : {1, 2, 3}) {
    TestDisk disk;
    // The file has 4 + 3 * 300 = 904 bytes, so at 300 bytes a read it takes more than three reads,
    // and each of the three failures comes before its end. After the first 300 bytes only 296 of
    // record "a" are there; unless the error is looked at first, that would pass for a partial
    // last record.
    disk.fs.limitReadSize(300);
    disk.fs.failCall(FailingFileSystem::Call::kRead, failingRead, EIO);
    const Outcome outcome =
        read(filledRoomFile(300, {{0x81, "a"}, {0x81, "b"}, {0x81, "c"}}), disk);
    EXPECT_EQ(outcome.error, expected::cannotBeRead("room.dat")) << "read " << failingRead;
  }
}

#ifndef _WIN32
// Reads the room file on the system's own disk, changed by "another
// program" just after the reader's first call of kind `when`, and, where
// `again`, after each reading's first such call: once, it is read again;
// for ever, it is refused.
testing::ReaderOutcome readChangedRoomFile(const std::string& bytes, FailingFileSystem::Call when,
                                           void (*change)(const std::string& path), bool again,
                                           std::string& path) {
  testing::TemporaryFolder folder;
  // Handed back to the caller because the error text names the file, and the folder exists only
  // inside this function.
  path = folder.pathOf("room.dat");
  folder.write("room.dat", bytes);
  FailingFileSystem disk(systemFileSystem());
  int changes = 0;
  // A named std::function rather than a plain lambda, so that it can capture itself by reference
  // and set itself up again.
  std::function<void()> act = [&] {
    change(path);
    ++changes;
    if (again) disk.afterFirst(when, act);
  };
  disk.afterFirst(when, act);
  const testing::ReaderOutcome outcome = testing::runReader(readRoomDat, path, disk);
  // Without this a hook that never ran would go unnoticed: a touched file holds the same 30000
  // rooms either way.
  EXPECT_GE(changes, 1);
  return outcome;
}

std::string manyRooms(std::size_t count) {
  std::vector<testing::Room> records;
  for (std::size_t i = 0; i < count; ++i) records.push_back({0x81, "Room " + std::to_string(i)});
  return filledRoomFile(300, records);
}

void cutShort(const std::string& path) {
  // Leaves the length, 100 whole records and 17 bytes of the next, which are ignored, so 100 rooms
  // remain.
  ASSERT_EQ(::truncate(path.c_str(), 4 + 300 * 100 + 17), 0);
}
void appendRoom(const std::string& path) {
  // The 300 bytes make one whole record at the length manyRooms uses. Its flag byte is 0x81, a net
  // room, and its name field has no NUL, so the whole field is a name that no other room has.
  testing::writeFile(path, testing::readFile(path) + std::string(300, '\x81'));
}
void rewriteWhole(const std::string& path) {
  testing::writeFile(path, manyRooms(3));
}
void touch(const std::string& path) {
  // A null times argument sets the access and modification times to now. Size and content stay the
  // same, so only the times can give this change away.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
}

// Another program changes the room file while it is read: rooms missing
// from what was read would look deleted, so it is read again from its
// start, and what it holds then is what counts; one that keeps changing is
// refused.
TEST(RoomDatReaderTest, FileChangedWhileReadIsReadAgain) {
  using Call = FailingFileSystem::Call;
  struct Case {
    const char* label;
    std::string bytes;
    Call when;
    void (*change)(const std::string&);
    std::size_t rooms;  // what the file holds once changed
  };
  const std::string large = manyRooms(30000);
  const Case cases[] = {
      {"cut_short_while_read", large, Call::kRead, cutShort, 100},
      {"grown_while_read", large, Call::kRead, appendRoom, 30001},
      {"touched_while_read", large, Call::kRead, touch, 30000},
      // Two bytes when its size is taken, a whole room file when it is read.
      {"grown_from_two_bytes", "\x2C\x01", Call::kFileState, rewriteWhole, 3},
      // Cut short once its size is taken, before its length is read.
      {"cut_short_once_its_size_is_taken", large, Call::kFileState, cutShort, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path;
    const testing::ReaderOutcome once = readChangedRoomFile(c.bytes, c.when, c.change, false, path);
    EXPECT_EQ(once.error, "");
    // The rooms of the abandoned reading must not be left in the set: after cutShort that would
    // give more than 100.
    EXPECT_EQ(once.names.size(), c.rooms);
    // Only the end is compared, because the abandoned reading may already have shown counts that
    // stay in the output.
    EXPECT_TRUE(once.out.ends_with(summary(c.rooms))) << "the count of what it holds then";
  }
  std::string path;
  // The file is touched again during each new reading, so the fourth, the last one allowed, also
  // sees a change and the run gives up.
  const testing::ReaderOutcome always = readChangedRoomFile(large, Call::kRead, touch, true, path);
  EXPECT_EQ(always.error, expected::changedWhileRead(path));
}
#endif

}  // namespace
}  // namespace sorvadel
