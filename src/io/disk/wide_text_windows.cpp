/*
 * Converts text between UTF-8 and UTF-16 and builds full paths from a folder descriptor and a
 * name. The converters that return strings ask the system for the size first and then fill a
 * string of that size; pathInFolder writes straight into the caller's buffer through widenInto.
 */
#include "io/disk/wide_text_windows.h"

#include <io.h>
#include <windows.h>

#include "io/disk/file_system.h"

namespace sorvadel {

std::size_t widenInto(std::string_view utf8, wchar_t* units, std::size_t room) {
  if (utf8.empty()) return 0;
  const int count = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                          units, static_cast<int>(room));
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  widenInto(utf8, text.data(), text.size());
  return text;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}

namespace {

// A drive prefix is enough, so "C:name" counts as well as "\name".
bool isAbsolute(std::string_view path) {
  return (path.size() >= 2 && path[1] == ':') ||
         (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

}  // namespace

std::size_t pathInFolder(int folder, std::string_view name, wchar_t* path, std::size_t room) {
  std::size_t length = 0;
  if (folder != FileSystem::kWorkingFolder && !isAbsolute(name)) {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(folder));
    if (handle == INVALID_HANDLE_VALUE) return 0;
    length = ::GetFinalPathNameByHandleW(handle, path, static_cast<DWORD>(room), 0);
    // A buffer that is too small yields the size needed, which this test catches too. Passing it
    // leaves room for the separator, one unit of name and the NUL.
    if (length == 0 || length + 2 >= room) return 0;
    path[length++] = L'\\';
  }
  // At least one unit must remain for the name: given a room of 0, MultiByteToWideChar returns the
  // size needed and writes nothing.
  if (length + 1 >= room) return 0;
  const std::size_t units = widenInto(name, path + length, room - length - 1);
  // widenInto returns 0 for an empty name as well as on failure.
  if (units == 0 && !name.empty()) return 0;
  path[length + units] = L'\0';
  return length + units;
}

}  // namespace sorvadel
