#include "io/console/stream_writer.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdint>
#include <string>

#include "support/pseudo_terminal.h"
#include "support/thread_signals.h"

namespace sorvadel {
namespace {

#ifndef _WIN32
// Pieces of any size, many larger than what the thread takes at a time,
// reach the terminal whole and in order, though the writer ends without
// being drained first.
TEST(StreamWriterTest, WritesAllItWasHandedInOrderBeforeItEnds) {
  testing::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.isOpen()) << "a terminal to write to";
  std::string expected;
  {
    StreamWriter writer(terminal.device());
    for (const std::size_t size : {1, 700, 65535, 65536, 65537, 300000, 3, 1 << 20}) {
      std::string piece(size, '\0');
      for (std::size_t i = 0; i < size; ++i) piece[i] = static_cast<char>('a' + (i + size) % 26);
      // Kept before it is handed, so that the writer may end before the
      // thread has taken the last piece.
      expected += piece;
      writer.write(piece);
    }
  }
  EXPECT_TRUE(terminal.given() == expected) << "the terminal was given a different text";
}
#endif

#if defined(__linux__)
// The signals that end the process go to a thread that handles them, or
// holds them back while it must, never to the writer's; those that stop a
// job are left to it, so that a job in the background still stops when it
// writes to the terminal. Whoever made the writer keeps its own mask.
TEST(StreamWriterTest, TheThreadHoldsBackTheEndingSignalsAndNoneThatStopAJob) {
  testing::PseudoTerminal terminal;
  ASSERT_TRUE(terminal.isOpen()) << "a terminal to write to";
  const std::string self = std::to_string(::gettid());
  const std::uint64_t before = testing::blockedSignals(self);
  const auto heldLikeTheWriter = [](std::uint64_t mask) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
      if (!testing::blocks(mask, signal)) return false;
    }
    for (const int signal : {SIGTSTP, SIGTTOU, SIGTTIN}) {
      if (testing::blocks(mask, signal)) return false;
    }
    return true;
  };
  const auto threadsHeldLikeTheWriter = [&] {
    int found = 0;
    for (const std::string& id : testing::threadIds()) {
      if (id != self && heldLikeTheWriter(testing::blockedSignals(id))) ++found;
    }
    return found;
  };
  const int others = threadsHeldLikeTheWriter();
  StreamWriter writer(terminal.device());
  writer.write("x");
  writer.flush();
  EXPECT_EQ(testing::blockedSignals(self), before);
  EXPECT_EQ(threadsHeldLikeTheWriter(), others + 1) << "the writer's thread";
}
#endif

#ifndef _WIN32
// What it was given reaches a pipe's reader with no later write and no
// flush: a log shows where a run is while it waits on something.
TEST(StreamWriterTest, WhatItIsGivenReachesThePipeWithoutALaterWrite) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    StreamWriter writer(ends[1]);
    if (!writer.begun()) GTEST_SKIP() << "no thread can be begun here";
    const std::string text = "Reading in room.dat...";
    writer.write(text);
    std::string seen;
    pollfd readable{ends[0], POLLIN, 0};
    while (seen.size() < text.size() && ::poll(&readable, 1, 5000) == 1) {
      char bytes[64];
      const ssize_t got = ::read(ends[0], bytes, sizeof bytes);
      if (got <= 0) break;
      seen.append(bytes, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(seen, text) << "while the writer still lives, unflushed";
  }
  ::close(ends[0]);
  ::close(ends[1]);
}
#endif

}  // namespace
}  // namespace sorvadel
