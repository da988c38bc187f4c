#include "formats/netid_cit_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "support/failing_file_system.h"
#include "support/recording_console.h"

namespace sorvadel {
namespace {

using namespace std::string_literals;
using testing::FailingFileSystem;
using testing::MemoryFileSystem;
using testing::RecordingConsole;
using testing::TestDisk;

struct LineCase {
  const char* label;
  std::string line;
  std::optional<std::string> name;
};

class ListedNetworkIdTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListedNetworkIdTest, FindsTheQuotedName) {
  const LineCase& c = GetParam();
  const auto name = listedNetworkId(c.line);
  ASSERT_EQ(name.has_value(), c.name.has_value());
  if (name) {
    EXPECT_EQ(std::string(*name), *c.name);
  }
}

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

struct Outcome {
  std::string out;
  std::vector<std::string> names;
  std::string error;
};

Outcome read(const std::string& bytes, TestDisk& disk) {
  disk.memory.files["netid.cit"] = bytes;
  RecordingConsole console;
  RunErrorState error;
  RunEnvironment env{disk.fs, console, error};
  NameSet set;
  readNetidCit("netid.cit", set, env);
  EXPECT_EQ(disk.memory.openCount(), 0) << "the network ID file is closed";
  return {console.outText, std::vector<std::string>(set.begin(), set.end()),
          error.failed() ? error.errorText : ""};
}

Outcome read(const std::string& bytes) {
  TestDisk disk;
  return read(bytes, disk);
}

constexpr char kStart[] = "Reading in netid.cit...";
std::string counted(std::size_t n) {
  return "\rReading in netid.cit... " + std::to_string(n);
}
std::string summary(std::size_t n) {
  return counted(n) + " net ID's\n";
}

TEST(NetidCitReaderTest, ReadsTheListedNames) {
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
    MemoryFileSystem fs;
    RecordingConsole console;
    RunErrorState error;
    RunEnvironment env{fs, console, error};
    NameSet set;
    readNetidCit("ids/netid.cit", set, env);
    EXPECT_EQ(error.errorText, "ids/netid.cit cannot be opened.");
    EXPECT_EQ(console.outText, kStart);
  }
  {
    TestDisk disk;
    disk.fs.failCall(FailingFileSystem::Call::kRead, 1, EIO);
    const Outcome outcome = read("#\"Lobby\"\r\n", disk);
    EXPECT_EQ(outcome.error, "netid.cit cannot be read.");
    EXPECT_EQ(outcome.out, kStart);
  }
}

}  // namespace
}  // namespace sorvadel
