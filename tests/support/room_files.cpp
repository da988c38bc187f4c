#include "support/room_files.h"

namespace sorvadel::testing {

std::string lengthField(std::uint32_t length) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(length >> shift));
  return bytes;
}

std::string roomRecord(std::uint32_t length, unsigned char flags, std::string_view name,
                       char filler) {
  std::string record(length, filler);
  record[0] = static_cast<char>(flags);
  std::string field(name.substr(0, 32));
  field.resize(32, '\0');
  record.replace(216, 32, field);
  return record;
}

std::string roomFile(std::uint32_t length, const std::vector<Room>& rooms,
                     std::string_view trailing, char filler) {
  std::string bytes = lengthField(length);
  for (const Room& room : rooms) bytes += roomRecord(length, room.flags, room.name, filler);
  return bytes.append(trailing);
}

}  // namespace sorvadel::testing
