/*
 * Runs the line reader and the block reader over in-memory sources that hand out their bytes in
 * pieces of a chosen size, so that the same file is cut at different places and must still give
 * the same lines. Tables of cases cover line ends, marks, NUL bytes and long lines; other tests
 * pass a need that cuts lines short or holds on to views. The block reader has no expected lines
 * of its own in its table: it is compared with what the line reader gives for the same bytes. Two
 * further sources make a read error and a huge line.
 */
#include "io/disk/text_line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/memory_byte_source.h"

namespace sorvadel {
namespace {

using namespace std::string_literals;
using testing::MemoryByteSource;

// The first read gives one whole line and the start of a second; each later read fails. So the
// error comes while "Gam" is waiting for its LF.
class FailingSource final : public ByteSource {
 public:
  ssize_t read(char* buffer, std::size_t size) override {
    if (served_) return -1;
    served_ = true;
    const std::string first = "Lobby\r\nGam";
    const std::size_t count = std::min(size, first.size());
    first.copy(buffer, count);
    return static_cast<ssize_t>(count);
  }

 private:
  bool served_ = false;
};

std::vector<std::string> linesOf(ByteSource& source) {
  TextLineReader reader(source);
  std::vector<std::string> lines;
  // The view lasts only until the next call, so each line is copied into `lines` before the reader
  // moves on.
  std::string_view line;
  while (reader.readLine(line)) lines.emplace_back(line);
  EXPECT_FALSE(reader.readLine(line)) << "the end of input stays the end";
  EXPECT_FALSE(reader.failed());
  return lines;
}

struct LinesCase {
  // Also becomes the name of the test, so it may hold only letters, digits and underscores and
  // must differ within its table.
  const char* label;
  std::string bytes;
  std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const LinesCase& c, std::ostream* os) {
  *os << c.label;
}

class TextLineReaderTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(TextLineReaderTest, YieldsTheLines) {
  const LinesCase& c = GetParam();
  // One byte a read parts every CR from its LF and every mark from its neighbours; the last size
  // is larger than any file in the table. In between, a read of 7 bytes takes "Lobby\r\n" exactly.
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
    MemoryByteSource source(c.bytes, piece);
    EXPECT_EQ(linesOf(source), c.lines) << "reading " << piece << " bytes at a time";
  }
}

const std::string k125(125, 'x');
const std::string k5000(5000, 'y');

// A byte that is removed does not make a line, but an LF does: "Lobby\n\r" ends after one line,
// while a mark alone before CR LF leaves an empty one. A literal with a NUL inside needs the `s`
// suffix, or the string would stop there. The text right after \x1A must not begin with a hex
// digit, which the escape would take in.
INSTANTIATE_TEST_SUITE_P(
    Bytes, TextLineReaderTest,
    ::testing::Values(
        LinesCase{"crlf", "Lobby\r\nGames\r\n", {"Lobby", "Games"}},
        LinesCase{"lf", "Lobby\nGames\n", {"Lobby", "Games"}},
        LinesCase{"no_last_line_end", "Lobby\r\nGames", {"Lobby", "Games"}},
        LinesCase{"only_crlf", "\r\n", {""}}, LinesCase{"empty_file", "", {}},
        LinesCase{"only_cr", "\r\r", {}}, LinesCase{"cr_inside_line", "Lob\rby\r\n", {"Lobby"}},
        LinesCase{"cr_after_last_lf", "Lobby\n\r", {"Lobby"}},
        LinesCase{"end_mark_last", "Lobby\r\n\x1A", {"Lobby"}},
        LinesCase{"end_mark_first", "\x1ALobby\r\n", {}},
        LinesCase{"end_mark_after_leading_crs", "\r\r\x1ALobby\r\n", {}},
        LinesCase{
            "end_mark_inside_is_removed", "Lobby\r\nGa\x1Ames\r\nChat", {"Lobby", "Games", "Chat"}},
        LinesCase{"end_mark_alone_on_a_line", "Lobby\r\n\x1A\r\nChat", {"Lobby", "", "Chat"}},
        LinesCase{"leading_cr_then_line", "\rLobby", {"Lobby"}},
        LinesCase{"empty_lines_kept", "\n\nA\n\n", {"", "", "A", ""}},
        LinesCase{"nul_kept", "A\0B\nC"s, {"A\0B"s, "C"}},
        LinesCase{"spaces_kept", "  Lobby \t\r\n", {"  Lobby \t"}},
        LinesCase{"line_of_125_bytes", k125 + "\r\nNext\r\n", {k125, "Next"}},
        LinesCase{"long_line_read_whole", k5000 + "\r\nNext", {k5000, "Next"}}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return info.param.label; });

struct LeftOutCase {
  const char* label;
  std::string bytes;
  bool leftOut;
};

void PrintTo(const LeftOutCase& c, std::ostream* os) {
  *os << c.label;
}

class EndedBeforeTextTest : public ::testing::TestWithParam<LeftOutCase> {};

// What an end-of-file mark at the start leaves out is told apart from line
// ends alone, however the bytes arrive.
TEST_P(EndedBeforeTextTest, TellsTextLeftOutByAMarkAtTheStart) {
  const LeftOutCase& c = GetParam();
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
    MemoryByteSource source(c.bytes, piece);
    TextLineReader reader(source);
    std::string_view line;
    // Has to run to the end: `endedBeforeText` answers false until the reader has ended. Where a
    // mark leads the file, the first call already returns false.
    while (reader.readLine(line)) {
    }
    EXPECT_EQ(reader.endedBeforeText(), c.leftOut) << "reading " << piece << " bytes at a time";
  }
}

