/*
 * Starts the tool as a Windows child process and returns its exit status and captured output.
 * runTool builds a quoted command line, points the child's standard handles at files in a
 * temporary folder and a NUL input, waits for the child to end, and only then reads the files
 * back. hostPath and consoleText adapt paths and text to what is used on this side.
 */
#include <windows.h>

#include <stdexcept>

#include "io/disk/wide_text_windows.h"
#include "support/temporary_folder.h"
#include "support/tool_process.h"

namespace sorvadel::testing {
namespace {

// One argument as the C runtime splits a command line back into words.
std::wstring quoted(const std::wstring& word) {
  // An empty word needs its quotes, or it would vanish from the command line. Backslashes alone
  // need none, since they are literal unless a quote follows.
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and one more escapes the quote, so a\"b becomes
    // "a\\\"b" inside the outer quotes.
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text.push_back(c);
  }
  // Trailing backslashes are doubled so that the last one cannot escape the closing quote.
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

HANDLE inheritable(const std::wstring& path, DWORD access, DWORD creation) {
  // TRUE marks the handle itself as inheritable; CreateProcessW must also be told to inherit, and
  // neither works alone.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  const HANDLE handle = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &attributes, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot capture the tool's output");
  return handle;
}

}  // namespace

// Puts a drive before a rooted path, so /tmp/a becomes Z:/tmp/a; relative and empty paths pass
// unchanged.
std::string hostPath(const std::string& path) {
  return !path.empty() && path[0] == '/' ? "Z:" + path : path;
}

std::string consoleText(const std::string& text) {
  std::string translated;
  for (const char c : text) {
    // A '\r' already present stays, so "\r\n" becomes "\r\r\n", as in a text-mode stream.
    if (c == '\n') translated.push_back('\r');
    translated.push_back(c);
  }
  return translated;
}

ToolResult runTool(const ToolRun& run) {
  if (run.fileSizeLimit || run.addressSpaceLimit || run.unprivileged || run.killAfter ||
      run.closedOutput || !run.extraEnvironment.empty() || !run.workingFolder.empty() ||
      !run.ignoredSignals.empty()) {
    throw std::logic_error("a POSIX-only option of runTool was asked for on Windows");
  }
  const std::string program = hostPath(run.program.empty() ? SORVADEL_TOOL : run.program);
  // The first word is what the child sees as its own name; the file to run is passed separately,
  // so the two may differ.
  std::wstring commandLine = quoted(wide(run.invocationName));
  for (const std::string& argument : run.arguments) commandLine += L" " + quoted(wide(argument));

  TemporaryFolder capture;
  const HANDLE out = inheritable(wide(capture.pathOf("out")), GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = run.mergeOutput
                         ? out
                         : inheritable(wide(capture.pathOf("err")), GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable buffer.
  const BOOL started = ::CreateProcessW(wide(program).c_str(), commandLine.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, nullptr, &startup, &process);
  ::CloseHandle(in);
  ::CloseHandle(out);
  // With merged output err is the same handle as out, which is already closed.
  if (!run.mergeOutput) ::CloseHandle(err);
  if (!started) throw std::runtime_error("cannot start " + program);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  // The code is final only after the wait; a running process would report STILL_ACTIVE.
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  ToolResult result;
  result.exitStatus = static_cast<int>(code);
  result.out = capture.read("out");
  if (!run.mergeOutput) result.err = capture.read("err");
  return result;
}

}  // namespace sorvadel::testing
