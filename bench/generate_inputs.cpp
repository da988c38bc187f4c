// Writes benchmark inputs: a room file, a network ID file and a request file
// of chosen sizes, the same for the same seed.
//
//   generate_inputs FOLDER REQUEST_LINES NETIDS ROOMS [RECORD_LENGTH [SEED [SHAPE]]]
//
// Room names look like "Music 1234 Talk". Most network IDs name net rooms;
// about one in ten names a room that is no longer one. The shape of the
// request file:
//   half        about half of the lines repeat a name already requested, in
//               some other case (the default)
//   distinct60  about 60% of the lines are distinct names
//   distinct10  heavy repetition: about 10% of the lines are distinct
//   long        every line distinct, 25 to 31 bytes whose first 21 bytes
//               are shared ("Official Discussions 1234567")
// and three more, with every letter of every name in a case of its own, a
// third of the rooms no net rooms, and seven in ten network IDs naming one:
//   mixed60     about 60% of the lines are distinct names
//   mixed9      about 9% of the lines are distinct names
//   mixedlong   the long shape ("OffIcial DiscUSsiONS 1234567")
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/room_record.h"

namespace {

using namespace sorvadel::room_record;

const char* const kTopics[] = {"Music",   "Chess",   "Games",   "Movies", "Books",
                               "Radio",   "Science", "Retro",   "Poetry", "Garden",
                               "Weather", "Travel",  "Cooking", "Sports", "Comics",
                               "Coding",  "History", "Art",     "Trains", "Space"};
const char* const kKinds[] = {"Talk",   "Club", "Corner", "Room",  "Chat",
                              "Lounge", "Desk", "Forum",  "Board", "Hall"};

class Names {
 public:
  explicit Names(std::uint64_t seed) : random_(seed) {}

  std::string fresh() {
    return std::string(kTopics[pick(std::size(kTopics))]) + " " + std::to_string(pick(100000)) +
           " " + kKinds[pick(std::size(kKinds))];
  }

  // In one of four cases: as it is, upper, lower, or each letter at random;
  // each letter at random alone where `mixed`.
  std::string recased(std::string name, bool mixed = false) {
    const unsigned style = mixed ? 3 : pick(4);
    for (char& c : name) {
      if (style == 1) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (style == 2) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (style == 3 && pick(2))
        c = static_cast<char>(c ^ (std::isalpha(static_cast<unsigned char>(c)) ? 0x20 : 0));
    }
    return name;
  }

  unsigned pick(std::size_t bound) {
    return static_cast<unsigned>(std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_));
  }

 private:
  std::mt19937_64 random_;
};

bool write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 8) {
    std::fprintf(stderr,
                 "usage: generate_inputs FOLDER REQUEST_LINES NETIDS ROOMS [RECORD_LENGTH [SEED "
                 "[SHAPE]]]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::size_t requestLines = std::strtoull(argv[2], nullptr, 10);
  const std::size_t netidCount = std::strtoull(argv[3], nullptr, 10);
  const std::size_t roomCount = std::strtoull(argv[4], nullptr, 10);
  const std::uint32_t recordLength = argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 300;
  const std::uint64_t seed = argc > 6 ? std::strtoull(argv[6], nullptr, 10) : 1;
  const std::string shape = argc > 7 ? argv[7] : "half";
  // Out of 100 lines, how many repeat an earlier request.
  const bool mixed = shape.starts_with("mixed");
  const bool isLong = shape == "long" || shape == "mixedlong";
  const unsigned repeats = shape == "half"                               ? 50
                           : shape == "distinct60" || shape == "mixed60" ? 40
                           : shape == "distinct10"                       ? 90
                           : shape == "mixed9"                           ? 91
                           : isLong                                      ? 0
                                                                         : 101;
  if (repeats > 100) {
    std::fprintf(stderr,
                 "generate_inputs: shapes are half, distinct60, distinct10, long, mixed60, "
                 "mixed9 and mixedlong\n");
    return 2;
  }

  if (recordLength < kFixedPartSize) {
    std::fprintf(stderr, "generate_inputs: a record holds at least %zu bytes\n", kFixedPartSize);
    return 2;
  }
  Names names(seed);

  // Rooms: most are net rooms, four in five or two in three.
  std::vector<std::string> netRooms, otherRooms;
  std::string rooms = encodeLength(recordLength);
  for (std::size_t i = 0; i < roomCount; ++i) {
    const bool net = mixed ? names.pick(3) < 2 : names.pick(10) < 8;
    std::string name = names.fresh();
    std::string record(recordLength, '\0');
    for (std::size_t at = kFlagsOffset + 1; at < kNameOffset; ++at) {
      record[at] = static_cast<char>(names.pick(256));
    }
    placeRoom(record, net ? kNetRoomBits : 0x01, name);
    rooms += record;
    (net ? netRooms : otherRooms).push_back(std::move(name));
  }

  // Network IDs: nine or seven in ten name a net room, the rest rooms that
  // are gone.
  std::vector<std::string> listed;
  std::string netids = "; network IDs\r\n";
  for (std::size_t i = 0; i < netidCount; ++i) {
    const bool naming = mixed ? names.pick(10) < 7 : names.pick(10) < 9;
    std::string name =
        naming && !netRooms.empty() ? netRooms[names.pick(netRooms.size())] : names.fresh();
    netids += "#netid \"" + names.recased(name) + "\" id" + std::to_string(i) + "\r\n";
    listed.push_back(std::move(name));
  }

  // Requests: some lines name rooms asked for before.
  std::vector<std::string> requested;
  std::string requests;
  requests.reserve(requestLines * 30);
  for (std::size_t i = 0; i < requestLines; ++i) {
    std::string name;
    if (isLong) {
      // Distinct by construction, in no order: the line number taken through
      // a bijection of the numbers below ten million, padded to 4 to 10
      // digits.
      std::string digits = std::to_string(i * 7919 % 10000000);
      const std::size_t width = 4 + names.pick(7);
      if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
      name = "Official Discussions " + digits;
    } else if (!requested.empty() && names.pick(100) < repeats) {
      name = names.recased(requested[names.pick(requested.size())]);
    } else {
      // The first shape draws often on rooms the other files know; the others
      // mostly on new names, so that their distinct fraction is what it says.
      const unsigned source = names.pick(shape == "half" ? 4 : 40);
      name = source == 0 && !listed.empty()       ? listed[names.pick(listed.size())]
             : source == 1 && !otherRooms.empty() ? otherRooms[names.pick(otherRooms.size())]
                                                  : names.fresh();
      requested.push_back(name);
    }
    requests += (mixed ? names.recased(name, true) : name) + "\r\n";
  }

  const bool written = write(folder + "/room.dat", rooms) && write(folder + "/netid.cit", netids) &&
                       write(folder + "/roomreq.abc", requests);
  if (!written) std::fprintf(stderr, "generate_inputs: cannot write into %s\n", folder.c_str());
  return written ? 0 : 1;
}
