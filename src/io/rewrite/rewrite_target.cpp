#include "io/rewrite/rewrite_target.h"

namespace sorvadel {
namespace {

bool isUtf8Continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string temporaryNameFor(std::string_view name, std::string_view suffix, std::size_t limit) {
  const std::string_view infix = ".sorvadel-";
  const std::size_t fixed = 1 + infix.size() + suffix.size();
  std::size_t kept = name.size();
  if (fixed + kept > limit) {
    kept = limit > fixed ? limit - fixed : 0;
    while (kept > 0 && isUtf8Continuation(name[kept])) --kept;
  }
  std::string temporary = ".";
  temporary.append(name.substr(0, kept)).append(infix).append(suffix);
  return temporary;
}

}  // namespace sorvadel
