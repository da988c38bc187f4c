#pragma once

#include <string>
#include <string_view>

namespace sorvadel {

// UTF-8 to UTF-16 and back, for the Windows API. Bytes that are not UTF-8
// become U+FFFD.
std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace sorvadel
