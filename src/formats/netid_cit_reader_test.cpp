/*
 * Runs the network ID reader over small files held on a TestDisk and compares the names, the error
 * and the exact text it reports. listedNetworkId is first checked alone, one line at a time; the
 * later tests go through read(), or straight to runReader where the file is missing or already on
 * the disk. The expected output is put together from kStart, a counted() for each time a count is
 * shown, and a closing summary(). Failures and changes have to be planted in disk.fs before the
 * run, so a test that needs them passes in its own disk.
 */
#include "formats/netid_cit_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/expected_texts.h"
#include "support/failing_file_system.h"
#include "support/reader_run.h"

namespace sorvadel {
namespace {

using namespace std::string_literals;
using testing::FailingFileSystem;
using testing::TestDisk;

struct LineCase {
  const char* label;
  std::string line;
  // std::nullopt stands for a line that lists nothing, "" for one that lists an empty name.
  std::optional<std::string> name;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.label;
}

class ListedNetworkIdTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListedNetworkIdTest, FindsTheQuotedName) {
  const LineCase& c = GetParam();
  const auto name = listedNetworkId(c.line);
  // Ends the test on a mismatch, since *c.name below may be read only when the case expects a
  // name.
  ASSERT_EQ(name.has_value(), c.name.has_value());
  if (name) {
    EXPECT_EQ(std::string(*name), *c.name);
  }
}

// In text_around_quotes the first quote is at index 7 and the next at 18, so the name is the 10
// bytes from index 8 and the later "x" plays no part.
INSTANTIATE_TEST_SUITE_P(
    Lines, ListedNetworkIdTest,
    ::testing::Values(LineCase{"plain", "#\"Lobby\"", "Lobby"},
                      LineCase{"text_around_quotes", "#netid \"Music Talk\" music \"x\"",
                               "Music Talk"},
                      LineCase{"empty_name", "#room \"\" rest", ""},
                      LineCase{"leading_space_ignored", " #\"Lobby\"", std::nullopt},
                      LineCase{"not_a_netid_line", "Lobby \"x\"", std::nullopt},
                      LineCase{"empty_line", "", std::nullopt},
                      LineCase{"hash_only", "#", std::nullopt},
                      LineCase{"no_quote", "#netid Lobby", std::nullopt},
                      LineCase{"no_closing_quote", "#netid \"Lobby", std::nullopt},
                      LineCase{"nul_is_an_ordinary_byte", "#\0\"Lo\0bby\"\0"s, "Lo\0bby"s},
                      LineCase{"spaces_kept", "#\" Lobby \"", " Lobby "},
                      LineCase{"high_bytes_kept", "#\"Caf\xE9\"", "Caf\xE9"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.label; });

using Outcome = testing::ReaderOutcome;

Outcome read(const std::string& bytes, TestDisk& disk) {
  const Outcome outcome = testing::runReader(readNetidCit, "netid.cit", bytes, disk);
  EXPECT_EQ(outcome.filesLeftOpen, 0) << "the network ID file is closed";
  return outcome;
}

Outcome read(const std::string& bytes) {
  TestDisk disk;
  return read(bytes, disk);
}

const std::string& kStart = expected::kNetworkIdFilePrefix;
std::string counted(std::size_t n) {
  return expected::counted(kStart, n);
}
std::string summary(std::size_t n) {
  return counted(n) + expected::kNetIds;
}

TEST(NetidCitReaderTest, ReadsTheListedNames) {
  // "LOBBY" differs from "Lobby" only in case, so it adds nothing and the first spelling stays.
  // The last line has no line end and still counts.
  const Outcome outcome =
      read("; comment\r\n#netid \"Lobby\" lobby\r\n\r\n #\"Ignored\"\r\n#\"LOBBY\"\r\n#\"Chat\"");
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.names, (std::vector<std::string>{"Chat", "Lobby"}));
  EXPECT_EQ(outcome.out, kStart + summary(2));
}

TEST(NetidCitReaderTest, NoNetidLinesGiveZero) {
  const Outcome outcome = read("just text\r\n\"Lobby\"\r\n");
  EXPECT_EQ(outcome.names, std::vector<std::string>{});
  EXPECT_EQ(outcome.out, kStart + summary(0));
}

TEST(NetidCitReaderTest, RepeatsTheCountWhenADuplicateLeavesItAtAMultipleOf25) {
  std::string bytes;
  for (int i = 1; i <= 25; ++i) bytes += "#\"Room " + std::to_string(i) + "\"\r\n";
  // "ROOM 25" is a duplicate but still an item, so the count of 25 is shown a second time. The
  // broken line yields no name and so never reaches the batch.
  bytes += "#\"ROOM 25\"\r\n#\"broken\r\n#\"Room 26\"\r\n";
  const Outcome outcome = read(bytes);
  EXPECT_EQ(outcome.names.size(), 26u);
  EXPECT_EQ(outcome.out, kStart + counted(25) + counted(25) + summary(26))
      << "the line without a closing quote counts as nothing";
}

// Lines longer than a block of the reader, with a CR inside so that they are
// gathered: what each lists is the same as for a short line.
TEST(NetidCitReaderTest, LongLinesListWhatTheirStartSays) {
  const std::string junk(600000, 'j');
  const Outcome outcome = read("#\"Lo\rbby\" " + junk + "\"x\"\r\n" +  // listed, rest unread
                               "x\r" + junk + "#\"Not\"\r\n" +         // not a netid line
                               "#\r" + junk + "\"Far " + junk + "Quote\"\r\n" +  // far quotes
                               "#\"Open\r" + junk + "\r\n" +                     // no closing quote
                               "#\"Chat\"");
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.names, (std::vector<std::string>{"Chat", "Far " + junk + "Quote", "Lobby"}));
}

