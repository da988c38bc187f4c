#pragma once

#include <string>

namespace sorvadel {

// How a step of a run reports failure: the failing step replaces errorText
// with the failure's text (transcript::failureText, without the report's
// prefix or line end), sets errorFlag, closes what it opened and returns.
// The driver checks it after each step and writes the report.
struct RunErrorState {
  int errorFlag = 0;
  std::string errorText;
  // What the failure left behind, reported on a line of its own after it;
  // empty when it left nothing.
  std::string leftBehindText;

  void fail(std::string text) {
    errorText = std::move(text);
    errorFlag = 1;
  }
  bool failed() const { return errorFlag != 0; }
};

}  // namespace sorvadel
