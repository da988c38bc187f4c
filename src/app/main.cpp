#include "app/console.h"
#include "app/sorvadel_main.h"
#include "files/file_system.h"
#include "files/interrupt_cleanup.h"

#ifdef _WIN32
#include <string>
#include <vector>

#include "files/windows_text.h"

// Windows hands over the command line in UTF-16; the tool works in UTF-8,
// so that a path outside ASCII reaches the file system unchanged.
int wmain(int argc, wchar_t** wideArgv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) words.push_back(sorvadel::narrow(wideArgv[i]));
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  sorvadel::installInterruptCleanup();
  sorvadel::StandardConsole console(1, 2);
  return sorvadel::sorvadelMain(argc, argv.data(), sorvadel::systemFileSystem(), console);
}
#else
int main(int argc, char** argv) {
  sorvadel::installInterruptCleanup();
  sorvadel::StandardConsole console(1, 2);
  return sorvadel::sorvadelMain(argc, argv, sorvadel::systemFileSystem(), console);
}
#endif
