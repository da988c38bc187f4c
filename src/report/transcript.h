#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "io/console/console.h"

// Every text the tool writes on the console, the one place each is worded:
// the readers, the writer and the driver say what happened and this says
// how it reads. The tests keep their own copy of each text, on purpose, in
// tests/support/expected_texts.h: a change of wording goes there too.
namespace sorvadel::transcript {

// The three readings of a run, each with its progress line and summary.
enum class Reading { kRoomFile, kNetworkIdFile, kRequestFile };

// What a step of the run can fail with; writeError shows it as a report.
enum class Failure {
  kCannotOpen,
  kCannotRead,
  kCannotWrite,
  kChanged,
  // An input that kept changing while it was read, read again each time.
  kChangedWhileRead,
  // Another program held the request file's lock for longer than a run
  // waits.
  kLocked,
  // The request file's reading ended at a Ctrl-Z at its start with names
  // after it, which a rewrite would lose.
  kTextAfterEndMark,
  kInvalidRoomFile,
  kNoBuffer,
  // The request file given as another input, by name or by content.
  kAlsoRoomFile,
  kAlsoNetworkIdFile,
  kIsRoomFile,
  kIsNetworkIdFile,
  // The request file as one of the console streams.
  kAlsoStandardOutput,
  kAlsoStandardError,
};

// The two differences the run takes, each announced with its count.
enum class Comparison { kDeletedRooms, kRoomsLeft };

// Where the usage text goes: standard output when asked for, standard error
// after a wrong command line.
enum class Stream { kOut, kErr };

// `path` as console texts show it, so that it cannot end a line or command a
// terminal: bytes 0x00-0x1F and 0x7F as \n, \r, \t or \ and three octal
// digits; every other byte as it is.
std::string shownPath(std::string_view path);

// The text of a failure concerning the file at `path`.
std::string failureText(Failure failure, const std::string& path);

// The text that tells of the temporary file `temporaryName`, beside the
// file at `path`, left behind by a rewrite that could not remove it.
std::string leftBehindText(const std::string& temporaryName, const std::string& path);

// What a reading's progress line begins with, and what follows its count.
std::string readingPrefix(Reading reading, const std::string& path);
std::string_view readingSummary(Reading reading);

void writeBanner(Console& console, std::string_view version);
void writeUsage(Console& console, Stream stream, const char* invocationName);
// The answer to --help: the usage line in the usual form, what the tool
// does, its options and where the manual page is.
void writeHelp(Console& console, const char* invocationName);
// The answer to --version, after the banner: the copyright, the licence
// and the warranty there is not.
void writeVersion(Console& console, std::string_view copyright);
void writeError(Console& console, Stream stream, std::string_view text);
void writeComparing(Console& console, Comparison comparison);
void writeCompared(Console& console, Comparison comparison, std::size_t count);
void writeWriting(Console& console, const std::string& path);
void writeWritten(Console& console);
void writeDone(Console& console);
// Needs no memory.
void writeOutOfMemory(Console& console);

}  // namespace sorvadel::transcript
