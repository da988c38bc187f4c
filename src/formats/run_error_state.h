#pragma once

#include <string>

namespace sorvadel {

// How a step of a run reports failure: the failing reader or writer replaces
// errorText with its message (no "Error: " prefix, no line end), sets
// errorFlag, closes what it opened and returns.
struct RunErrorState {
  int errorFlag = 0;
  std::string errorText;

  void fail(std::string text) {
    errorText = std::move(text);
    errorFlag = 1;
  }
  bool failed() const { return errorFlag != 0; }
};

}  // namespace sorvadel
