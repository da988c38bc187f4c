#include "app/console.h"
#include "app/sorvadel_main.h"
#include "files/file_system.h"
#include "files/interrupt_cleanup.h"

int main(int argc, char** argv) {
  sorvadel::installInterruptCleanup();
  sorvadel::StandardConsole console(1, 2);
  return sorvadel::sorvadelMain(argc, argv, sorvadel::systemFileSystem(), console);
}
