// Lines read from any bytes: no CR or Ctrl-Z survives, no LF is inside a
// line, and the kept bytes are exactly the input's others, in order.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/disk/text_line_reader.h"
#include "support/memory_byte_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  sorvadel::testing::MemoryByteSource source(bytes);
  sorvadel::TextLineReader reader(source);
  std::string joined;
  std::string_view line;
  std::size_t lines = 0;
  while (reader.readLine(line)) {
    if (line.find_first_of("\r\n\x1A") != std::string_view::npos) std::abort();
    joined.append(line);
    ++lines;
  }
  if (reader.failed()) std::abort();

  std::string kept;
  for (const char byte : bytes) {
    if (byte != '\r' && byte != '\x1A' && byte != '\n') kept.push_back(byte);
  }
  const std::size_t firstKept = bytes.find_first_not_of('\r');
  const bool endsAtOnce = firstKept != std::string_view::npos && bytes[firstKept] == '\x1A';
  if (endsAtOnce ? (lines != 0) : (joined != kept)) std::abort();
  return 0;
}
