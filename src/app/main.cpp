#include "app/run_driver.h"
#include "io/console/console.h"
#include "io/disk/file_system.h"
#include "io/signals/interrupt_cleanup.h"

#ifdef _WIN32
#include <string>
#include <vector>

#include "io/disk/wide_text_windows.h"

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
#else
#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Large blocks come straight from the system and go back to it when freed.
  // Otherwise the C library raises this threshold after the first large block
  // is freed, and the later ones stay in its heap, which the process's
  // resident memory then keeps for the rest of the run.
  ::mallopt(M_MMAP_THRESHOLD, 256 << 10);
#endif
  sorvadel::installInterruptCleanup();
  sorvadel::StandardConsole console(sorvadel::kStandardOutput, sorvadel::kStandardError);
  return sorvadel::runCatchingOutOfMemory(argc, argv, sorvadel::systemFileSystem(), console);
}
#endif
