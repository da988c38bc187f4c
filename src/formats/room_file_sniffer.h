#pragma once

#include <cstdint>
#include <string_view>

#include "io/disk/byte_source.h"

namespace sorvadel {

// Tells a room file by its content, from the bytes of a file read as text:
// its first four bytes give a record length of at least the fixed part of a
// record, a whole record of that length follows, and that record holds a
// NUL byte, which no line of text meant as a room name would. Only the
// record's bytes are looked at, and only until the first NUL.
class RoomFileSniffer final : public ByteWatcher {
 public:
  void see(std::string_view bytes) override;
  // After the file was read; its size when known, else 0.
  bool isRoomFile(std::uint64_t fileSize) const;

 private:
  std::uint64_t recordLength() const;

  unsigned char lengthField_[4] = {};
  std::uint64_t seen_ = 0;
  bool recordHoldsNul_ = false;
};

}  // namespace sorvadel
