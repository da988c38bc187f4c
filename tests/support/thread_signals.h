#pragma once

// The signals each thread of the test process holds back, as Linux tells
// them in /proc. Linux only.
#if defined(__linux__)
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sorvadel::testing {

// The ids of the process's threads.
inline std::vector<std::string> threadIds() {
  std::vector<std::string> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.push_back(task.path().filename().string());
  }
  return ids;
}

// The signals thread `id` holds back, a bit for each, signal 1 lowest.
inline std::uint64_t blockedSignals(const std::string& id) {
  std::ifstream status("/proc/self/task/" + id + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigBlk:")) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

inline bool blocks(std::uint64_t mask, int signal) {
  return (mask >> (signal - 1) & 1) != 0;
}

}  // namespace sorvadel::testing

#endif
