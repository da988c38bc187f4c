#include "io/console/terminal_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/pseudo_terminal.h"

namespace sorvadel {
namespace {

#ifndef _WIN32
// Pieces of any size, many larger than what the thread takes at a time,
// reach the terminal whole and in order, though the writer ends without
// being drained first.
TEST(TerminalWriterTest, WritesAllItWasHandedInOrderBeforeItEnds) {
  testing::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.isOpen()) << "a terminal to write to";
  std::string expected;
  {
    TerminalWriter writer(terminal.device());
    for (const std::size_t size : {1, 700, 65535, 65536, 65537, 300000, 3, 1 << 20}) {
      std::string piece(size, '\0');
      for (std::size_t i = 0; i < size; ++i) piece[i] = static_cast<char>('a' + (i + size) % 26);
      writer.write(piece);
      expected += piece;
    }
  }
  EXPECT_TRUE(terminal.given() == expected) << "the terminal was given a different text";
}
#endif

}  // namespace
}  // namespace sorvadel
