/*
 * Judges bytes that must arrive in file order, in pieces of whatever size, as seen_ carries the
 * position from one see to the next until isRoomFile is asked.
 */
#include "formats/room_file_sniffer.h"

#include <algorithm>
#include <cstring>

#include "formats/room_record.h"

namespace sorvadel {

using room_record::kFixedPartSize;
using room_record::kLengthFieldSize;

std::uint64_t RoomFileSniffer::recordLength() const {
  return room_record::decodeLength(lengthField_);
}

void RoomFileSniffer::see(std::string_view bytes) {
  const std::uint64_t start = seen_;
  seen_ += bytes.size();
  for (std::uint64_t at = start; at < kLengthFieldSize && at < seen_; ++at) {
    lengthField_[at] = static_cast<unsigned char>(bytes[at - start]);
  }
  if (recordHoldsNul_ || seen_ <= kLengthFieldSize || recordLength() < kFixedPartSize) return;
  const std::uint64_t from = std::max<std::uint64_t>(start, kLengthFieldSize);
  // With a length of 248 the record spans offsets 4 to 251, so a NUL at 252 does not count.
  const std::uint64_t to = std::min(seen_, kLengthFieldSize + recordLength());
  if (from >= to) return;
  recordHoldsNul_ = std::memchr(bytes.data() + (from - start), '\0', to - from) != nullptr;
}

bool RoomFileSniffer::isRoomFile(std::uint64_t fileSize) const {
  // An unknown size comes as 0, and the bytes seen then stand in for it.
  return recordHoldsNul_ && recordLength() >= kFixedPartSize &&
         kLengthFieldSize + recordLength() <= std::max(seen_, fileSize);
}

}  // namespace sorvadel
