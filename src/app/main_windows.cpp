#include <string>
#include <vector>

#include "app/run_driver.h"
#include "io/console/console.h"
#include "io/disk/file_system.h"
#include "io/disk/wide_text_windows.h"
#include "io/signals/interrupt_cleanup.h"

// Windows hands over the command line in UTF-16; the tool works in UTF-8,
// so that a path outside ASCII reaches the file system unchanged.
int wmain(int argc, wchar_t** wideArgv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) words.push_back(sorvadel::narrow(wideArgv[i]));
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  sorvadel::installInterruptCleanup();
  sorvadel::StandardConsole console(sorvadel::kStandardOutput, sorvadel::kStandardError);
  return sorvadel::runCatchingOutOfMemory(argc, argv.data(), sorvadel::systemFileSystem(), console);
}
