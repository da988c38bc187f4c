// Makes the disk fail under the built tool, one fault at a time, and checks
// that the request file always ends as it was or as the complete new content.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/expected_texts.h"
#include "support/room_files.h"
#include "support/temporary_folder.h"
#include "support/tool_process.h"

namespace sorvadel::testing {
namespace {

// Enough requests that the new content takes several writes.
std::string manyRequests(int count) {
  std::string requests;
  for (int i = 0; i < count; ++i) requests += "Request Number " + std::to_string(i) + "\r\n";
  return requests + "Gone Room\r\n";
}

// The cores this process may run on.
int coresToRunOn() {
  cpu_set_t cores;
  return sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
}

constexpr const char* kTaskset = "/usr/bin/taskset";

// The run bound to the first `count` cores this process may run on.
ToolRun onCores(ToolRun run, int count) {
  cpu_set_t cores;
  sched_getaffinity(0, sizeof cores, &cores);
  std::string list;
  for (int core = 0, taken = 0; core < CPU_SETSIZE && taken < count; ++core) {
    if (!CPU_ISSET(core, &cores)) continue;
    list += (taken++ ? "," : "") + std::to_string(core);
  }
  run.arguments.insert(run.arguments.begin(), {"-c", list, SORVADEL_TOOL});
  run.program = kTaskset;
  return run;
}

// How many requests a run is given, unless a case says otherwise.
constexpr int kRequests = 100000;

std::string sanitizerOptions() {
  const char* options = std::getenv("ASAN_OPTIONS");
  return options && *options ? std::string(options) + ":" : "";
}

class FaultFixture {
 public:
  explicit FaultFixture(int requestCount = kRequests) : requests_(manyRequests(requestCount)) {
    folder.write("room.dat", roomFile(248, {{0x81, "Kept Room"}}));
    folder.write("netid.cit", "#\"Kept Room\"\r\n#\"Gone Room\"\r\n");
    folder.write("req.abc", requests_);
  }

  ToolRun run() const {
    ToolRun run;
    run.arguments = {folder.pathOf("room.dat"), folder.pathOf("netid.cit"),
                     folder.pathOf("req.abc")};
    return run;
  }

  ToolRun runWithFault(const std::string& call, int error, int nth, const std::string& path,
                       int signalNumber = 0, bool late = false) const {
    ToolRun tool = run();
    tool.extraEnvironment = {"LD_PRELOAD=" SORVADEL_FAULT_SHIM, "SORVADEL_FAULT_CALL=" + call,
                             "SORVADEL_FAULT_ERRNO=" + std::to_string(error),
                             "SORVADEL_FAULT_NTH=" + std::to_string(nth),
                             "SORVADEL_FAULT_PATH=" + path, "SORVADEL_FAULT_REPORT=" + reportPath(),
                             // A sanitized tool must let the shim come first, and
                             // leave the fault signals to the tool.
                             "ASAN_OPTIONS=" + sanitizerOptions() +
                                 "verify_asan_link_order=0:handle_segv=0:handle_sigbus=0:"
                                 "handle_sigfpe=0:handle_sigill=0:handle_abort=0"};
    if (signalNumber)
      tool.extraEnvironment.push_back("SORVADEL_FAULT_SIGNAL=" + std::to_string(signalNumber));
    if (late) tool.extraEnvironment.push_back("SORVADEL_FAULT_LATE=1");
    return tool;
  }

  // Apart from the files of the run, so that they alone are in the folder.
  std::string reportPath() const { return reports.pathOf("faults"); }
  std::string faultsInjected() const {
    try {
      return readFile(reportPath());
    } catch (const std::exception&) {
      return "";
    }
  }
  const std::string& requests() const { return requests_; }
  // What a run without a fault makes of the request file.
  std::string prunedRequests() const {
    const ToolResult result = runTool(run());
    if (result.exitStatus != 0) return "the run without a fault failed: " + result.err;
    return folder.read("req.abc");
  }
  std::vector<std::string> entries() const { return folder.entries(); }

  TemporaryFolder folder;
  TemporaryFolder reports;

