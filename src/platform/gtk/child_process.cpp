/*
 * Runs other programs through posix_spawn, in two ways. run_child collects the child's output and
 * errors through one pipe, then waits for its end and turns its status into a code. start_detached
 * returns once the spawn has succeeded and keeps no process id. Both give the child an empty
 * standard input and this process's environment, and small owner classes release descriptors and
 * spawn objects on every return path.
 */
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

extern char** environ;

namespace pirsel::platform {
namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

// argv for posix_spawn: the program name, the arguments, a null.
std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& arguments) {
  // The pointers borrow from `program` and `arguments`, so both must stay alive and unchanged
  // until the spawn call returns.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Closes a descriptor once, however the function returns.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the descriptor as closed, so the destructor after an early reset cannot close a number
    // that has since been reused.
    fd_ = -1;
  }

 private:
  int fd_;
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
};

std::string read_all(int fd) {
  std::string output;
  std::array<char, 4096> buffer{};
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      output.append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      // End of file and any read error but EINTR both end here, with the bytes gathered so far.
      return output;
    }
  }
}

Result<int> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return make_error("waitpid: " + errno_text(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A signal's number is added to 128, as shells do: a child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return make_error("the child process ended in an unknown way");
}

}  // namespace

Result<ChildExit> run_child(const std::string& program, const std::vector<std::string>& arguments) {
  std::array<int, 2> pipe_ends{};
  // Close-on-exec keeps both original ends out of the child; the copies made by dup2 below lack
  // the flag and stay open there as its output and errors.
  if (::pipe2(pipe_ends.data(), O_CLOEXEC) != 0) return make_error("pipe: " + errno_text(errno));
  Descriptor reading(pipe_ends[0]);
  Descriptor writing(pipe_ends[1]);

  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), writing.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), writing.get(), STDERR_FILENO);
  auto argv = argv_of(program, arguments);
  pid_t pid = 0;
  // glibc reports a program that cannot be executed as the spawn's result.
  const int spawned = ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  // A missing program is a result of its own, not an error, so callers can tell it from a failed
  // spawn.
  if (spawned == ENOENT) return ChildExit{.program_missing = true, .code = 0, .output = {}};
  if (spawned != 0) return make_error(program + ": " + errno_text(spawned));
  // Only the child keeps the writing end, so the read ends when it does.
  writing.reset();
  // Reading comes before waiting: a child that fills the pipe blocks until someone reads, and
  // would never end if this process waited first.
  std::string output = read_all(reading.get());
  const auto code = wait_for(pid);
  if (!code) return code.error();
  return ChildExit{.program_missing = false, .code = code.value(), .output = std::move(output)};
}

Status start_detached(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments) {
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  SpawnAttributes attributes;
  // A session of its own: the program outlives this one and its terminal.
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID);
  const std::string path = program.string();
  auto argv = argv_of(path, arguments);
  pid_t pid = 0;
  // Unlike posix_spawnp above, this takes the path as it stands and does not search PATH.
  const int spawned = ::posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (spawned != 0) return make_error(path + ": " + errno_text(spawned));
  return {};
}

}  // namespace pirsel::platform
