#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/disk/byte_source.h"
#include "io/disk/file_system.h"
#include "io/disk/input_file.h"
#include "io/disk/open_file.h"
#include "io/disk/text_line_reader.h"
#include "names/name_set.h"
#include "names/partitioned_names.h"

namespace sorvadel {

// A text file open for reading line by line; closed when it goes away. Its
// reader tells what went wrong.
class TextFile {
 public:
  // Opens `path` as every input is opened (openInputFile); see isOpen. A
  // watcher is shown every byte read.
  TextFile(const std::string& path, FileSystem& fileSystem, ByteWatcher* watcher = nullptr);
  // Reads the open file `fd`, no more than the `size` bytes it held when it
  // was opened; it stays open when this goes away.
  TextFile(int fd, std::uint64_t size, FileSystem& fileSystem, ByteWatcher* watcher = nullptr);

  bool isOpen() const { return fd_ >= 0; }
  bool readLine(std::string_view& line) { return lines_.readLine(line); }
  bool readLine(std::string_view& line, LineNeed& need) { return lines_.readLine(line, need); }
  // After the last line: whether the end of the file, not a read error,
  // ended the input.
  bool wasReadToEnd() const { return !lines_.failed(); }
  // After the last line: whether an end-of-file mark at its start left out
  // text that follows it (TextLineReader::endedBeforeText).
  bool endedBeforeText() { return lines_.endedBeforeText(); }
  // The file's size when it was opened; the reading stops there.
  std::uint64_t size() const { return state_.size; }
  // Whether the file is as it was when it was opened (unchangedSince).
  bool unchangedSinceOpened() { return unchangedSince(fileSystem_, fd_, state_); }

 private:
  FileSystem& fileSystem_;
  // Ahead of the reader, so that it is closed if the reader cannot be set up.
  FileState state_;
  OpenFile file_;
  int fd_;
  FileByteSource source_;
  TextLineReader lines_;
};

// Foresees, from a file's size and the length of its first lines, how many
// lines it holds, so that a set can be given room for them once rather than
// grow again and again. Never more than a sixteenth of the file's size, so
// that a few short lines first cost no memory out of proportion, nor more
// than kMostLines: past that, when most lines repeat, an index sized for
// every line is many times the one the names need, and slower for missing
// the caches; the set grows from there as it fills.
class LineForecast {
 public:
  // A file of `bytes` bytes, or of unknown size when `known` is false.
  LineForecast(bool known, std::uint64_t bytes) : known_(known), fileBytes_(bytes) {}
  // Takes the next line; true once, when the forecast can be made.
  bool take(std::string_view line) {
    if (!known_ || lines_ == kLinesSampled) return false;
    // The line's end, CR LF, is not part of its text.
    bytes_ += line.size() + 2;
    return ++lines_ == kLinesSampled;
  }
  // Whether lines() can be told yet.
  bool ready() const { return lines_ == kLinesSampled; }
  std::size_t lines() const;

  // After the first kNamesSampled names, of which the set kept `distinct`,
  // `lateDistinct` of them among the last kLateNames: how many distinct
  // names the whole file holds; never more than lines(). Two ways a file
  // may go on are weighed, and the one its late names fit better is taken:
  // lines drawn at random from a fixed stock of names, where new names grow
  // rarer as the stock is used up, or new names coming at the same rate
  // throughout, as the late names show it. A file whose repeats come late
  // is foreseen short and its set grows as before.
  static constexpr std::uint64_t kNamesSampled = 1 << 16;
  static constexpr std::uint64_t kLateNames = kNamesSampled / 4;
  std::size_t distinctNames(std::uint64_t distinct, std::uint64_t lateDistinct) const;

 private:
  static constexpr std::uint64_t kLinesSampled = 4096;
  static constexpr std::uint64_t kMostLines = NameSet::kMostReserved;

  bool known_;
  std::uint64_t fileBytes_;
  std::uint64_t bytes_ = 0;
  std::uint64_t lines_ = 0;
};

// How many helpers fill the set of a text file of `bytes` bytes beside the
// run's thread here (PartitionedNames): one for each core beside the run's
// own, no more than four, which give most of what more would; none on one
// core, and for a file too small to repay their start.
std::size_t helpersForFile(std::uint64_t bytes);
inline constexpr std::uint64_t kHelpedFromBytes = 1 << 20;
inline constexpr std::size_t kMostFileHelpers = 4;
// The parts for each helper: one slowed down leaves its other parts to the
// rest.
inline constexpr std::size_t kPartsPerHelper = 2;

// Reads the source's lines into `parts`, a block of whole lines at a time
// (WholeLineBlocks, with `need` for a line that fills a block alone), each
// shown to `look(block)` before it is handed out. Returns whether the end
// of the file, not a read error, ended it.
template <typename Look>
bool readBlocksInto(PartitionedNames& parts, ByteSource& source, LineNeed& need, Look&& look) {
  WholeLineBlocks blocks(source);
  for (;;) {
    std::vector<char>& piece = parts.nextPiece();
    std::size_t filled = 0;
    if (!blocks.next(piece, filled, need)) break;
    look(std::string_view(piece.data(), filled));
    parts.handOut(filled);
  }
  return !blocks.failed();
}

}  // namespace sorvadel
