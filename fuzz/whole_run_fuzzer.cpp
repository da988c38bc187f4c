// A whole run on three generated files in a temporary folder, sometimes with
// a disk call failing, checked against a plain model of what the tool must
// do: the rewritten file holds exactly the model's names, sorted and free of
// equivalents; a failed run leaves the request file as it was.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "io/disk/file_system.h"
#include "support/expected_texts.h"
#include "support/failing_file_system.h"
#include "support/recording_console.h"
#include "support/temporary_folder.h"

namespace {

namespace expected = sorvadel::expected;

// ---- The model ----

std::string folded(const std::string& name) {
  std::string key = name;
  // Only A to Z change, whatever the locale; bytes from 0x80 up stay as they are.
  for (char& byte : key) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte + 32);
  }
  return key;
}

// Folded name to first spelling; std::string orders its keys bytewise as
// unsigned values, shorter prefixes first, which is the name order.
using ModelSet = std::map<std::string, std::string>;

// emplace leaves an existing key alone, so "Chess Club" followed by "CHESS CLUB" keeps the first
// spelling.
void insert(ModelSet& set, const std::string& name) {
  set.emplace(folded(name), name);
}

// A Ctrl-Z that comes first, apart from CRs, means no lines at all; anywhere else it is dropped
// like a CR. A last line without LF counts only if it holds something: "a\n" gives one line,
// "a\n\nb" gives three.
std::vector<std::string> textLines(const std::string& bytes) {
  const std::size_t first = bytes.find_first_not_of('\r');
  if (first != std::string::npos && bytes[first] == '\x1A') return {};
  std::string kept;
  for (const char byte : bytes) {
    if (byte != '\r' && byte != '\x1A') kept.push_back(byte);
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf; (lf = kept.find('\n', start)) != std::string::npos; start = lf + 1) {
    lines.push_back(kept.substr(start, lf - start));
  }
  if (start < kept.size()) lines.push_back(kept.substr(start));
  return lines;
}

// Little-endian, so 2C 01 00 00 is 300. Needs at least four bytes. The casts to unsigned stop
// bytes from 0x80 up from being sign-extended.
std::uint32_t recordLength(const std::string& bytes) {
  return static_cast<std::uint8_t>(bytes[0]) | static_cast<std::uint8_t>(bytes[1]) << 8 |
         static_cast<std::uint8_t>(bytes[2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[3])) << 24;
}

// Whether the room file's scratch area is so large that the memory for it
// may fairly be refused.
bool scratchMayBeRefused(const std::string& bytes) {
  // A length below 248 wraps round and gives true, but modelRooms refuses such a file, and the
  // answer then plays no part.
  return bytes.size() >= 4 && recordLength(bytes) - 248ull >= (64ull << 20);
}

// No value means that the run must fail; an empty set is a valid file without net rooms.
std::optional<ModelSet> modelRooms(const std::string& bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const std::uint32_t length = recordLength(bytes);
  if (length < 248 || length - 248ull >= (1ull << 31)) return std::nullopt;
  // Four bytes alone are a valid file with no records, but with length 300 a file of 5 to 303
  // bytes is refused. A partial record after a whole one is ignored by the loop below.
  if (bytes.size() > 4 && bytes.size() - 4 < length) return std::nullopt;  // promises, holds none
  ModelSet rooms;
  for (std::size_t at = 4; at + length <= bytes.size(); at += length) {
    // Both bits must be set: 0x83 passes, while 0x80 and 0x01 do not.
    if ((bytes[at] & 0x81) != 0x81) continue;
    // The name field ends at 216 + 32 = 248, hence the smallest length. Without a NUL all 32 bytes
    // are the name; with a NUL first, the empty name is inserted.
    const std::string field = bytes.substr(at + 216, 32);
    insert(rooms, field.substr(0, field.find('\0')));
  }
  return rooms;
}

// The '#' must be the line's first byte, and the name is what stands between the first two quotes,
// so #ab"Music"xy gives Music. An empty name counts; an unclosed one does not.
ModelSet modelNetids(const std::string& bytes) {
  ModelSet ids;
  for (const std::string& line : textLines(bytes)) {
    if (line.empty() || line[0] != '#') continue;
    const std::size_t open = line.find('"', 1);
    if (open == std::string::npos) continue;
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string::npos) continue;
    insert(ids, line.substr(open + 1, close - open - 1));
  }
  return ids;
}

// Unlike a network ID, a request ends at the first NUL, and empty ones are skipped.
ModelSet modelRequests(const std::string& bytes) {
  ModelSet requests;
  for (const std::string& line : textLines(bytes)) {
    const std::string name = line.substr(0, line.find('\0'));
    if (!name.empty()) insert(requests, name);
  }
  return requests;
}

