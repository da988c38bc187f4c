#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvadel::testing {

// Builds room files for tests, byte by byte.

// The 4-byte little-endian record length that opens a room file.
std::string lengthField(std::uint32_t length);

// One record of `length` bytes (at least 248): the flag byte, `name`
// NUL-padded (or cut) to the 32-byte field at offset 216, and `filler` in
// every byte the reader does not interpret.
std::string roomRecord(std::uint32_t length, unsigned char flags, std::string_view name,
                       char filler = '\0');

struct Room {
  unsigned char flags;
  std::string name;
};

// A whole room file: the length, a record for each room, then `trailing`.
std::string roomFile(std::uint32_t length, const std::vector<Room>& rooms,
                     std::string_view trailing = "", char filler = '\0');

}  // namespace sorvadel::testing
