#include "app/run_driver.h"

#include <new>
#include <optional>
#include <string_view>

#include "app/version.h"
#include "formats/netid_cit_reader.h"
#include "formats/room_dat_reader.h"
#include "formats/roomreq_file.h"
#include "names/name_set.h"
#include "report/reporter.h"
#include "report/transcript.h"

namespace sorvadel {
namespace {

using transcript::Comparison;
using transcript::Failure;
using transcript::Stream;

// The members of `a` with no equivalent in `b`, announced with their count;
// `a` is used up.
NameSet compareStep(Comparison comparison, NameSet&& a, const NameSet& b, Console& console) {
  transcript::writeComparing(console, comparison);
  NameSet result = difference(std::move(a), b);
  transcript::writeCompared(console, comparison, result.size());
  return result;
}

// The network IDs that are not net rooms, and how many network IDs there
// are; nothing once env.error is set. The room set is given back before it
// returns: nothing after needs it, so the requests are read without it.
std::optional<NameSet> findDeletedRooms(const std::string& roomPath, const std::string& netidPath,
                                        RunEnvironment& env, Reporter& report,
                                        std::size_t& networkIds) {
  NameSet vRoomDat;
  readRoomDat(roomPath, vRoomDat, env.fileSystem, report);
  if (env.error.failed()) return std::nullopt;
  NameSet vNetidCit;
  readNetidCit(netidPath, vNetidCit, env.fileSystem, report);
  if (env.error.failed()) return std::nullopt;
  networkIds = vNetidCit.size();
  return compareStep(Comparison::kDeletedRooms, std::move(vNetidCit), vRoomDat, env.console);
}

// The request file is about to be replaced by text; one of the other two
// inputs given in its place must survive the mistake, by its name or by
// what it holds. Sets env.error when the request file is one of them.
void refuseMisplacedRequestFile(const std::string& roomPath, const std::string& netidPath,
                                const RequestFileHandle& requestFile, const RoomreqLooks& looks,
                                std::size_t networkIds, RunEnvironment& env) {
  const FileIdentity& request = requestFile.state().identity;
  FileIdentity other;
  Failure refusal;
  if (env.fileSystem.identify(roomPath, other) && other == request) {
    refusal = Failure::kAlsoRoomFile;
  } else if (env.fileSystem.identify(netidPath, other) && other == request) {
    refusal = Failure::kAlsoNetworkIdFile;
  } else if (looks.isRoomFile) {
    refusal = Failure::kIsRoomFile;
  } else if (looks.listsNetworkId && networkIds == 0) {
    // The last two paths swapped: the network ID file given in the request
    // file's place, and the request file, which lists none, in its own.
    refusal = Failure::kIsNetworkIdFile;
  } else {
    return;
  }
  env.error.fail(transcript::failureText(refusal, requestFile.path()));
}

}  // namespace

void pruneRoomreq(const std::string& roomPath, const std::string& netidPath,
                  const std::string& roomreqPath, RunEnvironment& env) {
  ConsoleReporter report(env.console, env.error);
  std::size_t networkIds = 0;
  const std::optional<NameSet> deleted =
      findDeletedRooms(roomPath, netidPath, env, report, networkIds);
  if (!deleted) return;
  const NameSet& vDeleted = *deleted;

  // Held from its reading to its rewrite, so that what is replaced is what
  // was read.
  RequestFileHandle requestFile(env.fileSystem, roomreqPath);
  // The deleted rooms go in first, held back, so that the lookup that finds
  // a request already read also finds it deleted.
  NameSet vRoomreq = NameSet::excluding(vDeleted);
  RoomreqLooks looks;
  readRoomreq(requestFile, vRoomreq, report, looks);
  if (env.error.failed()) return;

  transcript::writeComparing(env.console, Comparison::kRoomsLeft);
  NameSet vRoomsLeft = std::move(vRoomreq).withoutExcluded();
  refuseMisplacedRequestFile(roomPath, netidPath, requestFile, looks, networkIds, env);
  if (env.error.failed()) {
    transcript::writeCompared(env.console, Comparison::kRoomsLeft, vRoomsLeft.size());
    return;
  }
  // Begun before the rooms left are put in order, so that their lines go to
  // the disk while the rest are sorted: the new file lies half written for
  // the sort as well, no longer.
  RoomreqRewrite rewrite(requestFile, env);
  vRoomsLeft.putInOrder(&rewrite);
  transcript::writeCompared(env.console, Comparison::kRoomsLeft, vRoomsLeft.size());
  rewrite.finish();
}

namespace {

struct ConsoleStreams {
  bool out = false;
  bool err = false;
};

// Which console streams are the request file. One that is (`>> roomreq.abc`)
// would put the transcript into it before any check could stop it, so this
// is asked before anything is written.
ConsoleStreams consoleStreamsThatAreTheRequestFile(const std::string& roomreqPath,
                                                   FileSystem& fileSystem) {
  ConsoleStreams streams;
  FileIdentity request, stream;
  if (!fileSystem.identify(roomreqPath, request)) return streams;
  streams.out = fileSystem.identifyOpen(kStandardOutput, stream) && stream == request;
  streams.err = fileSystem.identifyOpen(kStandardError, stream) && stream == request;
  return streams;
}

// On the stream that is not the request file, if either is not.
void refuseConsoleStream(const std::string& roomreqPath, ConsoleStreams streams, Console& console) {
  if (streams.out && !streams.err) {
    transcript::writeError(console, Stream::kErr,
                           transcript::failureText(Failure::kAlsoStandardOutput, roomreqPath));
  } else if (streams.err && !streams.out) {
    transcript::writeError(console, Stream::kOut,
                           transcript::failureText(Failure::kAlsoStandardError, roomreqPath));
  }
}

int run(int argc, const char* const* argv, FileSystem& fileSystem, Console& console) {
  if (argc == 4) {
    const ConsoleStreams streams = consoleStreamsThatAreTheRequestFile(argv[3], fileSystem);
    if (streams.out || streams.err) {
      refuseConsoleStream(argv[3], streams, console);
      return 1;
    }
  }
  transcript::writeBanner(console, SORVADEL_VERSION);
  const char* invocationName = argc > 0 ? argv[0] : nullptr;
  // Asked for alone, help and the version are answers, not mistakes; among
  // three arguments each word is a path.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    transcript::writeHelp(console, invocationName);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    transcript::writeVersion(console, SORVADEL_COPYRIGHT);
    return 0;
  }
  if (argc != 4) {
    transcript::writeUsage(console, Stream::kErr, invocationName);
    return 1;
  }
  RunErrorState error;
  RunEnvironment env{fileSystem, console, error};
  pruneRoomreq(argv[1], argv[2], argv[3], env);
  if (error.failed()) {
    transcript::writeError(console, Stream::kErr, error.errorText);
    if (!error.leftBehindText.empty()) {
      transcript::writeError(console, Stream::kErr, error.leftBehindText);
    }
    return 1;
  }
  transcript::writeDone(console);
  return 0;
}

}  // namespace

int runCatchingOutOfMemory(int argc, const char* const* argv, FileSystem& fileSystem,
                           Console& console) {
  try {
    return run(argc, argv, fileSystem, console);
  } catch (const std::bad_alloc&) {
    // The console needs no memory to say so.
    transcript::writeOutOfMemory(console);
    return 1;
  }
}

}  // namespace sorvadel