// The report that refuses the request file at `path` whose content is
// another input's, or none.
std::optional<std::string> modelRefusal(const std::string& path, const std::string& requests,
                                        const ModelSet& ids) {
  // A Ctrl-Z first (CR bytes aside) ends the input: text after it is kept.
  const std::size_t first = requests.find_first_not_of('\r');
  if (first != std::string::npos && requests[first] == '\x1A' &&
      requests.find_first_not_of("\r\n\x1A", first) != std::string::npos) {
    return sorvadel::expected::textAfterTheEndMark(path);
  }
  if (requests.size() >= 4) {
    const std::uint64_t length = recordLength(requests);
    if (length >= 248 && 4 + length <= requests.size() && requests.find('\0', 4) < 4 + length) {
      return sorvadel::expected::aRoomFile(path);
    }
  }
  if (!ids.empty()) return std::nullopt;
  for (const std::string& line : textLines(requests)) {
    const std::string name = line.substr(0, line.find('\0'));
    if (!name.empty() && name[0] == '#' && !modelNetids(name).empty()) {
      return sorvadel::expected::aNetworkIdFile(path);
    }
  }
  return std::nullopt;
}

// ---- A disk that can fail ----

using Call = sorvadel::testing::FailingFileSystem::Call;

constexpr Call kFailable[] = {Call::kOpenForReading,
                              Call::kRegularFileSize,
                              Call::kIdentify,
                              Call::kOpenFolder,
                              Call::kEntryKind,
                              Call::kOpenForWriting,
                              Call::kCreateExclusive,
                              Call::kRead,
                              Call::kWrite,
                              Call::kSyncToDisk,
                              Call::kClose,
                              Call::kCopyPermissions,
                              Call::kCopyUserAttributes,
                              Call::kRename,
                              Call::kFileState,
                              Call::kEntryState,
                              Call::kLock,
                              Call::kRefusesRemoval};

// ---- The files ----

class Generator {
 public:
  // All three files draw their names from this small pool; names made independently would seldom
  // match between files, and the deletion rules would go untested.
  Generator(const std::uint8_t* data, std::size_t size) : input_(data, size) {
    const int count = input_.ConsumeIntegralInRange(1, 6);
    for (int i = 0; i < count; ++i) pool_.push_back(input_.ConsumeRandomLengthString(12));
  }

  std::string roomFile() {
    if (input_.ConsumeIntegralInRange(0, 15) == 0) return input_.ConsumeRandomLengthString(40);
    // 247 and 0 lie just below and far below the smallest valid length, 248.
    static constexpr std::uint32_t kLengths[] = {248, 249, 300, 247, 0};
    std::uint32_t length = input_.PickValueInArray(kLengths);
    if (input_.ConsumeBool()) length = input_.ConsumeIntegralInRange<std::uint32_t>(240, 700);
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(length >> shift));
    const int records = input_.ConsumeIntegralInRange(0, 12);
    // No records for shorter lengths, as the name field would run past the record's end.
    for (int i = 0; i < records && length >= 248; ++i) {
      std::string record(length, static_cast<char>(input_.ConsumeIntegral<std::uint8_t>()));
      record[0] = static_cast<char>(input_.ConsumeIntegral<std::uint8_t>());
      // The 32 Ns fill the field without a closing NUL; pool names are shorter and get padded with
      // NULs.
      std::string name = input_.ConsumeBool() ? name_() : std::string(32, 'N');
      name.resize(32, '\0');
      record.replace(216, 32, name);
      bytes += record;
    }
    // These bytes form a partial record, or, when no record precedes them, a file that must be
    // refused.
    return bytes + input_.ConsumeRandomLengthString(8);
  }

  std::string textFile(bool netids) {
    std::string bytes;
    const int lines = input_.ConsumeIntegralInRange(0, 30);
    for (int i = 0; i < lines; ++i) {
      // 0 gives raw bytes, 1 an unclosed quote or an empty request line, and the rest a line of
      // the usual form.
      switch (input_.ConsumeIntegralInRange(0, 5)) {
        case 0:
          bytes += input_.ConsumeRandomLengthString(10);
          break;
        case 1:
          bytes += netids ? "#\"" + name_() : "";
          break;
        default:
          bytes += netids ? "#" + input_.ConsumeRandomLengthString(3) + "\"" + name_() + "\"" +
                                input_.ConsumeRandomLengthString(3)
                          : name_();
      }
      static constexpr const char* kEnds[] = {"\r\n", "\n", "\r\n", "\r\r\n", "\x1A\r\n"};
      bytes += input_.PickValueInArray(kEnds);
    }
    // A leading Ctrl-Z empties the whole file for the reader.
    if (input_.ConsumeIntegralInRange(0, 9) == 0) bytes.insert(0, "\x1A");
    return bytes;
  }

  // Which disk call fails, if any, and on its how-manieth use.
  std::pair<std::optional<Call>, int> fault() {
    // The range goes three past the 18 calls, so the values 18, 19 and 20 mean a run without a
    // fault.
    const std::size_t which =
        input_.ConsumeIntegralInRange<std::size_t>(0, std::size(kFailable) + 2);
    const int nth = input_.ConsumeIntegralInRange(1, 3);
    if (which >= std::size(kFailable)) return {std::nullopt, nth};
    return {kFailable[which], nth};
  }

 private:
  std::string name_() {
    std::string name = pool_[input_.ConsumeIntegralInRange<std::size_t>(0, pool_.size() - 1)];
    for (char& byte : name) {
      // Flipping 0x20 turns 'a' into 'A' and back, but turns other bytes into different ones ('1'
      // becomes 0x11), which makes a different name.
      if (input_.ConsumeBool()) byte = static_cast<char>(byte ^ 0x20);  // other case, or not
    }
    return name;
  }

  FuzzedDataProvider input_;
  std::vector<std::string> pool_;
};

}  // namespace