 private:
  std::string requests_;
};

struct FaultCase {
  const char* label;
  const char* call;
  int error;
  int nth;
  const char* path;  // part of the path of the file that the fault hits
  // The report's text for the path, or none when a signal ends the run.
  std::string (*message)(const std::string& path);
  int signalNumber;
  int requestCount = kRequests;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.label;
}

class FaultInjectionTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultInjectionTest, RequestFileStaysAsItWas) {
  const FaultCase& c = GetParam();
  FaultFixture fixture(c.requestCount);
  const ToolResult result =
      runTool(fixture.runWithFault(c.call, c.error, c.nth, c.path, c.signalNumber));
  EXPECT_EQ(fixture.faultsInjected(),
            std::string(c.call) + " " + std::to_string(c.signalNumber ? 0 : c.error) + "\n")
      << "the shim was loaded and the fault reached";
  if (c.signalNumber) {
    EXPECT_EQ(result.termSignal, c.signalNumber);
  } else {
    EXPECT_EQ(result.exitStatus, 1);
    const std::string subject =
        c.message == expected::cannotBeRead && std::string(c.path) != "req.abc"
            ? fixture.folder.pathOf(c.path)
            : fixture.folder.pathOf("req.abc");
    EXPECT_EQ(result.err, expected::error(c.message(subject)));
    EXPECT_EQ(result.out.find(expected::kDone), std::string::npos);
  }
  EXPECT_EQ(fixture.folder.read("req.abc"), fixture.requests());
  EXPECT_EQ(fixture.entries(), (std::vector<std::string>{"netid.cit", "req.abc", "room.dat"}))
      << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultInjectionTest,
    ::testing::Values(
        FaultCase{"write_full_disk", "write", ENOSPC, 1, ".sorvadel-", expected::cannotBeWritten,
                  0},
        FaultCase{"later_write_io_error", "write", EIO, 2, ".sorvadel-", expected::cannotBeWritten,
                  0},
        FaultCase{"write_too_large", "write", EFBIG, 1, ".sorvadel-", expected::cannotBeWritten, 0},
        FaultCase{"fsync_io_error", "fsync", EIO, 1, ".sorvadel-", expected::cannotBeWritten, 0},
        FaultCase{"close_io_error", "close", EIO, 1, ".sorvadel-", expected::cannotBeWritten, 0},
        FaultCase{"rename_across_devices", "rename", EXDEV, 1, ".sorvadel-",
                  expected::cannotBeWritten, 0},
        FaultCase{"open_for_writing_refused", "open", EACCES, 2, "req.abc",
                  expected::cannotBeOpened, 0},
        FaultCase{"room_file_read_error", "read", EIO, 1, "room.dat", expected::cannotBeRead, 0},
        FaultCase{"netid_file_read_error", "read", EIO, 1, "netid.cit", expected::cannotBeRead, 0},
        FaultCase{"request_file_read_error", "read", EIO, 2, "req.abc", expected::cannotBeRead, 0},
        FaultCase{"attributes_unreadable", "flistxattr", EIO, 1, "req.abc",
                  expected::cannotBeWritten, 0},
        FaultCase{"hangup_during_sync", "fsync", 0, 1, ".sorvadel-", nullptr, SIGHUP},
        // Past its first stretch a new file's first flush is made ahead, on
        // the thread that flushes it while the rest is written. A signal
        // raised there ends the run as one raised anywhere else would: with
        // some 14 MB of new content, the first flush is one made ahead.
        FaultCase{"hangup_during_a_flush_made_ahead", "fsync", 0, 1, ".sorvadel-", nullptr, SIGHUP,
                  600000}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

// Every signal that would end the tool, sent while the new content is being
// written: the tool ends by that signal, as it would have, and takes its
// temporary file with it.
FaultCase endingSignal(const char* label, int signalNumber) {
  return FaultCase{label, "write", 0, 2, ".sorvadel-", nullptr, signalNumber};
}

INSTANTIATE_TEST_SUITE_P(
    EndingSignals, FaultInjectionTest,
    ::testing::Values(endingSignal("hangup", SIGHUP), endingSignal("interrupt", SIGINT),
                      endingSignal("quit", SIGQUIT), endingSignal("terminate", SIGTERM),
                      endingSignal("alarm", SIGALRM), endingSignal("virtual_alarm", SIGVTALRM),
                      endingSignal("profiling", SIGPROF), endingSignal("cpu_limit", SIGXCPU),
                      endingSignal("user_1", SIGUSR1), endingSignal("user_2", SIGUSR2),
                      endingSignal("poll", SIGPOLL), endingSignal("power_failure", SIGPWR),
                      endingSignal("stack_fault", SIGSTKFLT),
                      endingSignal("bad_system_call", SIGSYS), endingSignal("abort", SIGABRT),
                      endingSignal("trap", SIGTRAP), endingSignal("segmentation_fault", SIGSEGV),
                      endingSignal("bus_error", SIGBUS),
                      endingSignal("floating_point_error", SIGFPE),
                      endingSignal("illegal_instruction", SIGILL),
                      endingSignal("first_real_time", SIGRTMIN),
                      endingSignal("middle_real_time", (SIGRTMIN + SIGRTMAX) / 2),
                      endingSignal("last_real_time", SIGRTMAX)),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

struct SignalCase {
  const char* label;
  int signalNumber;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.label;
}

// Whoever started the tool keeps the signals it ignored ignored, fault and
// real-time signals as much as the terminal's.
class IgnoredSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(IgnoredSignalTest, StaysIgnored) {
  const SignalCase& c = GetParam();
  FaultFixture fixture;
  ToolRun run = fixture.runWithFault("write", 0, 1, ".sorvadel-", c.signalNumber);
  run.ignoredSignals = {c.signalNumber};
  const ToolResult result = runTool(run);
  EXPECT_EQ(fixture.faultsInjected(), "write 0\n");
  EXPECT_EQ(result.termSignal, 0);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  // Not EXPECT_EQ: a difference of these many lines is too large to show.
  EXPECT_TRUE(fixture.folder.read("req.abc") == FaultFixture().prunedRequests());
  EXPECT_EQ(fixture.entries(), (std::vector<std::string>{"netid.cit", "req.abc", "room.dat"}));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, IgnoredSignalTest,
    ::testing::Values(SignalCase{"quit", SIGQUIT}, SignalCase{"power_failure", SIGPWR},
                      SignalCase{"bus_error", SIGBUS}, SignalCase{"first_real_time", SIGRTMIN}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.label; });

// The exit status says whether the request file holds the new content: a
// signal that comes before the rename ends the tool by that signal with the
// file as it was; one that comes during or after it finds the new content
// in place and ends the tool with status 0.
struct RenameMomentCase {
  const char* label;
  const char* call;  // the call on the temporary file that the signal comes in
  bool late;         // once that call has returned
  bool replaced;
};

void PrintTo(const RenameMomentCase& c, std::ostream* os) {
  *os << c.label;
}

class RenameMomentTest : public ::testing::TestWithParam<RenameMomentCase> {};

TEST_P(RenameMomentTest, StatusTellsWhetherTheFileWasReplaced) {
  const RenameMomentCase& c = GetParam();
  FaultFixture fixture;
  const ToolResult result =
      runTool(fixture.runWithFault(c.call, 0, 1, ".sorvadel-", SIGTERM, c.late));
  EXPECT_EQ(fixture.faultsInjected(), std::string(c.call) + " 0\n");
  const std::string announced = expected::writing(fixture.folder.pathOf("req.abc"));
  EXPECT_TRUE(result.out.ends_with(announced)) << result.out;
  EXPECT_EQ(result.err, "");
  if (c.replaced) {
    EXPECT_EQ(result.termSignal, 0);
    EXPECT_EQ(result.exitStatus, 0);
    // Not EXPECT_EQ: a difference of these many lines is too large to show.
    EXPECT_TRUE(fixture.folder.read("req.abc") == FaultFixture().prunedRequests());
  } else {
    EXPECT_EQ(result.termSignal, SIGTERM);
    EXPECT_TRUE(fixture.folder.read("req.abc") == fixture.requests());
  }
  EXPECT_EQ(fixture.entries(), (std::vector<std::string>{"netid.cit", "req.abc", "room.dat"}))
      << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, RenameMomentTest,
    ::testing::Values(RenameMomentCase{"just_before_the_rename", "close", false, false},
                      RenameMomentCase{"during_the_rename", "rename", false, true},
                      RenameMomentCase{"just_after_the_rename", "rename", true, true}),
    [](const ::testing::TestParamInfo<RenameMomentCase>& info) { return info.param.label; });

// Where no thread can be begun, the run's own thread does the side threads'
// work, or goes without it: the sort's helpers on more names than its
// buckets are sorted beside the writing for, the flush ahead, the bringing
// in of memory. Every byte of the result is the same.
TEST(FaultInjectionTest, NoThreadToBeginChangesNothing) {
  FaultFixture fixture(300000);
  const ToolResult threaded = runTool(fixture.run());
  ASSERT_EQ(threaded.exitStatus, 0) << threaded.err;
  const std::string pruned = fixture.folder.read("req.abc");
  fixture.folder.write("req.abc", fixture.requests());
  ToolRun alone = fixture.runWithFault("pthread_create", EAGAIN, 1, "");
  alone.extraEnvironment.push_back("SORVADEL_FAULT_AFTER=1");
  const ToolResult result = runTool(alone);
  EXPECT_NE(fixture.faultsInjected(), "") << "the shim was loaded and refused a thread";
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, threaded.out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(fixture.folder.read("req.abc"), pruned);
  EXPECT_EQ(fixture.entries(), (std::vector<std::string>{"netid.cit", "req.abc", "room.dat"}));
}

// The tool bound to one core and to more, up to those the test may run on:
// with no helper and with one to eight, every byte it writes is the same.
TEST(FaultInjectionTest, EveryNumberOfCoresGivesTheSameBytes) {
  if (::access(kTaskset, X_OK) != 0) GTEST_SKIP() << kTaskset << " binds a run to cores";
  FaultFixture fixture(300000);
  const ToolResult alone = runTool(onCores(fixture.run(), 1));
  ASSERT_EQ(alone.exitStatus, 0) << alone.err;
  const std::string pruned = fixture.folder.read("req.abc");
  ASSERT_NE(pruned, fixture.requests());
  for (int cores = 2; cores <= std::min(9, coresToRunOn()); ++cores) {
    fixture.folder.write("req.abc", fixture.requests());
    const ToolResult result = runTool(onCores(fixture.run(), cores));
    EXPECT_EQ(result.exitStatus, 0) << cores << " cores: " << result.err;
    EXPECT_EQ(result.out, alone.out) << cores << " cores";
    EXPECT_EQ(fixture.folder.read("req.abc"), pruned) << cores << " cores";
  }
}

TEST(FaultInjectionTest, AttributesTheFileSystemDoesNotKeepAreNoFailure) {
  FaultFixture fixture;
  const ToolResult result = runTool(fixture.runWithFault("flistxattr", ENOTSUP, 1, "req.abc"));
  EXPECT_EQ(fixture.faultsInjected(), "flistxattr " + std::to_string(ENOTSUP) + "\n");
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(fixture.folder.read("req.abc"), fixture.requests());
}

TEST(FaultInjectionTest, KillAtAnyMomentNeverLeavesAPartialFile) {
  FaultFixture fixture(300000);
  const auto start = std::chrono::steady_clock::now();
  const ToolResult clean = runTool(fixture.run());
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_EQ(clean.exitStatus, 0);
  const std::string pruned = fixture.folder.read("req.abc");
  ASSERT_NE(pruned, fixture.requests());

  int killedBefore = 0, killedAfter = 0, killedInsideTheRewrite = 0;
  const auto killAt = [&](std::chrono::microseconds moment) {
    fixture.folder.write("req.abc", fixture.requests());
    ToolRun run = fixture.run();
    run.killAfter = moment;
    runTool(run);
    // A kill cannot be caught, so a kill inside the rewrite leaves the
    // temporary file: the proof that the moment was one that mattered.
    for (const std::string& entry : fixture.entries()) {
      if (entry.find(".sorvadel-") == std::string::npos) continue;
      ++killedInsideTheRewrite;
      ::unlink(fixture.folder.pathOf(entry).c_str());
    }
    const std::string after = fixture.folder.read("req.abc");
    ASSERT_TRUE(after == fixture.requests() || after == pruned)
        << "killed after " << moment.count() << " us: " << after.size() << " bytes";
    ++(after == pruned ? killedAfter : killedBefore);
  };
  // Moments spread over the whole run and a little past its end.
  constexpr int kSteps = 40;
  for (int step = 0; step < kSteps; ++step) killAt(runTime * step * 5 / (4 * kSteps));
  // The rewrite comes last and is short: closer moments there, until a few
  // kills have landed inside it.
  for (int step = 0; step < 2 * kSteps && killedInsideTheRewrite < 3; ++step) {
    killAt(runTime * (7 * 2 * kSteps + 4 * step) / (10 * 2 * kSteps));
  }
  // On a busy machine the runs killed may all take longer than the clean
  // one did: later moments, a hundredth of its time apart, until one lands
  // inside the rewrite, and moments further past its end, until one lands
  // after the rename.
  for (int percent = 111; percent <= 300 && killedInsideTheRewrite == 0; ++percent) {
    killAt(runTime * percent / 100);
  }
  for (const int quarters : {6, 8, 12, 16, 24, 32}) {
    if (killedAfter > 0) break;
    killAt(runTime * quarters / 4);
  }
  std::printf(
      "a run takes %lld us; killed before the rename: %d (inside the rewrite: %d), after it: %d\n",
      static_cast<long long>(runTime.count()), killedBefore, killedInsideTheRewrite, killedAfter);
  EXPECT_GT(killedInsideTheRewrite, 0) << "no kill landed while the new content was written";
  EXPECT_GT(killedBefore, 0);
  EXPECT_GT(killedAfter, 0);
}

}  // namespace
}  // namespace sorvadel::testing
