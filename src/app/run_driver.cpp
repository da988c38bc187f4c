#include "app/run_driver.h"

#include <new>
#include <string_view>

#include "app/version.h"
#include "formats/netid_cit_reader.h"
#include "formats/room_dat_reader.h"
#include "formats/roomreq_file.h"
#include "names/name_set.h"

namespace sorvadel {
namespace {

void reportError(RunEnvironment& env) {
  env.console.err("Error: ");
  env.console.err(env.error.errorText);
  env.console.err("\n");
}

// To standard error after a wrong command line; to standard output when asked
// for with --help.
void writeUsage(Console& console, void (Console::*write)(std::string_view),
                const char* invocationName) {
  (console.*write)("Command-line format is:\n");
  (console.*write)("  ");
  (console.*write)(invocationName ? invocationName : "");
  (console.*write)(" room.dat netid.cit roomreq.abc\n");
  (console.*write)("room.dat    is the path and filename of your room.dat,\n");
  (console.*write)("netid.cit   is the path and filename of your netid.cit,\n");
  (console.*write)("roomreq.abc is the path and filename of the roomreq ");
  (console.*write)("to process.\n");
}

template <typename Reader, typename Source>
bool readStep(Reader reader, Source& source, NameSet& set, RunEnvironment& env) {
  env.error.errorFlag = 0;
  reader(source, set, env);
  if (!env.error.failed()) return true;
  reportError(env);
  return false;
}

// The members of `a` with no equivalent in `b`, announced with their count.
NameSet compareStep(std::string_view announcement, const NameSet& a, const NameSet& b,
                    std::string_view summary, RunEnvironment& env) {
  env.console.out(announcement);
  NameSet result = difference(a, b);
  env.console.out(" ");
  env.console.outNumber(result.size());
  env.console.out(summary);
  return result;
}

// The request file is about to be replaced by text; one of the other two
// inputs given in its place must survive the mistake, by its name or by
// what it holds.
bool isNoOtherInput(const std::string& roomPath, const std::string& netidPath,
                    const RequestFileHandle& requestFile, const RoomreqLooks& looks,
                    const NameSet& vNetidCit, RunEnvironment& env) {
  const std::string& roomreqPath = requestFile.path();
  const FileIdentity& request = requestFile.state().identity;
  FileIdentity other;
  if (env.fileSystem.identify(roomPath, other) && other == request) {
    env.error.fail(roomreqPath + " is also the room file.");
  } else if (env.fileSystem.identify(netidPath, other) && other == request) {
    env.error.fail(roomreqPath + " is also the network ID file.");
  } else if (looks.isRoomFile) {
    env.error.fail(roomreqPath + " is a room file, not a room request file.");
  } else if (looks.listsNetworkId && vNetidCit.size() == 0) {
    // The last two paths swapped: the network ID file given in the request
    // file's place, and the request file, which lists none, in its own.
    env.error.fail(roomreqPath + " is a network ID file, not a room request file.");
  }
  if (!env.error.failed()) return true;
  reportError(env);
  return false;
}

}  // namespace

bool pruneRoomreq(const std::string& roomPath, const std::string& netidPath,
                  const std::string& roomreqPath, RunEnvironment& env) {
  NameSet vRoomDat;
  if (!readStep(readRoomDat, roomPath, vRoomDat, env)) return false;
  NameSet vNetidCit;
  if (!readStep(readNetidCit, netidPath, vNetidCit, env)) return false;

  const NameSet vDeleted = compareStep("Comparing vRoomDat and vNetidCit...", vNetidCit, vRoomDat,
                                       " deleted rooms.\n", env);

  // Held from its reading to its rewrite, so that what is replaced is what
  // was read.
  RequestFileHandle requestFile(env.fileSystem, roomreqPath);
  NameSet vRoomreq;
  RoomreqLooks looks;
  const auto readRequests = [&looks](RequestFileHandle& file, NameSet& set, RunEnvironment& env) {
    readRoomreq(file, set, env, looks);
  };
  if (!readStep(readRequests, requestFile, vRoomreq, env)) return false;

  const NameSet vRoomsLeft =
      compareStep("Comparing vRoomreq and vDeleted...", vRoomreq, vDeleted, " rooms left.\n", env);

  if (!isNoOtherInput(roomPath, netidPath, requestFile, looks, vNetidCit, env)) return false;
  writeRoomreq(requestFile, vRoomsLeft, env);
  return true;
}

namespace {

// A console stream that is the request file (`>> roomreq.abc`) would put the
// transcript into it before any check could stop it, so this comes before
// anything is written. The refusal goes to the stream that is not the file,
// if either is not.
bool isNoConsoleStream(const std::string& roomreqPath, FileSystem& fileSystem, Console& console) {
  FileIdentity request, stream;
  if (!fileSystem.identify(roomreqPath, request)) return true;
  const bool isOut = fileSystem.identifyOpen(kStandardOutput, stream) && stream == request;
  const bool isErr = fileSystem.identifyOpen(kStandardError, stream) && stream == request;
  if (isOut && !isErr) {
    console.err("Error: " + roomreqPath + " is also standard output.\n");
  } else if (isErr && !isOut) {
    console.out("Error: " + roomreqPath + " is also standard error.\n");
  }
  return !isOut && !isErr;
}

int run(int argc, const char* const* argv, FileSystem& fileSystem, Console& console) {
  if (argc == 4 && !isNoConsoleStream(argv[3], fileSystem, console)) return 1;
  console.out("Sorvadel v" SORVADEL_VERSION
              " -- roomreq.??? file manager extraordinaire!\n"
              "by Tamsker @ Tamsker's Brindlemoot.\n");
  const char* invocationName = argc > 0 ? argv[0] : nullptr;
  // Asked for alone, help and the version are answers, not mistakes; among
  // three arguments each word is a path.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    writeUsage(console, &Console::out, invocationName);
    console.out("The manual page tells more: man sorvadel\n");
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") return 0;
  if (argc != 4) {
    writeUsage(console, &Console::err, invocationName);
    return 1;
  }
  RunErrorState error;
  RunEnvironment env{fileSystem, console, error};
  if (!pruneRoomreq(argv[1], argv[2], argv[3], env)) return 1;
  if (error.failed()) {
    reportError(env);
    return 1;
  }
  console.out("Done with operation!\n");
  return 0;
}

}  // namespace

int runCatchingOutOfMemory(int argc, const char* const* argv, FileSystem& fileSystem,
                           Console& console) {
  try {
    return run(argc, argv, fileSystem, console);
  } catch (const std::bad_alloc&) {
    // The console needs no memory to say so.
    console.err("out of memory\n");
    return 1;
  }
}

}  // namespace sorvadel
