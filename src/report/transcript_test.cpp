/*
 * Checks the console texts against the separately kept copies in expected::. Two tables drive
 * parameterised tests, one for the wording of failures and one for the escaping of paths; each
 * entry pairs an input with the full text it must give. The remaining tests call the text
 * functions directly or write to a RecordingConsole, whose outText and errText show which stream a
 * text went to.
 */
#include "report/transcript.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/expected_texts.h"
#include "support/recording_console.h"

namespace sorvadel {
namespace {

using testing::RecordingConsole;
using transcript::Failure;
using transcript::Reading;

// The label becomes part of the test's name, so GoogleTest needs it unique within its table and
// made of letters, digits and underscores only.
struct FailureCase {
  const char* label;
  Failure failure;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.label;
}

class FailureTextTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTextTest, NamesThePathAsGiven) {
  const FailureCase& c = GetParam();
  // This path holds no control byte, so escaping leaves it alone. The expected texts for
  // kInvalidRoomFile and kNoBuffer are constants that do not depend on it.
  EXPECT_EQ(transcript::failureText(c.failure, "dir/f.x"), c.text);
}

// The table is kept by hand: a new Failure is checked here only once it has an entry of its own.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailureTextTest,
    ::testing::Values(
        FailureCase{"cannot_open", Failure::kCannotOpen, expected::cannotBeOpened("dir/f.x")},
        FailureCase{"cannot_read", Failure::kCannotRead, expected::cannotBeRead("dir/f.x")},
        FailureCase{"cannot_write", Failure::kCannotWrite, expected::cannotBeWritten("dir/f.x")},
        FailureCase{"changed", Failure::kChanged, expected::changedDuringTheRun("dir/f.x")},
        FailureCase{"locked", Failure::kLocked, expected::lockedByAnother("dir/f.x")},
        FailureCase{"text_after_the_end_mark", Failure::kTextAfterEndMark,
                    expected::textAfterTheEndMark("dir/f.x")},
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

struct ShownPathCase {
  const char* label;
  // A std::string rather than a C string, so that a path can hold a NUL byte.
  std::string path;
  std::string shown;
};

void PrintTo(const ShownPathCase& c, std::ostream* os) {
  *os << c.label;
}

class ShownPathTest : public ::testing::TestWithParam<ShownPathCase> {};

TEST_P(ShownPathTest, EscapesOnlyControlBytes) {
  const ShownPathCase& c = GetParam();
  EXPECT_EQ(transcript::shownPath(c.path), c.shown);
}

// The cases sit on both sides of the limits: \037 (0x1F) is escaped but a space (0x20) is not, ~
// (0x7E) is kept but \177 (0x7F) is escaped, and 0x80 and 0xFF pass as they are. The NUL case
// gives its length, 3, because a string made from the literal alone would end after the "a". In
// the literals, a hex escape runs on while hex digits follow, so the character after \xA4 must not
// be one.
INSTANTIATE_TEST_SUITE_P(
    Paths, ShownPathTest,
    ::testing::Values(
        ShownPathCase{"plain", "/bbs/roomreq.abc", "/bbs/roomreq.abc"},
        ShownPathCase{"space_and_tilde", " ~", " ~"},
        ShownPathCase{"backslashes", "a\\b\\n\\033", "a\\b\\n\\033"},
        ShownPathCase{"bytes_from_0x80", "r\xC3\xA4ume\x80\xFF", "r\xC3\xA4ume\x80\xFF"},
        ShownPathCase{"line_feed", "a\nb", "a\\nb"},
        ShownPathCase{"carriage_return", "a\rb", "a\\rb"}, ShownPathCase{"tab", "a\tb", "a\\tb"},
        ShownPathCase{"escape", "\033]0;title\007", "\\033]0;title\\007"},
        ShownPathCase{"nul", std::string("a\0b", 3), "a\\000b"},
        ShownPathCase{"start_of_heading", "\001", "\\001"},
        ShownPathCase{"unit_separator", "\037", "\\037"},
        ShownPathCase{"delete", "a\177", "a\\177"},
        ShownPathCase{"forging_name", expected::kForgingName, expected::kForgingNameShown}),
    [](const ::testing::TestParamInfo<ShownPathCase>& info) { return info.param.label; });

// Every text that names a path shows it escaped; the usage text shows the
// invocation name as it came.
TEST(TranscriptTest, PathsInTextsAreShownEscaped) {
  // Escaping works byte by byte, so the plain "d/" in front is the same in the path and in its
  // shown form.
  const std::string path = "d/" + expected::kForgingName;
  const std::string shown = "d/" + expected::kForgingNameShown;
  EXPECT_EQ(transcript::failureText(Failure::kCannotOpen, path), expected::cannotBeOpened(shown));
  EXPECT_EQ(transcript::failureText(Failure::kAlsoStandardError, path),
            expected::alsoStandardError(shown));
  EXPECT_EQ(transcript::readingPrefix(Reading::kRequestFile, path),
            expected::requestFilePrefix(shown));
  RecordingConsole console;
  transcript::writeWriting(console, path);
  // Sent to standard error while writeWriting uses standard output, so one console can hold both
  // texts for separate checks.
  transcript::writeUsage(console, transcript::Stream::kErr, path.c_str());
  EXPECT_EQ(console.outText, expected::writing(shown));
  EXPECT_EQ(console.errText, expected::usage(path));
}

// Only the request file's reading names the path it was given.
TEST(TranscriptTest, ReadingsAreWordedByWhatTheyRead) {
  // The paths given here differ from the file names in the fixed prefixes, so a prefix that took
  // up its path would not match.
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
  // A null name must read exactly as an empty one does.
  EXPECT_EQ(console.errText, expected::usage(""));
  EXPECT_EQ(console.outText, "");
}

// Each stream gets a different text and is compared whole, so a report sent to the wrong stream,
// or to both, fails the test.
TEST(TranscriptTest, ReportGoesToTheStreamAsked) {
  RecordingConsole console;
  transcript::writeError(console, transcript::Stream::kOut, "x");
  transcript::writeError(console, transcript::Stream::kErr, "y");
  EXPECT_EQ(console.outText, expected::error("x"));
  EXPECT_EQ(console.errText, expected::error("y"));
}

}  // namespace
}  // namespace sorvadel