// Each run flushes the new file to the disk; in memory that costs nothing,
// so the folder goes there where it can.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The final 0 keeps a TMPDIR that is already set. This runs before the first input, and so
  // before the folder is created.
  if (::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once and reused; each input overwrites the three files.
  static sorvadel::testing::TemporaryFolder folder;
  Generator generate(data, size);
  // Each call consumes the same input, so their order decides which bytes shape which file.
  const std::string rooms = generate.roomFile();
  const std::string netids = generate.textFile(true);
  const std::string requests = generate.textFile(false);
  const auto [call, nth] = generate.fault();
  folder.write("room.dat", rooms);
  folder.write("netid.cit", netids);
  folder.write("req.abc", requests);

  const std::string room = folder.pathOf("room.dat"), netid = folder.pathOf("netid.cit"),
                    req = folder.pathOf("req.abc");
  const char* argv[] = {"sorvadel", room.c_str(), netid.c_str(), req.c_str()};
  sorvadel::testing::FailingFileSystem disk(sorvadel::systemFileSystem());
  if (call) disk.failCall(*call, nth, EIO);
  sorvadel::testing::RecordingConsole console;
  const int status = sorvadel::runCatchingOutOfMemory(4, argv, disk, console);
  const std::string after = folder.read("req.abc");
  if (folder.entries().size() != 3) std::abort();  // no temporary file is left

  // The model works from the generated bytes, not from the files on disk.
  const std::optional<ModelSet> roomSet = modelRooms(rooms);
  const std::optional<std::string> refusal = modelRefusal(req, requests, modelNetids(netids));
  if (!roomSet || status != 0 || refusal) {
    // Every failure leaves the request file as it was; only a disk fault
    // may make an otherwise good run fail.
    const bool refused =
        (scratchMayBeRefused(rooms) && console.errText == expected::error(expected::kNoBuffer)) ||
        (refusal && console.errText == expected::error(*refusal));
    // A failed run must return exactly 1, so a run that succeeds where the model expects failure
    // aborts here too. An injected fault that the run survives with status 0 goes on to the full
    // comparison below.
    if (status != 1 || after != requests || (roomSet && !disk.injected() && !refused)) {
      std::abort();
    }
    if (console.outText.find(expected::kDone) != std::string::npos) std::abort();
    return 0;
  }
  // A request goes only if its name has a network ID but no net room. With IDs for Music Talk and
  // Old Movies and only Music Talk a net room, "OLD MOVIES" goes, while "Garden Talk", which has
  // no ID, stays.
  ModelSet left = modelRequests(requests);
  const ModelSet ids = modelNetids(netids);
  for (const auto& [key, name] : ids) {
    if (!roomSet->count(key)) left.erase(key);
  }
  std::string rewritten;
  // CR LF comes before each name, so the file starts with an empty line and has no line end after
  // the last name; with nothing left it is empty.
  for (const auto& [key, name] : left) rewritten += "\r\n" + name;
  if (after != rewritten) std::abort();
  std::size_t deleted = 0;
  // Counts IDs without a net room, whether or not anyone requested them.
  for (const auto& [key, name] : ids) deleted += roomSet->count(key) ? 0 : 1;
  // Each summary holds the model's count, exactly.
  for (const std::string& summary :
       {expected::counted(expected::kRoomFilePrefix, roomSet->size()) + expected::kNetRooms,
        expected::counted(expected::kNetworkIdFilePrefix, ids.size()) + expected::kNetIds,
        expected::deletedRooms(deleted),
        expected::counted(expected::requestFilePrefix(req), modelRequests(requests).size()) +
            expected::kRoomRequests,
        expected::roomsLeft(left.size()) + expected::writing(req) + "\n" + expected::kDone}) {
    if (console.outText.find(summary) == std::string::npos) std::abort();
  }
  // What was written reads back as the same names.
  if (modelRequests(after) != left) std::abort();
  return 0;
}
