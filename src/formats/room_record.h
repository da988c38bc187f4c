#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The room file's layout, the one place it is written down; the reader, the
// tests' builder of room files, the example maker and the benchmark's
// generator all take it from here.
//
// A room file is a record length L, 4 bytes little-endian, of at least 248,
// then records of L bytes. A record's first byte holds its flags; both of the
// bits of kNetRoomBits set make it a net room, whose name is the
// NUL-terminated string in the 32 bytes at offset 216 (a field with no NUL is
// a name of all 32). The bytes from 248 to L are not read.
namespace sorvadel::room_record {

inline constexpr std::size_t kLengthFieldSize = 4;
inline constexpr std::size_t kFixedPartSize = 248;
inline constexpr std::size_t kFlagsOffset = 0;
inline constexpr std::size_t kNameOffset = 216;
inline constexpr std::size_t kNameFieldSize = 32;
inline constexpr unsigned char kNetRoomBits = 0x81;

inline constexpr bool isNetRoom(unsigned char flags) {
  return (flags & kNetRoomBits) == kNetRoomBits;
}

inline constexpr std::uint32_t decodeLength(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

inline std::string encodeLength(std::uint32_t length) {
  std::string bytes;
  for (std::size_t byte = 0; byte < kLengthFieldSize; ++byte) {
    bytes.push_back(static_cast<char>((length >> (8 * byte)) & 0xFF));
  }
  return bytes;
}

// Puts the flags and the name (cut to the field, NUL-padded) into a record
// of at least kFixedPartSize bytes, leaving its other bytes as they are.
inline void placeRoom(std::string& record, unsigned char flags, std::string_view name) {
  record[kFlagsOffset] = static_cast<char>(flags);
  std::string field(name.substr(0, kNameFieldSize));
  field.resize(kNameFieldSize, '\0');
  record.replace(kNameOffset, kNameFieldSize, field);
}

}  // namespace sorvadel::room_record
