#pragma once

#include <chrono>
#include <vector>

namespace pirsel::platform::gtk {

// The engine's own processes among this process's children: its web
// processes and its network process, which writes the cookie and storage
// files. Held by process descriptors, so the wait for their end cannot mix
// them up with later processes that get the same ids.
class EngineProcesses {
 public:
  // The ones running now (Linux: the children listed under /proc/self/task).
  static EngineProcesses running();

  EngineProcesses(EngineProcesses&& other) noexcept;
  EngineProcesses& operator=(EngineProcesses&&) = delete;
  EngineProcesses(const EngineProcesses&) = delete;
  EngineProcesses& operator=(const EngineProcesses&) = delete;
  ~EngineProcesses();

  // Waits until every one has ended, at most `limit`; answers whether they
  // all did.
  bool wait_for_end(std::chrono::milliseconds limit);

 private:
  EngineProcesses() = default;
  std::vector<int> descriptors_;
};

}  // namespace pirsel::platform::gtk
