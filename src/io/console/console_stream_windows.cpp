/*
 * Writes text to a Windows descriptor with a CR put before each LF. The text is taken in pieces of
 * about kPiece bytes, expanded on the stack, and sent as UTF-16 to a console or as bytes to
 * anything else. Streams are switched to binary mode beforehand, as the C runtime's text mode
 * would add a second CR.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "io/console/console_stream.h"
#include "io/disk/wide_text_windows.h"
#include "io/disk/write_all.h"

namespace sorvadel {
namespace {

constexpr std::size_t kPiece = 2048;

void writeBytes(int fd, const char* bytes, std::size_t size) {
  writeAll(bytes, size, [fd](const char* piece, std::size_t count) {
    return ::_write(fd, piece, static_cast<unsigned>(count));
  });
}

// A piece must not end inside a UTF-8 sequence: it converts on its own.
std::size_t wholeCharacters(std::string_view text, std::size_t size) {
  if (size >= text.size()) return text.size();
  // If a two-byte character occupies bytes 2047 and 2048, a cut at 2048 moves back to 2047 and the
  // character goes whole into the next piece.
  std::size_t end = size;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // A result of 0 would keep the callers' loops from advancing, so the uncorrected size is used
  // instead.
  return end > 0 ? end : size;
}

void writeConsole(HANDLE console, std::string_view text) {
  wchar_t units[kPiece];
  while (!text.empty()) {
    const std::size_t size = wholeCharacters(text, kPiece);
    // UTF-16 never needs more units than UTF-8 has bytes, so kPiece units are enough.
    const std::size_t count = widenInto(text.substr(0, size), units, kPiece);
    DWORD written;
    if (count > 0) ::WriteConsoleW(console, units, static_cast<DWORD>(count), &written, nullptr);
    text.remove_prefix(size);
  }
}

}  // namespace

void prepareStream(int fd) {
  ::_setmode(fd, _O_BINARY);
}

bool isTerminal(int fd) {
  return ::_isatty(fd) != 0;
}

void writeToStream(int fd, std::string_view text) {
  // Line ends become CR LF in pieces, so that no memory is needed.
  char piece[2 * kPiece];
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode;
  const bool console = handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
  while (!text.empty()) {
    std::size_t used = 0, taken = 0;
    const std::size_t limit = wholeCharacters(text, kPiece);
    // At worst all 2048 bytes are line feeds, and their 4096 characters just fill `piece`.
    for (; taken < limit; ++taken) {
      if (text[taken] == '\n') piece[used++] = '\r';
      piece[used++] = text[taken];
    }
    if (console) {
      writeConsole(handle, std::string_view(piece, used));
    } else {
      writeBytes(fd, piece, used);
    }
    text.remove_prefix(taken);
  }
}

}  // namespace sorvadel
