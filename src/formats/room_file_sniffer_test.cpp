/*
 * Feeds RoomFileSniffer hand-made byte strings and checks its verdict against the expected one.
 * The parameterised test shows it each string in pieces of several sizes, with a fresh sniffer for
 * each size, and asks twice, with the file's size unknown and known. The last test covers a file
 * of which only the start was shown, where the size passed in decides.
 */
#include "formats/room_file_sniffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "formats/room_record.h"

namespace sorvadel {
namespace {

using namespace std::string_literals;

struct SniffCase {
  const char* label;
  std::string bytes;
  bool isRoomFile;
};

void PrintTo(const SniffCase& c, std::ostream* os) {
  *os << c.label;
}

// With nulAt left out the record holds no NUL, as long as fill is not one. A nulAt given must lie
// below length.
std::string record(std::size_t length, char fill, std::size_t nulAt = std::string::npos) {
  std::string bytes(length, fill);
  if (nulAt != std::string::npos) bytes[nulAt] = '\0';
  return bytes;
}

class RoomFileSnifferTest : public ::testing::TestWithParam<SniffCase> {};

TEST_P(RoomFileSnifferTest, TellsARoomFileByItsContent) {
  const SniffCase& c = GetParam();
  // Pieces of 1 and 3 bytes split the four-byte length field over several calls of see(); the last
  // size shows each case whole.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
    RoomFileSniffer sniffer;
    for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
      sniffer.see(std::string_view(c.bytes).substr(at, piece));
    }
    EXPECT_EQ(sniffer.isRoomFile(0), c.isRoomFile) << "shown " << piece << " bytes at a time";
    EXPECT_EQ(sniffer.isRoomFile(c.bytes.size()), c.isRoomFile);
  }
}

// The bytes F8 00 00 00, the smallest length that counts as a record's.
const std::string k248 = room_record::encodeLength(248);

// The false cases mostly miss by one thing: record_cut_short has its NUL but 247 of 248 bytes, and
// length_247 has bytes and NUL enough but a length one too small.
INSTANTIATE_TEST_SUITE_P(
    Files, RoomFileSnifferTest,
    ::testing::Values(
        SniffCase{"one_record_with_a_nul", k248 + record(248, 'r', 216), true},
        SniffCase{"nul_in_the_last_byte_of_the_record", k248 + record(248, 'r', 247), true},
        SniffCase{"nul_first", k248 + record(248, 'r', 0), true},
        SniffCase{"nul_only_past_the_record", k248 + record(248, 'r') + "\0"s, false},
        SniffCase{"record_cut_short", k248 + record(247, 'r', 0), false},
        SniffCase{"length_247", room_record::encodeLength(247) + record(300, 'r', 0), false},
        SniffCase{"length_zero", room_record::encodeLength(0) + record(300, 'r', 0), false},
        SniffCase{"text", "Lobby\r\nGames\r\n" + record(300, 'r'), false},
        SniffCase{"shorter_than_the_length_field", "\xF8\0"s, false}, SniffCase{"empty", "", false},
        // Two blank lines: a length of 161 MiB, far more than the file holds.
        SniffCase{"text_with_two_blank_lines", "\r\n\r\nLobby\0\r\n"s, false}),
    [](const ::testing::TestParamInfo<SniffCase>& info) { return info.param.label; });

TEST(RoomFileSnifferTest, AFileLongerThanWhatWasReadIsJudgedByItsSize) {
  // A reader that stops early (a Ctrl-Z at the start) sees only a block.
  const std::string start = room_record::encodeLength(0x1000) + "\0"s;
  RoomFileSniffer sniffer;
  sniffer.see(start);
  EXPECT_FALSE(sniffer.isRoomFile(0));
  // The length field's 4 bytes and a record of 0x1000 make 0x1004, so this size is one byte short.
  EXPECT_FALSE(sniffer.isRoomFile(0x1000 + 3));
  EXPECT_TRUE(sniffer.isRoomFile(0x1000 + 4));
}

}  // namespace
}  // namespace sorvadel
