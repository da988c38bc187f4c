// Writes the bundled example files into the folder given as the only
// argument: room.dat, netid.cit and roomreq.abc.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "formats/room_record.h"

namespace {

using namespace sorvadel::room_record;

constexpr std::uint32_t kRecordLength = 300;

struct Room {
  unsigned char flags;
  const char* name;
};

// 0x81 and 0xFF mark net rooms; 0x01 is a room kept on this host only, and
// 0x00 a record no longer in use.
const std::vector<Room> kRooms = {
    {0x01, "Lobby"},          {0x81, "Music Talk"},    {0x01, "Mail"},
    {0xFF, "Chess Club"},     {0x81, "Sci-Fi Books"},  {0x00, "Old Movies"},
    {0x81, "Ham Radio"},      {0x01, "Aide Room"},     {0x83, "Weather Watch"},
    {0x80, "Retro Hardware"}, {0x81, "Kitchen Table"}, {0x81, "Tabletop RPG"},
};

const char kNetids[] =
    "; Network IDs of the rooms this host shares\r\n"
    "#netid \"Music Talk\"     music\r\n"
    "#netid \"Chess Club\"     chess\r\n"
    "#netid \"Old Movies\"     movies\r\n"
    "#netid \"Sci-Fi Books\"   scifi\r\n"
    "#netid \"Retro Hardware\" retro\r\n"
    "#netid \"Ham Radio\"      hamradio\r\n"
    "#netid \"Poetry Corner\"  poetry\r\n"
    "#netid \"Weather Watch\"  weather\r\n"
    "#netid \"Tabletop RPG\"   rpg\r\n"
    "\r\n"
    "; Kitchen Table is shared under its own ID\r\n"
    "#netid \"KITCHEN TABLE\"  kitchen\r\n";

const char kRequests[] =
    "Music Talk\r\n"
    "OLD MOVIES\r\n"
    "chess club\r\n"
    "Garden Talk\r\n"
    "Chess Club\r\n"
    "Poetry Corner\r\n"
    "retro hardware\r\n"
    "Ham Radio\r\n"
    "\r\n"
    "Sci-Fi Books\r\n"
    "weather watch\r\n"
    "Old Movies\r\n"
    "Kitchen Table\r\n";

std::string roomFile() {
  std::string bytes = encodeLength(kRecordLength);
  for (std::size_t i = 0; i < kRooms.size(); ++i) {
    std::string record(kRecordLength, '\0');
    // Fields the tool does not read, filled so that they are not all zero.
    for (std::size_t at = kFlagsOffset + 1; at < kNameOffset; ++at) {
      record[at] = static_cast<char>((at * 7 + i) & 0x7F);
    }
    for (std::size_t at = kNameOffset + kNameFieldSize; at < kRecordLength; ++at) {
      record[at] = static_cast<char>((at + i * 3) & 0xFF);
    }
    placeRoom(record, kRooms[i].flags, kRooms[i].name);
    bytes += record;
  }
  return bytes;
}

bool write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) std::fprintf(stderr, "make_examples: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const bool written = write(folder + "/room.dat", roomFile()) &&
                       write(folder + "/netid.cit", kNetids) &&
                       write(folder + "/roomreq.abc", kRequests);
  return written ? 0 : 1;
}
