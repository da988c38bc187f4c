#pragma once

#include <string>

#include "io/console/console.h"

namespace sorvadel::testing {

// Keeps what each stream received, and both merged in the order written.
class RecordingConsole final : public Console {
 public:
  void out(std::string_view text) override;
  void err(std::string_view text) override;
  void flush() override {}

  std::string outText;
  std::string errText;
  std::string merged;
};

}  // namespace sorvadel::testing
