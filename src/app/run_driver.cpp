#include "app/run_driver.h"

#include <new>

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

void writeUsage(Console& console, const char* invocationName) {
  console.err("Command-line format is:\n");
  console.err("  ");
  console.err(invocationName ? invocationName : "");
  console.err(" room.dat netid.cit roomreq.abc\n");
  console.err("room.dat    is the path and filename of your room.dat,\n");
  console.err("netid.cit   is the path and filename of your netid.cit,\n");
  console.err("roomreq.abc is the path and filename of the roomreq ");
  console.err("to process.\n");
}

template <typename Reader>
bool readStep(Reader reader, const std::string& path, NameSet& set, RunEnvironment& env) {
  env.error.errorFlag = 0;
  reader(path, set, env);
  if (!env.error.failed()) return true;
  reportError(env);
  return false;
}

// The members of `a` with no equivalent in `b`, announced with their count;
// `a` is used up.
NameSet compareStep(std::string_view announcement, NameSet&& a, const NameSet& b,
                    std::string_view summary, RunEnvironment& env) {
  env.console.out(announcement);
  NameSet result = difference(std::move(a), b);
  // Put in order before the count is told, and so before the new file is
  // begun, which then lies half written for no longer than the writing.
  result.begin();
  env.console.out(" ");
  env.console.outNumber(result.size());
  env.console.out(summary);
  return result;
}

// The request file is about to be replaced by text; one of the other two
// inputs given in its place must survive the mistake.
bool isNoOtherInput(const std::string& roomPath, const std::string& netidPath,
                    const std::string& roomreqPath, RunEnvironment& env) {
  FileIdentity request, other;
  if (!env.fileSystem.identify(roomreqPath, request)) return true;
  if (env.fileSystem.identify(roomPath, other) && other == request) {
    env.error.fail(roomreqPath + " is also the room file.");
  } else if (env.fileSystem.identify(netidPath, other) && other == request) {
    env.error.fail(roomreqPath + " is also the network ID file.");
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

  const NameSet vDeleted = compareStep("Comparing vRoomDat and vNetidCit...", std::move(vNetidCit),
                                       vRoomDat, " deleted rooms.\n", env);

  // The deleted rooms go in first, held back, so that the lookup that finds
  // a request already read also finds it deleted.
  NameSet vRoomreq = NameSet::excluding(vDeleted);
  if (!readStep(readRoomreq, roomreqPath, vRoomreq, env)) return false;

  const NameSet vRoomsLeft = compareStep("Comparing vRoomreq and vDeleted...", std::move(vRoomreq),
                                         vDeleted, " rooms left.\n", env);

  if (!isNoOtherInput(roomPath, netidPath, roomreqPath, env)) return false;
  writeRoomreq(roomreqPath, vRoomsLeft, env);
  return true;
}

namespace {

int run(int argc, const char* const* argv, FileSystem& fileSystem, Console& console) {
  console.out("Sorvadel v" SORVADEL_VERSION
              " -- roomreq.??? file manager extraordinaire!\n"
              "by Tamsker @ Tamsker's Brindlemoot.\n");
  if (argc != 4) {
    writeUsage(console, argc > 0 ? argv[0] : nullptr);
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
