#pragma once
// How many plug-in workers this process runs: one thread per unit of a plug-in that has a
// worker, until the unit is freed.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/plugins/Lv2Worker.h"

namespace ambio::testing {

inline int workerThreads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    count += name == platform::lv2::Worker::kThreadName;
  }
  return count;
}

}  // namespace ambio::testing
