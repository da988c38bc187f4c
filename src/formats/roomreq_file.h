#pragma once

#include <cstddef>
#include <cstdint>

#include "io/rewrite/file_rewrite.h"
#include "io/rewrite/request_file_handle.h"
#include "names/name_set.h"
#include "names/name_sort.h"
#include "report/reporter.h"
#include "report/run_environment.h"

namespace sorvadel {

// The room request file: a DOS text file with one room name per line. Every
// line that is not empty is a name, taken whole, spaces included, up to its
// first NUL byte; a line that is empty or begins with NUL is skipped.

// What the content of a file read as the request file says of a path given
// in the wrong place.
struct RoomreqLooks {
  // A line whose name the network ID reader would take as listing one.
  bool listsNetworkId = false;
  // See RoomFileSniffer.
  bool isRoomFile = false;
};

// readRoomreq's helpers as helpersForFile gives them.
inline constexpr std::size_t kHelpersHere = SIZE_MAX;

// Opens the file (which keeps it, resolved and locked, for the rewrite) and
// fills `vRoomreq`, which is empty or made by excluding(), with the
// requested names, telling `report` its progress and size, or its failure:
// the file cannot be opened or read, or other runs kept replacing it. The
// second form also tells, in `looks`, what the content says of the file,
// at no cost of a second pass over it, and has `helpers` helpers fill the
// set beside this thread (PartitionedNames), or none: what it tells and
// fills is the same for any number.
void readRoomreq(RequestFileHandle& file, NameSet& vRoomreq, Reporter& report);
void readRoomreq(RequestFileHandle& file, NameSet& vRoomreq, Reporter& report, RoomreqLooks& looks,
                 std::size_t helpers = kHelpersHere);

// Replaces the content of the file read with the set, put in ascending order,
// each name after a CR LF, so that the file begins with a line end and has
// none after its last name (an empty set gives an empty file). Or sets
// env.error: the file cannot be opened for writing, the new content could
// not be put in place, or the name no longer stands for the file read, as
// it was read; either way the file is as it was.
void writeRoomreq(RequestFileHandle& file, NameSet& vRoomsLeft, RunEnvironment& env);

// writeRoomreq in two steps, for a set that is yet to be put in order: the
// new content is begun first, and takes the names as the sort places them,
// so that they go to the disk while the rest are sorted.
class RoomreqRewrite final : public SortedPieces {
 public:
  // Begins the new content. Nothing is told yet, whatever came of it.
  RoomreqRewrite(RequestFileHandle& file, RunEnvironment& env);
  // The next names in order.
  void take(const NameRun& piece) override;
  // Tells the console of the writing and puts the new content in place, or
  // sets env.error, as writeRoomreq does. Throws std::bad_alloc where the
  // beginning ran out of memory: a run is told so where it would have been
  // had the file been begun after the sort.
  void finish();

 private:
  FileRewrite::Start begin();

  RequestFileHandle& file_;
  RunEnvironment& env_;
  FileRewrite rewrite_;
  bool outOfMemory_ = false;
  FileRewrite::Start start_ = FileRewrite::Start::kCannotWrite;
};

}  // namespace sorvadel
