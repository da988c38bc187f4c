/*
 * Words the tool's console output. Some functions return text for others to write, such as
 * failureText and readingPrefix, while the write functions send theirs straight to the console, a
 * piece at a time. A path put into a text goes through shownPath first, but an invocation name is
 * written as it came. Two lines are built across calls: writeComparing is ended by writeCompared,
 * and writeWriting by writeWritten, so each pair must be called in that order.
 */
#include "report/transcript.h"

namespace sorvadel::transcript {

std::string shownPath(std::string_view path) {
  std::string shown;
  // Only a lower bound: an escape turns one byte into two or four characters, so the string may
  // still grow.
  shown.reserve(path.size());
  for (const char c : path) {
    // Plain char may be signed; a byte from 0x80 up would then be negative, fall below 0x20 and be
    // escaped by mistake.
    const auto byte = static_cast<unsigned char>(c);
    // A backslash passes unchanged, so the result is for reading and cannot be turned back into
    // the path.
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte == '\t') {
      shown += "\\t";
    } else {
      shown += '\\';
      // The octal digits come from the top two, middle three and low three bits: 0x1B gives 0, 3,
      // 3 and shows as \033; 0x7F gives 1, 7, 7.
      shown += static_cast<char>('0' + (byte >> 6));
      shown += static_cast<char>('0' + ((byte >> 3) & 7));
      shown += static_cast<char>('0' + (byte & 7));
    }
  }
  return shown;
}

std::string failureText(Failure failure, const std::string& path) {
  // append returns a reference to the temporary string, but the lambda's deduced return type is a
  // plain string, so the text is copied out before the temporary goes. Returning the reference
  // would leave it dangling.
  const auto about = [&path](std::string_view what) { return shownPath(path).append(what); };
  switch (failure) {
    case Failure::kCannotOpen:
      return about(" cannot be opened.");
    case Failure::kCannotRead:
      return about(" cannot be read.");
    case Failure::kCannotWrite:
      return about(" cannot be written.");
    case Failure::kChanged:
      return about(" changed during the run; nothing was written.");
    case Failure::kChangedWhileRead:
      return about(" changed while it was read.");
    case Failure::kLocked:
      return about(" is locked by another program; nothing was written.");
    case Failure::kTextAfterEndMark:
      return about(" holds text after an end-of-file mark; nothing was written.");
    case Failure::kInvalidRoomFile:
      // This text and the next do not use path.
      return "room.dat is in an invalid format.";
    case Failure::kNoBuffer:
      return "could not allocate buffer.";
    case Failure::kAlsoRoomFile:
      return about(" is also the room file.");
    case Failure::kAlsoNetworkIdFile:
      return about(" is also the network ID file.");
    case Failure::kIsRoomFile:
      return about(" is a room file, not a room request file.");
    case Failure::kIsNetworkIdFile:
      return about(" is a network ID file, not a room request file.");
    case Failure::kAlsoStandardOutput:
      return about(" is also standard output.");
    case Failure::kAlsoStandardError:
      return about(" is also standard error.");
  }
  // Reached only by a value that is no enumerator. Leaving out a default lets compilers that check
  // switches over enums warn when a new Failure has no text.
  return {};
}

std::string leftBehindText(const std::string& temporaryName, const std::string& path) {
  return "the temporary file " + shownPath(temporaryName) + " beside " + shownPath(path) +
         " could not be removed.";
}

std::string readingPrefix(Reading reading, const std::string& path) {
  switch (reading) {
    case Reading::kRoomFile:
      return "Reading in room.dat...";
    case Reading::kNetworkIdFile:
      return "Reading in netid.cit...";
    case Reading::kRequestFile:
      return "Reading in room request " + shownPath(path) + "...";
  }
  return {};
}

// The views are of string literals, which last as long as the program, so a caller may keep them.
std::string_view readingSummary(Reading reading) {
  switch (reading) {
    case Reading::kRoomFile:
      return " net rooms.\n";
    case Reading::kNetworkIdFile:
      return " net ID's\n";
    case Reading::kRequestFile:
      return " room requests.\n";
  }
  return {};
}

namespace {

void write(Console& console, Stream stream, std::string_view text) {
  if (stream == Stream::kOut) {
    console.out(text);
  } else {
    console.err(text);
  }
}

}  // namespace

void writeBanner(Console& console, std::string_view version) {
  console.out("Sorvadel v");
  console.out(version);
  console.out(
      " -- roomreq.??? file manager extraordinaire!\n"
      "by Tamsker @ Tamsker's Brindlemoot.\n");
}

void writeUsage(Console& console, Stream stream, const char* invocationName) {
  write(console, stream, "Command-line format is:\n  ");
  // A null name is written as empty, since a string_view must not be made from a null pointer.
  write(console, stream, invocationName ? invocationName : "");
  write(console, stream,
        " room.dat netid.cit roomreq.abc\n"
        "room.dat    is the path and filename of your room.dat,\n"
        "netid.cit   is the path and filename of your netid.cit,\n"
        "roomreq.abc is the path and filename of the roomreq to process.\n");
}

void writeHelp(Console& console, const char* invocationName) {
  console.out("Usage: ");
  // Unlike writeUsage, this falls back to the tool's own name when there is none.
  console.out(invocationName ? invocationName : "sorvadel");
  console.out(
      " ROOMFILE NETIDFILE REQUESTFILE\n"
      "Removes from REQUESTFILE every room that NETIDFILE lists but ROOMFILE no longer\n"
      "holds as a net room, and writes REQUESTFILE back sorted, free of duplicates.\n"
      "\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n"
      "\n"
      "The manual page tells more: man sorvadel\n");
}

void writeVersion(Console& console, std::string_view copyright) {
  console.out(copyright);
  console.out(
      "\n"
      "License MIT: <https://opensource.org/licenses/MIT>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n");
}

void writeError(Console& console, Stream stream, std::string_view text) {
  write(console, stream, "Error: ");
  write(console, stream, text);
  write(console, stream, "\n");
}

void writeComparing(Console& console, Comparison comparison) {
  console.out(comparison == Comparison::kDeletedRooms ? "Comparing vRoomDat and vNetidCit..."
                                                      : "Comparing vRoomreq and vDeleted...");
}

void writeCompared(Console& console, Comparison comparison, std::size_t count) {
  // Continues the line writeComparing left open: a count of 3 for kDeletedRooms adds " 3 deleted
  // rooms." after the dots.
  console.out(" ");
  console.outNumber(count);
  console.out(comparison == Comparison::kDeletedRooms ? " deleted rooms.\n" : " rooms left.\n");
}

void writeWriting(Console& console, const std::string& path) {
  console.out("Writing new room request ");
  console.out(shownPath(path));
  console.out("...");
}

void writeWritten(Console& console) {
  console.out("\n");
}

void writeDone(Console& console) {
  console.out("Done with operation!\n");
}

void writeOutOfMemory(Console& console) {
  // Keep this a plain literal: a string put together here would need memory of its own.
  console.err("out of memory\n");
}

}  // namespace sorvadel::transcript