TEST(NetidCitReaderTest, ReportsFailures) {
  {
    TestDisk disk;
    const Outcome outcome = testing::runReader(readNetidCit, "ids/netid.cit", disk);
    EXPECT_EQ(outcome.error, expected::cannotBeOpened("ids/netid.cit"));
    EXPECT_EQ(outcome.out, kStart);
  }
  {
    TestDisk disk;
    // The first read fails, which must not pass for an empty list with a summary of 0.
    disk.fs.failCall(FailingFileSystem::Call::kRead, 1, EIO);
    const Outcome outcome = read("#\"Lobby\"\r\n", disk);
    EXPECT_EQ(outcome.error, expected::cannotBeRead("netid.cit"));
    EXPECT_EQ(outcome.out, kStart);
  }
}

// A network ID file written while it is read is read again from its start,
// and what it holds then is what counts; one that keeps changing is refused.
TEST(NetidCitReaderTest, FileChangedWhileReadIsReadAgain) {
  for (const bool always : {false, true}) {
    TestDisk disk;
    disk.memory.files["netid.cit"] = "#\"Lobby\"\r\n";
    int changes = 0;
    std::function<void()> change = [&] {
      // The growing run of spaces gives each rewriting a new size, and lies after the closing
      // quote, where it changes no name.
      disk.memory.files["netid.cit"] = "#\"Chat\"\r\n#\"Games\"" + std::string(changes, ' ');
      ++changes;
      if (always) disk.fs.afterFirst(FailingFileSystem::Call::kRead, change);
    };
    disk.fs.afterFirst(FailingFileSystem::Call::kRead, change);
    const Outcome outcome = testing::runReader(readNetidCit, "netid.cit", disk);
    if (always) {
      EXPECT_EQ(outcome.error, expected::changedWhileRead("netid.cit"));
    } else {
      EXPECT_EQ(outcome.error, "");
      // "Lobby" came from the abandoned reading; it is gone because the set is replaced before the
      // file is read again.
      EXPECT_EQ(outcome.names, (std::vector<std::string>{"Chat", "Games"}));
      EXPECT_EQ(changes, 1);
    }
  }
}

}  // namespace
}  // namespace sorvadel