// For "\r\x1A\r\nLobby" the reader skips the CR and stops with the mark unread; the scan then
// passes the mark, CR and LF and answers true at the L. In "Lobby\r\n\x1A" the mark is not at the
// start, so it is merely removed and nothing was left out.
INSTANTIATE_TEST_SUITE_P(
    Bytes, EndedBeforeTextTest,
    ::testing::Values(LeftOutCase{"names_after_the_mark", "\x1ALobby\r\nGames\r\n", true},
                      LeftOutCase{"a_name_after_crs_and_the_mark", "\r\x1A\r\nLobby", true},
                      LeftOutCase{"line_ends_alone", "\x1A\r\n\r\n\n", false},
                      LeftOutCase{"marks_and_line_ends", "\x1A\x1A\r\n\x1A", false},
                      LeftOutCase{"the_mark_alone", "\x1A", false},
                      LeftOutCase{"the_mark_last", "Lobby\r\n\x1A", false},
                      LeftOutCase{"no_mark", "Lobby\r\nGames", false},
                      LeftOutCase{"empty_file", "", false}),
    [](const ::testing::TestParamInfo<LeftOutCase>& info) { return info.param.label; });

TEST(TextLineReaderTest, LineLongerThanABlockIsReadWhole) {
  const std::string longLine(3 << 20, 'z');
  const std::string bytes = longLine + "\r\nshort\n";
  MemoryByteSource source(bytes);
  // The second line shows that reading resumes just past the long line's LF. The outer parentheses
  // keep the comma in the braces from splitting the macro's arguments.
  EXPECT_EQ(linesOf(source), (std::vector<std::string>{longLine, "short"}));
}

// Keeps a line up to its first NUL byte, and counts what it was shown.
class UpToNul final : public LineNeed {
 public:
  void startLine() override { ++lines; }
  std::size_t keep(std::string_view piece) override {
    // Counts the whole piece offered, even where only its start is kept.
    shown += piece.size();
    const std::size_t nul = piece.find('\0');
    // For "by\0tail" this is 2, short of the piece, so the line ends there and no more of it is
    // shown. A piece that starts with a NUL gives 0.
    return nul == std::string_view::npos ? piece.size() : nul;
  }
  void releaseLines() override { ++releases; }
  int lines = 0;
  int releases = 0;
  std::size_t shown = 0;
};

std::vector<std::string> startsOf(ByteSource& source, LineNeed& need) {
  TextLineReader reader(source);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.readLine(line, need)) lines.emplace_back(line);
  EXPECT_FALSE(reader.failed());
  return lines;
}

TEST(TextLineReaderTest, LineNeedKeepsTheStartOfEachLineItAsksFor) {
  // The second line is cut to nothing and must still be counted, and the last is cut at a NUL with
  // no LF after it.
  const std::string bytes = "Lob\rby\0tail\r\n\0\0\0\r\nGa\x1Ames\nA\0B\r\0C\nlast\0"s;
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
    MemoryByteSource source(bytes, piece);
    UpToNul need;
    const std::vector<std::string> lines = startsOf(source, need);
    // Stops the test here on a mismatch, as the loop below indexes `expected` by the number of
    // lines read.
    ASSERT_EQ(lines.size(), 5u) << "reading " << piece << " bytes at a time";
    // A line the block holds whole, with no byte to remove, comes as it is.
    const std::vector<std::string> expected{"Lobby", "", "Games", "A", "last"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // A line may hold more than was asked for, so only the text up to its first NUL counts. With
      // no NUL, `find` gives npos and the whole line is taken.
      EXPECT_EQ(lines[i].substr(0, lines[i].find('\0')), expected[i]) << i;
      EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]) << i;
    }
  }
}

