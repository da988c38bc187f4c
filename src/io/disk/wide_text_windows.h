#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvadel {

// UTF-8 to UTF-16 and back, for the Windows API. Bytes that are not UTF-8
// become U+FFFD.
std::wstring wide(std::string_view utf8);
// The same into `room` units of `units`, taking no memory: the number of
// units written, 0 when they do not fit.
std::size_t widenInto(std::string_view utf8, wchar_t* units, std::size_t room);
std::string narrow(std::wstring_view utf16);

// Room for the longest path the system takes, in its long form, with its
// NUL: in UTF-16 units.
inline constexpr std::size_t kLongestPath = 32768;

// The full path of `name` in the folder open as descriptor `folder` (or the
// name alone when it is absolute or the folder is the working one), written
// with its NUL into `room` units of `path`, taking no memory: the number of
// units before the NUL, 0 when it cannot be had or does not fit.
std::size_t pathInFolder(int folder, std::string_view name, wchar_t* path, std::size_t room);

}  // namespace sorvadel
