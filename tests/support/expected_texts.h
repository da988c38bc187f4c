#pragma once

// The console texts the tests expect, written down here once and apart from
// the tool's own wording (src/report/transcript.cpp), so that a wrong text in
// the tool fails its tests. A test that fails on a text compares the tool's
// output with the copy here: when the wording is meant to change, change it
// in both places.
#include <cstddef>
#include <string>

#include "app/version.h"

namespace sorvadel::expected {

inline const std::string kBanner = "Sorvadel v" SORVADEL_VERSION
                                   " -- roomreq.??? file manager extraordinaire!\n"
                                   "by Tamsker @ Tamsker's Brindlemoot.\n";

inline std::string usage(const std::string& invocationName) {
  return "Command-line format is:\n"
         "  " +
         invocationName +
         " room.dat netid.cit roomreq.abc\n"
         "room.dat    is the path and filename of your room.dat,\n"
         "netid.cit   is the path and filename of your netid.cit,\n"
         "roomreq.abc is the path and filename of the roomreq to process.\n";
}

inline std::string help(const std::string& invocationName) {
  return "Usage: " + invocationName +
         " ROOMFILE NETIDFILE REQUESTFILE\n"
         "Removes from REQUESTFILE every room that NETIDFILE lists but ROOMFILE no longer\n"
         "holds as a net room, and writes REQUESTFILE back sorted, free of duplicates.\n"
         "\n"
         "  --help     show this help and exit\n"
         "  --version  show the version and exit\n"
         "\n"
         "The manual page tells more: man sorvadel\n";
}
inline const std::string kVersion =
    "Copyright (C) 2026 The sorvadel developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
inline const std::string kDone = "Done with operation!\n";
inline const std::string kOutOfMemory = "out of memory\n";

// A report as the console shows it.
inline std::string error(const std::string& text) {
  return "Error: " + text + "\n";
}

// The failures' texts.
inline std::string cannotBeOpened(const std::string& path) {
  return path + " cannot be opened.";
}
inline std::string cannotBeRead(const std::string& path) {
  return path + " cannot be read.";
}
inline std::string cannotBeWritten(const std::string& path) {
  return path + " cannot be written.";
}
inline std::string changedDuringTheRun(const std::string& path) {
  return path + " changed during the run; nothing was written.";
}
inline const std::string kInvalidRoomFile = "room.dat is in an invalid format.";
inline const std::string kNoBuffer = "could not allocate buffer.";
inline std::string alsoTheRoomFile(const std::string& path) {
  return path + " is also the room file.";
}
inline std::string alsoTheNetworkIdFile(const std::string& path) {
  return path + " is also the network ID file.";
}
inline std::string aRoomFile(const std::string& path) {
  return path + " is a room file, not a room request file.";
}
inline std::string aNetworkIdFile(const std::string& path) {
  return path + " is a network ID file, not a room request file.";
}
inline std::string changedWhileRead(const std::string& path) {
  return path + " changed while it was read.";
}
inline std::string textAfterTheEndMark(const std::string& path) {
  return path + " holds text after an end-of-file mark; nothing was written.";
}
inline std::string lockedByAnother(const std::string& path) {
  return path + " is locked by another program; nothing was written.";
}
inline std::string temporaryLeftBehind(const std::string& temporary, const std::string& path) {
  return "the temporary file " + temporary + " beside " + path + " could not be removed.";
}
inline std::string alsoStandardOutput(const std::string& path) {
  return path + " is also standard output.";
}
inline std::string alsoStandardError(const std::string& path) {
  return path + " is also standard error.";
}

// The readings' progress lines: the prefix, then the count rewritten after
// it, then the summary.
inline const std::string kRoomFilePrefix = "Reading in room.dat...";
inline const std::string kNetworkIdFilePrefix = "Reading in netid.cit...";
inline std::string requestFilePrefix(const std::string& path) {
  return "Reading in room request " + path + "...";
}
inline const std::string kNetRooms = " net rooms.\n";
inline const std::string kNetIds = " net ID's\n";
inline const std::string kRoomRequests = " room requests.\n";

// The count shows after every this many names.
inline constexpr std::size_t kProgressInterval = 25;

inline std::string counted(const std::string& prefix, std::size_t count) {
  return "\r" + prefix + " " + std::to_string(count);
}
// A whole reading that found `count` names and counted nothing on the way.
inline std::string roomFileRead(std::size_t count) {
  return kRoomFilePrefix + counted(kRoomFilePrefix, count) + kNetRooms;
}
inline std::string networkIdFileRead(std::size_t count) {
  return kNetworkIdFilePrefix + counted(kNetworkIdFilePrefix, count) + kNetIds;
}
inline std::string requestFileRead(const std::string& path, std::size_t count) {
  return requestFilePrefix(path) + counted(requestFilePrefix(path), count) + kRoomRequests;
}

inline const std::string kComparingDeleted = "Comparing vRoomDat and vNetidCit...";
inline const std::string kComparingLeft = "Comparing vRoomreq and vDeleted...";
inline std::string deletedRooms(std::size_t count) {
  return kComparingDeleted + " " + std::to_string(count) + " deleted rooms.\n";
}
inline const std::string kRoomsLeft = " rooms left.\n";
inline std::string roomsLeft(std::size_t count) {
  return kComparingLeft + " " + std::to_string(count) + kRoomsLeft;
}

// A file name that would forge the end of a run and clear the screen, and
// how every console text shows it.
inline const std::string kForgingName = "\nDone with operation!\n\033[2J";
inline const std::string kForgingNameShown = "\\nDone with operation!\\n\\033[2J";

// Up to where the line is ended once the file is replaced.
inline std::string writing(const std::string& path) {
  return "Writing new room request " + path + "...";
}

}  // namespace sorvadel::expected
