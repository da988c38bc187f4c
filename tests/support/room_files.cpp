/*
 * Builds a room file from the length field, one record per room and any trailing bytes, leaving
 * the encoding of fields to room_record.
 */
#include "support/room_files.h"

#include "formats/room_record.h"

namespace sorvadel::testing {

std::string lengthField(std::uint32_t length) {
  return room_record::encodeLength(length);
}

std::string roomRecord(std::uint32_t length, unsigned char flags, std::string_view name,
                       char filler) {
  // The filler goes in first, so that placeRoom can write over it.
  std::string record(length, filler);
  room_record::placeRoom(record, flags, name);
  return record;
}

std::string roomFile(std::uint32_t length, const std::vector<Room>& rooms,
                     std::string_view trailing, char filler) {
  // Two rooms of 248 bytes give 4 + 2 * 248 = 500 bytes before `trailing`.
  std::string bytes = lengthField(length);
  for (const Room& room : rooms) bytes += roomRecord(length, room.flags, room.name, filler);
  return bytes.append(trailing);
}

}  // namespace sorvadel::testing
