#include "platform/gtk/engine_processes.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace pirsel::platform::gtk {
namespace {

namespace fs = std::filesystem;

// WebKit names its helper programs WebKitWebProcess, WebKitNetworkProcess
// and so on; with its sandbox on, each runs inside a bwrap of ours.
bool is_engine_process(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.starts_with("WebKit") || name == "bwrap";
}

// Debian 12's glibc declares pidfd_open without C linkage for C++, so the
// call goes to the kernel directly.
int open_process_descriptor(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

std::vector<pid_t> children() {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
    std::ifstream list(task.path() / "children");
    pid_t pid = 0;
    while (list >> pid) found.push_back(pid);
  }
  return found;
}

}  // namespace

EngineProcesses EngineProcesses::running() {
  EngineProcesses processes;
  for (const pid_t pid : children()) {
    if (!is_engine_process(pid)) continue;
    // A process that already ended has nothing left to wait for.
    if (const int descriptor = open_process_descriptor(pid); descriptor >= 0) {
      processes.descriptors_.push_back(descriptor);
    }
  }
  return processes;
}

EngineProcesses::EngineProcesses(EngineProcesses&& other) noexcept
    : descriptors_(std::move(other.descriptors_)) {
  other.descriptors_.clear();
}

EngineProcesses::~EngineProcesses() {
  for (const int descriptor : descriptors_) ::close(descriptor);
}

bool EngineProcesses::wait_for_end(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<pollfd> waiting;
  for (const int descriptor : descriptors_) waiting.push_back({descriptor, POLLIN, 0});
  while (!waiting.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const int ready = ::poll(waiting.data(), waiting.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return false;
    // A process descriptor is readable once its process has ended.
    std::erase_if(waiting, [](const pollfd& entry) { return entry.revents != 0; });
  }
  return true;
}

}  // namespace pirsel::platform::gtk
