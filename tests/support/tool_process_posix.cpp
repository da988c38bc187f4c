/*
 * Runs a program in a forked child under the limits, signals, user and folder a test asks for, and
 * collects its output and how it ended. runTool settles the program, arguments and environment
 * before the fork. The child then goes through runChild, which becomes the program or exits with a
 * status of its own, while the parent drains the pipes to their end and only then reaps it.
 */
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/temporary_folder.h"
#include "support/tool_process.h"

extern char** environ;

namespace sorvadel::testing {
namespace {

constexpr uid_t kNobody = 65534;

// Reads both pipes until each is closed, so that neither fills up and
// stalls the tool.
void drain(int outPipe, int errPipe, std::string& out, std::string& err) {
  // The order matters: index 0 is standard output and index 1 standard error when the bytes are
  // appended below.
  std::vector<pollfd> fds{{outPipe, POLLIN, 0}, {errPipe, POLLIN, 0}};
  // poll passes over a negative descriptor.
  for (pollfd& fd : fds) {
    if (fd.fd < 0) fd.events = 0;
  }
  std::size_t open = static_cast<std::size_t>(
      std::count_if(fds.begin(), fds.end(), [](const pollfd& fd) { return fd.fd >= 0; }));
  char block[65536];
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot read the tool's output");
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      // A hang-up also sets revents, so this read takes what is left in the pipe first; a later
      // read of 0 marks the end.
      const ssize_t count = ::read(fds[i].fd, block, sizeof block);
      if (count > 0) {
        (i == 0 ? out : err).append(block, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // Both poll and the loop above skip the entry from now on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// Enters each folder of the path in turn.
bool enterFolder(const std::string& path) {
  if (path.starts_with("/") && ::chdir("/") != 0) return false;
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t slash = path.find('/', start);
    // For "/a//b" the parts are "", "a", "" and "b"; the empty ones are skipped. With no slash
    // left, npos as the length takes the rest.
    const std::string part = path.substr(start, slash == std::string::npos ? slash : slash - start);
    if (!part.empty() && ::chdir(part.c_str()) != 0) return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

[[noreturn]] void runChild(const ToolRun& run, const char* program, char** argv, char** envp,
                           int outFd, int errFd) {
  const int nullFd = ::open("/dev/null", O_RDONLY);
  // The pipe ends are close-on-exec but their dup2 copies are not, so the tool keeps just 0, 1 and
  // 2 of them. With merged output, 1 and 2 share one pipe, which keeps the order written.
  if (nullFd < 0 || ::dup2(nullFd, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) {
    ::_exit(kChildNotReady);
  }
  for (const auto& [path, stream] :
       {std::pair{&run.outputAppendedTo, 1}, std::pair{&run.errorAppendedTo, 2}}) {
    if (path->empty()) continue;
    // Without O_CREAT the file must exist already. It is opened before the folder and the user
    // change, so a relative path starts from the test's own folder.
    const int fd = ::open(path->c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || ::dup2(fd, stream) < 0) ::_exit(kChildNotReady);
    ::close(fd);
  }
  ::signal(SIGXFSZ, run.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
  // Ignored signals stay ignored across execve, so what the test process ignores would otherwise
  // reach the tool.
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    if (signalNumber != SIGXFSZ) ::signal(signalNumber, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Has to follow the reset above, which would undo it.
  for (const int signalNumber : run.ignoredSignals) ::signal(signalNumber, SIG_IGN);
  if (!run.workingFolder.empty() && !enterFolder(run.workingFolder)) ::_exit(kChildNotReady);
  // A fault signal a test sends must not leave a core file behind.
  const rlimit noCore{0, 0};
  if (::setrlimit(RLIMIT_CORE, &noCore) != 0) ::_exit(kChildNotReady);
  if (run.fileSizeLimit) {
    // Soft and hard limit are the same, so an unprivileged tool cannot raise it again.
    const rlimit limit{static_cast<rlim_t>(*run.fileSizeLimit),
                       static_cast<rlim_t>(*run.fileSizeLimit)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kChildNotReady);
  }
  if (run.addressSpaceLimit) {
    const rlimit limit{static_cast<rlim_t>(*run.addressSpaceLimit),
                       static_cast<rlim_t>(*run.addressSpaceLimit)};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(kChildNotReady);
  }
  // Comes last, because the steps above may need root. The groups go before the user id, since
  // after setuid the child may no longer change them.
  if (run.unprivileged && ::geteuid() == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(kChildNotReady);
    }
  }
  ::execve(program, argv, envp);
  ::_exit(kToolNotStarted);
}

}  // namespace

std::string hostPath(const std::string& path) {
  return path;
}

std::string consoleText(const std::string& text) {
  return text;
}

uid_t unprivilegedUser() {
  return ::geteuid() == 0 ? kNobody : ::geteuid();
}

// Tried in a child, because a process that gives up root this way cannot take it back. access
// checks the real user id, which setuid changes too when root calls it.
std::optional<std::string> unprivilegedCannotReach(const std::string& path) {
  if (::geteuid() != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(2);
    }
    ::_exit(::access(path.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == 0) {
    return std::nullopt;
  }
  return "the unprivileged user cannot reach " + path +
         ": a folder above it is closed to that user (is TMPDIR inside a private folder?)";
}

namespace {

// The tool, or a copy that the unprivileged user can reach: the build tree
// may lie in a folder that user cannot enter.
std::string programFor(const ToolRun& run, std::optional<TemporaryFolder>& copyFolder) {
  const std::string program = run.program.empty() ? std::string(SORVADEL_TOOL) : run.program;
  if (!run.unprivileged || ::geteuid() != 0) return program;
  // The caller owns the folder, so the copy lasts until the run is over.
  copyFolder.emplace();
  const std::string copy = copyFolder->pathOf("tool");
  writeFile(copy, readFile(program));
  if (::chmod(copyFolder->path().c_str(), 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) {
    throw std::runtime_error("cannot hand the tool to the unprivileged user");
  }
  return copy;
}

// This process's environment with the run's variables, each replacing the
// one of the same name.
std::vector<std::string> environmentFor(const ToolRun& run) {
  const auto setByRun = [&run](std::string_view entry) {
    // The name keeps its "=", so a run's "HOME=/x" replaces "HOME=/root" but leaves "HOMEPAGE=y"
    // alone.
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& own : run.extraEnvironment) {
      if (own.starts_with(name)) return true;
    }
    return false;
  };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    if (!setByRun(*entry)) environment.emplace_back(*entry);
  }
  environment.insert(environment.end(), run.extraEnvironment.begin(), run.extraEnvironment.end());
  return environment;
}

// The words as execve takes them, ending in a null pointer.
std::vector<char*> pointersTo(std::vector<std::string>& words) {
  // The pointers lead into the strings themselves, so `words` must outlive them and stay unchanged
  // until execve.
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ToolResult runTool(const ToolRun& run) {
  // Destroyed when runTool returns, after the tool has been reaped.
  std::optional<TemporaryFolder> copyFolder;
  const std::string program = programFor(run, copyFolder);
  std::vector<std::string> words{run.invocationName};
  words.insert(words.end(), run.arguments.begin(), run.arguments.end());
  std::vector<std::string> environment = environmentFor(run);
  std::vector<char*> argv = pointersTo(words);
  std::vector<char*> envp = pointersTo(environment);

  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot capture the tool's output");
  }
  // Closed before the fork, so the child has no reading end either and the tool's writes find no
  // reader. The -1 tells drain to leave this pipe out.
  if (run.closedOutput) {
    ::close(outPipe[0]);
    outPipe[0] = -1;
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot start the tool");
  if (child == 0) {
    runChild(run, program.c_str(), argv.data(), envp.data(), outPipe[1],
             run.mergeOutput ? outPipe[1] : errPipe[1]);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // The output is drained meanwhile, so that the tool never waits on a full
  // pipe; the child is reaped only after the kill, so its id cannot be reused.
  std::thread killer;
  if (run.killAfter) {
    killer = std::thread([child, delay = *run.killAfter] {
      std::this_thread::sleep_for(delay);
      ::kill(child, SIGKILL);
    });
  }
  ToolResult result;
  // Ends only when no process holds a writing end, which is why the parent closed its own above; a
  // process the tool leaves behind with its output open prolongs this.
  drain(outPipe[0], errPipe[0], result.out, result.err);
  // Waits out the whole delay even if the tool ended sooner. The late signal then meets a child
  // that has ended but is not yet reaped, and leaves its status as it was.
  if (killer.joinable()) killer.join();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  // Just one of the two applies: a tool ended by SIGKILL gives termSignal 9 and leaves exitStatus
  // at -1.
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  return result;
}

}  // namespace sorvadel::testing
