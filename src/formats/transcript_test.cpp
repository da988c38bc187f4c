/*
 * Compares the transcript's wording with the expected texts of the test support. The functions
 * that return text are called directly; those that write get a recording console, which keeps the
 * two streams apart. Failures run through one parameterised test with a row for each enumerator,
 * and the other tests cover the readings, the usage text and the reports.
 */
#include "formats/transcript.h"

#include <gtest/gtest.h>

#include <string>

#include "support/expected_texts.h"
#include "support/recording_console.h"

namespace sorvadel {
namespace {

using testing::RecordingConsole;
using transcript::Failure;
using transcript::Reading;

struct FailureCase {
  // Becomes the last part of the test's name, so it must be unique among the rows and hold only
  // letters, digits and underscores.
  const char* label;
  Failure failure;
  std::string text;
};

class FailureTextTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTextTest, NamesThePathAsGiven) {
  const FailureCase& c = GetParam();
  // Each row gets the same path. For the invalid room file and the missing buffer the expected
  // text is a constant, which shows that the path is left out.
  EXPECT_EQ(transcript::failureText(c.failure, "dir/f.x"), c.text);
}

// The rows are listed by hand, so a new Failure needs a row added here.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailureTextTest,
    ::testing::Values(
        FailureCase{"cannot_open", Failure::kCannotOpen, expected::cannotBeOpened("dir/f.x")},
        FailureCase{"cannot_read", Failure::kCannotRead, expected::cannotBeRead("dir/f.x")},
        FailureCase{"cannot_write", Failure::kCannotWrite, expected::cannotBeWritten("dir/f.x")},
        FailureCase{"changed", Failure::kChanged, expected::changedDuringTheRun("dir/f.x")},
        FailureCase{"invalid_room_file", Failure::kInvalidRoomFile, expected::kInvalidRoomFile},
        FailureCase{"no_buffer", Failure::kNoBuffer, expected::kNoBuffer},
        FailureCase{"also_room_file", Failure::kAlsoRoomFile, expected::alsoTheRoomFile("dir/f.x")},
        FailureCase{"also_network_id_file", Failure::kAlsoNetworkIdFile,
                    expected::alsoTheNetworkIdFile("dir/f.x")},
        FailureCase{"is_room_file", Failure::kIsRoomFile, expected::aRoomFile("dir/f.x")},
        FailureCase{"is_network_id_file", Failure::kIsNetworkIdFile,
                    expected::aNetworkIdFile("dir/f.x")},
        FailureCase{"also_standard_output", Failure::kAlsoStandardOutput,
                    expected::alsoStandardOutput("dir/f.x")},
        FailureCase{"also_standard_error", Failure::kAlsoStandardError,
                    expected::alsoStandardError("dir/f.x")}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

// Only the request file's reading names the path it was given.
TEST(TranscriptTest, ReadingsAreWordedByWhatTheyRead) {
  // The path "a/rooms" must leave no trace: the prefix speaks of room.dat whatever the file is
  // called.
  EXPECT_EQ(transcript::readingPrefix(Reading::kRoomFile, "a/rooms"), expected::kRoomFilePrefix);
  EXPECT_EQ(transcript::readingPrefix(Reading::kNetworkIdFile, "a/ids"),
            expected::kNetworkIdFilePrefix);
  EXPECT_EQ(transcript::readingPrefix(Reading::kRequestFile, "a/req"),
            expected::requestFilePrefix("a/req"));
  EXPECT_EQ(transcript::readingSummary(Reading::kRoomFile), expected::kNetRooms);
  EXPECT_EQ(transcript::readingSummary(Reading::kNetworkIdFile), expected::kNetIds);
  EXPECT_EQ(transcript::readingSummary(Reading::kRequestFile), expected::kRoomRequests);
}

// A process started with no arguments at all has no invocation name.
TEST(TranscriptTest, UsageWithoutAnInvocationName) {
  RecordingConsole console;
  transcript::writeUsage(console, transcript::Stream::kErr, nullptr);
  // A null name has to give the same text as an empty one.
  EXPECT_EQ(console.errText, expected::usage(""));
  // The usage text is written in several pieces, and none of them may stray to the other stream.
  EXPECT_EQ(console.outText, "");
}

// Both reports go to one console, so each comparison also shows that the other report did not end
// up in the same stream.
TEST(TranscriptTest, ReportGoesToTheStreamAsked) {
  RecordingConsole console;
  transcript::writeError(console, transcript::Stream::kOut, "x");
  transcript::writeError(console, transcript::Stream::kErr, "y");
  EXPECT_EQ(console.outText, expected::error("x"));
  EXPECT_EQ(console.errText, expected::error("y"));
}

}  // namespace
}  // namespace sorvadel
