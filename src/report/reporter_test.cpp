#include "report/reporter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/expected_texts.h"
#include "support/recording_console.h"

namespace sorvadel {
namespace {

using testing::RecordingConsole;
using transcript::Failure;
using transcript::Reading;

struct Fixture {
  RecordingConsole console;
  RunErrorState error;
  ConsoleReporter report{console, error};
};

TEST(ConsoleReporterTest, KeepsTheCountOnTheReadingsLine) {
  Fixture f;
  f.report.start(Reading::kRequestFile, "r.abc");
  for (std::size_t size = 1; size <= 51; ++size) f.report.update(size);
  f.report.update(50);
  f.report.finish(51);
  const std::string prefix = expected::requestFilePrefix("r.abc");
  EXPECT_EQ(f.console.outText, prefix + expected::counted(prefix, 25) +
                                   expected::counted(prefix, 50) + expected::counted(prefix, 50) +
                                   expected::counted(prefix, 51) + expected::kRoomRequests);
  EXPECT_EQ(f.console.errText, "");
  EXPECT_FALSE(f.error.failed());
}

// Told a run of items at once, it shows what one update after another
// would: a count that stays on a multiple of the interval shows again.
TEST(ConsoleReporterTest, ARunOfItemsShowsAsEachInTurn) {
  const std::vector<std::uint8_t> added = {1, 1, 0, 1, 0, 1, 1, 0, 0, 1};
  Fixture each, run;
  for (Fixture* f : {&each, &run}) f->report.start(Reading::kRequestFile, "r.abc");
  std::size_t size = 20;
  for (const std::uint8_t grown : added) each.report.update(size += grown);
  run.report.updateEach({added.data(), 4}, 20);
  run.report.updateEach({added.data() + 4, added.size() - 4}, 23);
  EXPECT_EQ(run.console.outText, each.console.outText);
  const std::string prefix = expected::requestFilePrefix("r.abc");
  EXPECT_EQ(run.console.outText, prefix + expected::counted(prefix, 25) +
                                     expected::counted(prefix, 25) + expected::counted(prefix, 25));
}

// The run hands one reporter to its readers in turn; a failure names the
// file of the reading it ends, and leaves its line open.
TEST(ConsoleReporterTest, EachReadingHasItsOwnLineAndPath) {
  Fixture f;
  f.report.start(Reading::kRoomFile, "rooms/room.dat");
  f.report.finish(0);
  f.report.start(Reading::kNetworkIdFile, "ids/netid.cit");
  f.report.fail(Failure::kCannotRead);
  EXPECT_EQ(f.console.outText, expected::roomFileRead(0) + expected::kNetworkIdFilePrefix);
  EXPECT_EQ(f.console.errText, "") << "the report is the driver's to write";
  EXPECT_TRUE(f.error.failed());
  EXPECT_EQ(f.error.errorText, expected::cannotBeRead("ids/netid.cit"));
}

}  // namespace
}  // namespace sorvadel
