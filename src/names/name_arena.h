#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace sorvadel {

// Append-only storage for name bytes. Stored names never move, so views of
// them stay valid for the arena's lifetime. Throws std::bad_alloc when memory
// runs out.
class NameArena {
 public:
  std::string_view store(std::string_view name);

 private:
  static constexpr std::size_t kBlockSize = 1 << 20;

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t freeSize_ = 0;
};

}  // namespace sorvadel
