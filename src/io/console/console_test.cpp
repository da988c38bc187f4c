#include "io/console/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#define O_BINARY 0
#endif

#include <string>
#include <string_view>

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
  EXPECT_EQ(folder.read("out"), "0 rooms");
  ::close(fd);
}

// A count that rewrites its line, as the progress counters do: into a file
// every rewrite goes out; the file is a log.
TEST(StandardConsoleTest, EveryRewriteReachesAFile) {
  TemporaryFolder folder;
  const int fd = ::open(folder.pathOf("out").c_str(), O_WRONLY | O_CREAT | O_BINARY, 0600);
  ASSERT_GE(fd, 0);
  std::string expected = "count";
  {
    StandardConsole console(fd, fd);
    console.out("count");
    for (int count = 0; count < 20000; ++count) {
      const std::string rewrite = "\rcount " + std::to_string(count);
      console.outRewrite(rewrite);
      expected += rewrite;
    }
    console.out(" counted.\n");
  }
  ::close(fd);
  EXPECT_TRUE(folder.read("out") == testing::consoleText(expected + " counted.\n"));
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
      const std::string large(200000, static_cast<char>('a' + round));
      console.out(large);
      console.err("error " + std::to_string(round) + "\n");
      expected += large + "error " + std::to_string(round) + "\n";
    }
    console.out("last");
    expected += "last";
  }
  EXPECT_TRUE(terminal.given() == expected) << "the terminal was given a different text";
}

// What a terminal shows of the bytes it was given: each CR returns to the
// start of the line, and what follows overwrites it.
std::string shown(std::string_view given) {
  std::string screen, line;
  std::size_t column = 0;
  for (const char byte : given) {
    if (byte == '\r') {
      column = 0;
    } else if (byte == '\n') {
      screen += line + '\n';
      line.clear();
      column = 0;
    } else {
      if (column == line.size())
        line.push_back(byte);
      else
        line[column] = byte;
      ++column;
    }
  }
  return screen + line;
}

// On a terminal a rewrite still held gives way to the next, which covers
// it: the terminal is given a few of the counts, not every one, and shows
// what it would have shown given them all.
TEST(StandardConsoleTest, OnATerminalARewriteGivesWayToTheNext) {
  testing::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.isOpen()) << "a terminal to write to";
  std::string every = "count";
  {
    StandardConsole console(terminal.device(), terminal.device());
    console.out("count");
    for (int count = 0; count < 100000; ++count) {
      const std::string rewrite = "\rcount " + std::to_string(count);
      console.outRewrite(rewrite);
      every += rewrite;
    }
    console.out(" counted.\nnext");
  }
  every += " counted.\nnext";
  const std::string given = terminal.given();
  EXPECT_EQ(shown(given), shown(every));
  EXPECT_EQ(shown(given), "count 99999 counted.\nnext");
  EXPECT_TRUE(given.ends_with("\rcount 99999 counted.\nnext"));
  EXPECT_LT(given.size(), every.size() / 10) << "most counts gave way";
}
#endif

}  // namespace
}  // namespace sorvadel
