/*
 * Runs StandardConsole on real files and on a pseudo terminal and compares what arrived with the
 * text in the order of the calls. Each test gives both streams the same descriptor, so output that
 * is late or overtaken by an error shows as misplaced bytes. The file tests cover direct writing,
 * and the terminal test covers the writer's thread.
 */
#include "io/console/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
// POSIX has no text mode to turn off, and 0 leaves the other flags as they are.
#define O_BINARY 0
#endif

#include <string>

#include "support/pseudo_terminal.h"
#include "support/temporary_folder.h"
#include "support/tool_process.h"

namespace sorvadel {
namespace {

using testing::TemporaryFolder;

TEST(StandardConsoleTest, BothStreamsInOneFileKeepTheirOrder) {
  TemporaryFolder folder;
  const int fd =
      ::open(folder.pathOf("console").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_BINARY, 0600);
  ASSERT_GE(fd, 0);
  {
    // The inner scope ends the console, whose destructor flushes, before the file is closed and
    // read.
    StandardConsole console(fd, fd);
    console.out("Reading in room.dat...");
    console.err("Error: ");
    console.err("room.dat cannot be opened.\n");
    console.out("after ");
    console.outNumber(1234567);
    // Larger than the 65536-byte buffer, so the short text still buffered must go out first and
    // this then goes straight on.
    console.out(std::string(100000, 'x'));
  }
  ::close(fd);
  EXPECT_EQ(folder.read("console"),
            testing::consoleText("Reading in room.dat...Error: room.dat cannot be opened.\nafter "
                                 "1234567") +
                std::string(100000, 'x'));
}

TEST(StandardConsoleTest, FlushWritesWhatIsBuffered) {
  TemporaryFolder folder;
  const int fd = ::open(folder.pathOf("out").c_str(), O_WRONLY | O_CREAT | O_BINARY, 0600);
  ASSERT_GE(fd, 0);
  StandardConsole console(fd, fd);
  console.outNumber(0);
  console.out(" rooms");
  console.flush();
  // The console is still alive here, so the text can only have come from the flush, not from the
  // destructor.
  EXPECT_EQ(folder.read("out"), "0 rooms");
  ::close(fd);
}

#ifndef _WIN32
// On a terminal, standard output is written on a thread of its own: it
// still reaches the terminal whole and in order, standard error only after
// what came before it, however much was written and in pieces of any size.
TEST(StandardConsoleTest, OnATerminalBothStreamsKeepTheirOrder) {
  testing::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.isOpen()) << "a terminal to write to";
  std::string expected;
  {
    StandardConsole console(terminal.device(), terminal.device());
    for (int round = 0; round < 3; ++round) {
      for (int count = 0; count < 20000; ++count) {
        console.out("\rcount ");
        console.outNumber(static_cast<std::size_t>(count));
        expected += "\rcount " + std::to_string(count);
      }
      // More than the thread takes at a time: it goes over as three pieces of 65536 bytes and one
      // of 3392. A letter for each round makes a piece in the wrong place visible.
      const std::string large(200000, static_cast<char>('a' + round));
      console.out(large);
      console.err("error " + std::to_string(round) + "\n");
      expected += large + "error " + std::to_string(round) + "\n";
    }
    // No flush follows, so the destructor has to deliver whatever is still buffered.
    console.out("last");
    expected += "last";
  }
  // Compared as a plain condition, so that a failure does not print the very long texts.
  EXPECT_TRUE(terminal.given() == expected) << "the terminal was given a different text";
}
#endif

}  // namespace
}  // namespace sorvadel
