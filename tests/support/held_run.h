#pragma once

// POSIX only, and for the test programs that have SORVADEL_FAULT_SHIM: a
// run of the built tool held at one of its system calls.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temporary_folder.h"
#include "support/tool_process.h"

namespace sorvadel::testing {

// Where the run is stopped: at its first call of `call` on the temporary
// file, before the call or, when `late`, once it has returned.
struct Hold {
  const char* call;
  bool late;
  // Part of the path of the file the call is on.
  const char* path = ".sorvadel-";
};

// The tool, begun by `words` (the program first, then its arguments) with
// its output in files and standard input `input` (/dev/null when none),
// and stopped with SIGSTOP (raised by the fault shim) where `hold` says, so
// that a test can act while it is held.
class HeldRun {
 public:
  // Standard output goes to `output` where one is given (a pipe or a
  // terminal the test reads), else to a file.
  HeldRun(const std::vector<std::string>& words, std::optional<Hold> hold, int input = -1,
          int output = -1)
      : output_(output) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      if (!std::string_view(*entry).starts_with("ASAN_OPTIONS=")) environment.emplace_back(*entry);
    }
    // A sanitized tool must let the shim come first. Its leak check at the
    // end, which stops the process to look, is left to the other runs: a
    // run stopped and let go here once hung in it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                          ":detect_leaks=0:verify_asan_link_order=0");
    if (hold) {
      environment.insert(environment.end(), {"LD_PRELOAD=" SORVADEL_FAULT_SHIM,
                                             std::string("SORVADEL_FAULT_CALL=") + hold->call,
                                             std::string("SORVADEL_FAULT_PATH=") + hold->path,
                                             "SORVADEL_FAULT_SIGNAL=" + std::to_string(SIGSTOP)});
      if (hold->late) environment.emplace_back("SORVADEL_FAULT_LATE=1");
    }
    std::vector<std::string> argv = words;
    std::vector<char*> argp, envp;
    for (std::string& word : argv) argp.push_back(word.data());
    argp.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string out = logs_.pathOf("out"), err = logs_.pathOf("err");
    pid_ = ::fork();
    if (pid_ == 0) {
      const int in = input >= 0 ? input : ::open("/dev/null", O_RDONLY);
      const int o = output >= 0 ? output : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0)
        ::_exit(kChildNotReady);
      ::execve(argp[0], argp.data(), envp.data());
      ::_exit(kToolNotStarted);
    }
  }

  ~HeldRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }

  // Whether the tool stopped where it was held, rather than ending first.
  bool waitUntilHeld() {
    int status = 0;
    if (::waitpid(pid_, &status, WUNTRACED) != pid_) return false;
    if (WIFSTOPPED(status)) return true;
    ended_ = status;
    return false;
  }

  // What the tool has written to standard output so far.
  std::string outSoFar() const {
    try {
      return logs_.read("out");
    } catch (const std::exception&) {
      return "";  // not yet made
    }
  }
  void signal(int number) const { ::kill(pid_, number); }

  ToolResult finish() {
    int status = 0;
    if (ended_) {
      status = *ended_;
    } else {
      ::kill(pid_, SIGCONT);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    ToolResult result;
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
    if (output_ < 0) result.out = logs_.read("out");
    result.err = logs_.read("err");
    return result;
  }

 private:
  TemporaryFolder logs_;
  int output_;
  pid_t pid_ = -1;
  std::optional<int> ended_;
};

}  // namespace sorvadel::testing
