#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvadel::testing {

struct ToolRun {
  std::vector<std::string> arguments;  // after the invocation name
  std::string invocationName = "sorvadel";
  // Both streams into one, in the order written; `out` then holds both.
  bool mergeOutput = false;
  // The options from here on are for POSIX systems only.
  std::optional<std::uint64_t> fileSizeLimit;
  std::optional<std::uint64_t> addressSpaceLimit;
  bool ignoreFileSizeSignal = false;
  // Runs as the unprivileged user "nobody" when the tests run as root, so
  // that permission bits are enforced.
  bool unprivileged = false;
  std::vector<std::string> extraEnvironment;  // NAME=value
  std::string program;                        // the tool itself when empty
  // Standard output is a pipe whose reading end is already closed.
  bool closedOutput = false;
  // Sends SIGKILL this long after the start, unless it has ended.
  std::optional<std::chrono::microseconds> killAfter;
  // Where the tool starts, entered one folder at a time and before it loses
  // its privileges, so that the path may be longer than the system takes
  // whole and its ancestors closed to the unprivileged user.
  std::string workingFolder;
  // Signals ignored when the tool starts, as a shell leaves them for a
  // background job.
  std::vector<int> ignoredSignals;
  // Standard output or standard error appended to this file instead of
  // read by the test, as `>> file` in a shell.
  std::string outputAppendedTo;
  std::string errorAppendedTo;
};

struct ToolResult {
  int exitStatus = -1;  // when it exited
  int termSignal = 0;   // when a signal ended it
  std::string out;
  std::string err;
};

// Runs the built tool (or `program`) and waits for it.
ToolResult runTool(const ToolRun& run);

#ifndef _WIN32
// The unprivileged user's id, used to hand it files a test prepares.
uid_t unprivilegedUser();

// Why the unprivileged user cannot reach the folder `path`, where a folder
// above it is closed to that user (a TMPDIR inside a private folder, say):
// a test that runs the tool as that user skips with this reason. Nothing
// when it can, or when the tests do not run as root.
std::optional<std::string> unprivilegedCannotReach(const std::string& path);

// The exit status of a child that could not be made ready to run the tool,
// and of one that could not start it, as a shell gives them.
inline constexpr int kChildNotReady = 126;
inline constexpr int kToolNotStarted = 127;
#endif

// A path that the build gave, as this program must open it: under wine a
// build path of the host is reached through drive Z:.
std::string hostPath(const std::string& path);

// The console text the tool writes for `text`: line ends are CR LF on
// Windows and LF elsewhere; a lone CR stays as it is.
std::string consoleText(const std::string& text);

}  // namespace sorvadel::testing
