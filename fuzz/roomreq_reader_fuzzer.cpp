#include "formats/roomreq_file.h"
#include "fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reader = [](const std::string& path, sorvadel::NameSet& set,
                         sorvadel::RunEnvironment& env) {
    sorvadel::RequestFileHandle file(env.fileSystem, path);
    sorvadel::readRoomreq(file, set, env);
  };
  for (const std::string& name :
       sorvadel::fuzzing::runReader(reader, data, size, " room requests.\n")) {
    if (name.empty() || name.find_first_of(std::string("\0\r\n\x1A", 4)) != std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
