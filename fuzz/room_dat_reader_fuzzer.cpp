/*
 * Runs the room file reader on arbitrary bytes through runReader's checks, then aborts if a name
 * exceeds 32 bytes or holds a NUL.
 */
#include "formats/room_dat_reader.h"
#include "fuzz_run.h"
#include "support/expected_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const std::string& name : sorvadel::fuzzing::runReader(sorvadel::readRoomDat, data, size,
                                                              sorvadel::expected::kNetRooms)) {
    if (name.size() > 32 || name.find('\0') != std::string::npos) std::abort();
  }
  return 0;
}
