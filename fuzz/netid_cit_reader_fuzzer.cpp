/*
 * Runs the network ID reader on arbitrary bytes through runReader's checks, then aborts if a name
 * holds a quote, CR, LF or Ctrl-Z.
 */
#include "formats/netid_cit_reader.h"
#include "fuzz_run.h"
#include "support/expected_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const std::string& name : sorvadel::fuzzing::runReader(sorvadel::readNetidCit, data, size,
                                                              sorvadel::expected::kNetIds)) {
    if (name.find_first_of("\"\r\n\x1A") != std::string::npos) std::abort();
  }
  return 0;
}
