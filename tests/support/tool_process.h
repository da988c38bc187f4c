#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sorvadel::testing {

struct ToolRun {
  std::vector<std::string> arguments;  // after the invocation name
  std::string invocationName = "sorvadel";
  // Both streams into one, in the order written; `out` then holds both.
  bool mergeOutput = false;
  std::optional<rlim_t> fileSizeLimit;
  std::optional<rlim_t> addressSpaceLimit;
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
};

struct ToolResult {
  int exitStatus = -1;  // when it exited
  int termSignal = 0;   // when a signal ended it
  std::string out;
  std::string err;
};

// Runs the built tool (or `program`) and waits for it.
ToolResult runTool(const ToolRun& run);

// The unprivileged user's id, used to hand it files a test prepares.
uid_t unprivilegedUser();

}  // namespace sorvadel::testing
