#include "base/side_thread.h"

namespace sorvadel {

// This compiler's standard threads need the POSIX layer for Windows, which
// the tool does without: no thread is begun, and each caller does its work
// on its own thread or goes without it. Console events need no thread of
// the tool's.
struct SideThread::Handle {};

SideThread::SideThread() = default;

SideThread::~SideThread() = default;

bool SideThread::begin(Work, void*) {
  return false;
}

void SideThread::join() {}

void SideThread::handOnSignals() {}

}  // namespace sorvadel