// Each line is kept as a view only, checked when the reader says it is
// about to reuse its memory, and at the end.
class ViewsUntilReleased final : public LineNeed {
 public:
  void startLine() override {}
  std::size_t keep(std::string_view piece) override { return piece.size(); }
  void releaseLines() override {
    // The copies must be made before the views are dropped, while the memory still holds the
    // lines. Had the reader reused it before this call, other bytes would turn up in `seen`.
    checkViews();
    views_.clear();
  }
  void hold(std::string_view line) { views_.push_back(line); }
  void checkViews() {
    for (const std::string_view view : views_) seen.emplace_back(view);
  }
  std::vector<std::string> seen;

 private:
  std::vector<std::string_view> views_;
};

TEST(TextLineReaderTest, LinesReadWithANeedStayValidUntilReleased) {
  const std::string longLine(700, 'q');
  // Read seven bytes at a time, the first lines fill their blocks exactly.
  const std::string bytes = "Lobby\r\nGames\r\nGa\rme\r\n" + longLine + "\nChat\x1A\r\nlast"s;
  const std::vector<std::string> expected{"Lobby", "Games", "Game", longLine, "Chat", "last"};
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1} << 20}) {
    MemoryByteSource source(bytes, piece);
    TextLineReader reader(source);
    ViewsUntilReleased need;
    std::string_view line;
    while (reader.readLine(line, need)) need.hold(line);
    // Once the input has ended, the reader returns false without another release, so "last" is
    // still only a view here. The reader must also still exist, since the views point into its
    // memory.
    need.checkViews();
    EXPECT_EQ(need.seen, expected) << "reading " << piece << " bytes at a time";
  }
}

// Lines of NUL bytes without end, made as they are read.
class NulSource final : public ByteSource {
 public:
  NulSource(std::string head, std::size_t nuls, std::string tail)
      : head_(std::move(head)), nuls_(nuls), tail_(std::move(tail)) {}
  ssize_t read(char* buffer, std::size_t size) override {
    // Each read serves one part only: the head until it is used up, then the NULs, then the tail.
    // An empty tail gives 0, the end of the input.
    if (!head_.empty()) return take(head_, buffer, size);
    if (nuls_ > 0) {
      const std::size_t count = std::min(size, nuls_);
      std::memset(buffer, 0, count);
      nuls_ -= count;
      return static_cast<ssize_t>(count);
    }
    return take(tail_, buffer, size);
  }

 private:
  static ssize_t take(std::string& bytes, char* buffer, std::size_t size) {
    const std::size_t count = std::min(size, bytes.size());
    bytes.copy(buffer, count);
    bytes.erase(0, count);
    return static_cast<ssize_t>(count);
  }
  std::string head_;
  std::size_t nuls_;
  std::string tail_;
};

TEST(TextLineReaderTest, WhatALineNeedLeavesOutIsNeverStored) {
  constexpr std::size_t kNuls = std::size_t{64} << 20;
  NulSource source("Alpha\r\nBe", kNuls, "ta\r\nGamma\r\n");
  TextLineReader reader(source);
  UpToNul need;
  std::string_view line;
  ASSERT_TRUE(reader.readLine(line, need));
  EXPECT_EQ(line, "Alpha");
  ASSERT_TRUE(reader.readLine(line, need));
  EXPECT_EQ(line, "Be") << "nothing kept past the first NUL";
  // Once `keep` answers short of a piece, the reader only looks for the LF. The limit is 1 MiB
  // against 64 MiB of NULs, so showing them all would fail.
  EXPECT_LT(need.shown, std::size_t{1} << 20) << "the bytes past it were not even looked at";
  ASSERT_TRUE(reader.readLine(line, need));
  EXPECT_EQ(line, "Gamma");
  EXPECT_FALSE(reader.readLine(line, need));
}

TEST(TextLineReaderTest, ReadErrorEndsTheInputAndIsReported) {
  FailingSource source;
  TextLineReader reader(source);
  std::string_view line;
  ASSERT_TRUE(reader.readLine(line));
  EXPECT_EQ(line, "Lobby");
  // "Gam" has been gathered by then, but a failed read makes the reader drop it, where a plain end
  // of file would have made it a last line.
  EXPECT_FALSE(reader.readLine(line)) << "a partial line before the error";
  EXPECT_TRUE(reader.failed());
}

// The lines as the reader gives them, each cut at its first NUL.
std::vector<std::string> linesUpToNul(ByteSource& source, bool& failed) {
  TextLineReader reader(source);
  UpToNul need;
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.readLine(line, need)) lines.emplace_back(line.substr(0, need.keep(line)));
  failed = reader.failed();
  return lines;
}

