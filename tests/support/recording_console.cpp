/*
 * Each text goes to two strings, so `merged` shows how the streams interleave.
 */
#include "support/recording_console.h"

namespace sorvadel::testing {

void RecordingConsole::out(std::string_view text) {
  outText += text;
  merged += text;
}

void RecordingConsole::err(std::string_view text) {
  errText += text;
  merged += text;
}

}  // namespace sorvadel::testing
