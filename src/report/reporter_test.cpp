#include "report/reporter.h"

#include <gtest/gtest.h>

#include <string>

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
