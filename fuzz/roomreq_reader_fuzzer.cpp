/*
 * Runs the request reader on arbitrary bytes through runReader's checks, with a lambda supplying
 * the file handle it needs, and aborts on an empty name or a forbidden byte.
 */
#include "formats/roomreq_file.h"
#include "fuzz_run.h"
#include "support/expected_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reader = [](const std::string& path, sorvadel::NameSet& set, sorvadel::FileSystem& fs,
                         sorvadel::Reporter& report) {
    sorvadel::RequestFileHandle file(fs, path);
    sorvadel::readRoomreq(file, set, report);
  };
  for (const std::string& name :
       sorvadel::fuzzing::runReader(reader, data, size, sorvadel::expected::kRoomRequests)) {
    // The explicit length 4 keeps the leading NUL from ending the string.
    if (name.empty() || name.find_first_of(std::string("\0\r\n\x1A", 4)) != std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