// The same, read in blocks of whole lines and each block cut apart alone;
// also what the largest block held.
std::vector<std::string> linesInBlocks(ByteSource& source, bool& failed, std::size_t& largest) {
  WholeLineBlocks blocks(source);
  UpToNul need;
  std::vector<std::string> lines;
  std::vector<char> block;
  std::string scratch;
  largest = 0;
  // `next` may swap the vector for the one a long line was gathered in, so its data pointer is
  // taken anew for each block.
  for (std::size_t size = 0; blocks.next(block, size, need);) {
    // The bytes filled, not `block.size()`, which may be larger.
    largest = std::max(largest, size);
    forEachLine(std::string_view(block.data(), size), scratch, [&](std::string_view line) {
      // A short line in a block was never shown to `need` and still holds its NUL, as in
      // "Ga\0mes", so it is cut to "Ga" here.
      lines.emplace_back(line.substr(0, need.keep(line)));
    });
  }
  failed = blocks.failed();
  return lines;
}

struct BlocksCase {
  const char* label;
  std::string bytes;
};

void PrintTo(const BlocksCase& c, std::ostream* os) {
  *os << c.label;
}

class WholeLineBlocksTest : public ::testing::TestWithParam<BlocksCase> {};

// Read in blocks of whole lines, a file gives the lines the reader gives,
// however its reads are cut, and a line longer than a block takes no more
// room in its block than what is kept of it, with a block's worth of the
// lines around it.
TEST_P(WholeLineBlocksTest, GiveTheReadersLines) {
  const std::string& bytes = GetParam().bytes;
  for (const std::size_t piece : {std::size_t{7}, std::size_t{1} << 20}) {
    MemoryByteSource alone(bytes, piece), inBlocks(bytes, piece);
    // Both start true, so the check below passes only if the flag was really written.
    bool failedAlone = true, failedInBlocks = true;
    std::size_t largest = 0;
    const std::vector<std::string> expected = linesUpToNul(alone, failedAlone);
    EXPECT_EQ(linesInBlocks(inBlocks, failedInBlocks, largest), expected) << "reads of " << piece;
    EXPECT_FALSE(failedInBlocks);
    std::size_t longest = 0;
    for (const std::string& line : expected) longest = std::max(longest, line.size());
    // A block starts with less than one block carried over and gains at most one per read; a
    // gathered line adds less than a block of lines after it. For "Long" and its NUL the limit is
    // two blocks and 4 bytes, which the uncut line of over three blocks would break.
    EXPECT_LE(largest, 2 * WholeLineBlocks::kBlockSize + longest) << "reads of " << piece;
  }
}

// Three blocks cannot fit in the less than two that a block reaches before its line end is found,
// so such a line has to be gathered.
const std::string kLong(3 * WholeLineBlocks::kBlockSize, 'L');

// A last line cut to nothing gets an LF in its block, so it still counts as one empty line. One
// made of CRs alone is not cut but emptied, and gives no line.
INSTANTIATE_TEST_SUITE_P(
    Files, WholeLineBlocksTest,
    ::testing::Values(
        BlocksCase{"short_lines", "Lobby\r\nGames\n\r\nChat"},
        BlocksCase{"bytes_to_remove", "Lo\rbby\x1A\r\nGa\0mes\r\n\0\r\n\r\r\n\x1A"s},
        BlocksCase{"long_line_cut_at_its_nul", "a\n" + "Long\0"s + kLong + "\r\nb\n"},
        BlocksCase{"long_line_of_nul_bytes", "a\n" + std::string(kLong.size(), '\0') + "\nb"},
        BlocksCase{"long_last_line_without_its_end", "a\r\nb\r\n" + "Tail\0"s + kLong},
        BlocksCase{"long_last_line_cut_to_nothing", "a\r\n" + "\0"s + kLong},
        BlocksCase{"long_last_line_of_nul_bytes", "a\n" + std::string(kLong.size(), '\0')},
        BlocksCase{"long_file_of_one_line_cut_to_nothing", "\0"s + kLong},
        BlocksCase{"long_last_line_of_crs", "a\n" + std::string(kLong.size(), '\r')},
        BlocksCase{"long_last_line_kept_whole", "a\r\n" + kLong + kLong},
        BlocksCase{"long_lines_back_to_back", "Tail\0"s + kLong + "\n\r\r" + kLong + "\nz"}),
    [](const ::testing::TestParamInfo<BlocksCase>& info) { return info.param.label; });

TEST(WholeLineBlocksTest, AReadErrorLeavesOutTheLineItCut) {
  FailingSource source;
  WholeLineBlocks blocks(source);
  UpToNul need;
  std::vector<char> block;
  std::size_t size = 0;
  ASSERT_TRUE(blocks.next(block, size, need));
  // The block still has its CR and LF, as bytes are removed only when it is cut into lines. "Gam"
  // is carried over to the next call, which fails and leaves it out.
  EXPECT_EQ(std::string(block.data(), size), "Lobby\r\n");
  EXPECT_FALSE(blocks.next(block, size, need));
  EXPECT_TRUE(blocks.failed());
}

}  // namespace
}  // namespace sorvadel
