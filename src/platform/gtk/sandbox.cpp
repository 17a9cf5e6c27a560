#include "platform/gtk/sandbox.hpp"

#include "platform/log.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace pirsel::platform::gtk {
namespace {

// The paths the engine was built with: it starts exactly these programs,
// whatever the search path says.
constexpr const char* bwrap_path = "/usr/bin/bwrap";
constexpr const char* dbus_proxy_path = "/usr/bin/xdg-dbus-proxy";
constexpr int probe_time_limit_ms = 2000;
constexpr std::size_t complaint_limit = 300;

// The namespaces the engine asks for its page process (user, pid, network,
// IPC, UTS, cgroup), a fresh /proc and /dev, and a command that does nothing.
const std::vector<std::string> probe_arguments = {
    bwrap_path, "--unshare-all", "--die-with-parent", "--new-session", "--ro-bind", "/", "/",
    "--proc",   "/proc",         "--dev",             "/dev",          "--",        "/bin/true"};

// Whatever bubblewrap wrote before it ended, on one line and short.
std::string read_complaint(int fd) {
  std::string text;
  char buffer[512];
  while (text.size() < complaint_limit) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  if (text.size() > complaint_limit) text.resize(complaint_limit);
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Waits for the child up to the time limit; true when it ended, with its
// wait status in `status`.
bool wait_with_limit(pid_t pid, int& status) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd watched{pidfd, POLLIN, 0};
    int ready = 0;
    do {
      ready = ::poll(&watched, 1, probe_time_limit_ms);
    } while (ready < 0 && errno == EINTR);
    ::close(pidfd);
    if (ready <= 0) return false;
    return ::waitpid(pid, &status, 0) == pid;
  }
  // Kernels older than 5.3 have no process descriptors: look now and then.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(probe_time_limit_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    ::usleep(5000);
  }
  return false;
}

SandboxProbe run_probe() {
  using Outcome = SandboxProbe::Outcome;
  for (const char* needed : {bwrap_path, dbus_proxy_path}) {
    if (::access(needed, X_OK) != 0) return {Outcome::missing, 0, needed, false};
  }
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    return {Outcome::not_runnable, 0, std::strerror(errno), false};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  std::vector<char*> argv;
  for (const auto& argument : probe_arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, bwrap_path, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    ::close(pipe_ends[0]);
    return {Outcome::not_runnable, 0, std::strerror(spawned), false};
  }

  int status = 0;
  if (!wait_with_limit(pid, status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ::close(pipe_ends[0]);
    return {Outcome::timed_out, 0,
            "no answer within " + std::to_string(probe_time_limit_ms) + " ms", false};
  }
  std::string complaint = read_complaint(pipe_ends[0]);
  ::close(pipe_ends[0]);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {Outcome::started, 0, {}, false};
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {Outcome::failed, code, std::move(complaint), false};
}

}  // namespace

SandboxProbe probe_sandbox() {
  SandboxProbe probe = run_probe();
  const char* switch_off = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
  probe.disabled_by_environment = switch_off != nullptr && *switch_off != '\0';
  return probe;
}

void enable_sandbox_if_possible(WebKitWebContext* web_context, const SandboxProbe& probe) {
  const SandboxChoice choice = choose_sandbox(probe);
  if (!choice.enable) {
    log::warn(choice.warning);
    return;
  }
  // No paths are added: everything the pages get comes through the asset
  // scheme (answered here, in the UI process), downloads are written by the
  // network process and printing runs in the UI process, all outside.
  webkit_web_context_set_sandbox_enabled(web_context, TRUE);
  log::info("web sandbox on: web pages run in the engine's sandbox");
}

}  // namespace pirsel::platform::gtk
