// Child processes of the Linux backend: exit codes, the output of both
// streams, a program that is not there, and a detached start that outlives
// nothing of ours.
#include "platform/child_process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace pirsel::platform {
namespace {

namespace fs = std::filesystem;

TEST(ChildProcess, RunsAndReportsCodeAndBothStreams) {
  struct Case {
    const char* name;
    std::string script;
    int code;
    std::string output;
  };
  for (const auto& row : std::vector<Case>{
           {"success", "echo bir", 0, "bir\n"},
           {"both streams in order", "echo bir; echo iki >&2; echo üç; exit 100", 100,
            "bir\niki\nüç\n"},
           {"pkexec's refusal code", "exit 126", 126, ""},
           {"killed by a signal", "kill -TERM $$", 128 + 15, ""},
           {"standard input is empty", "cat; echo bitti", 0, "bitti\n"},
       }) {
    SCOPED_TRACE(row.name);
    const auto ran = run_child("sh", {"-c", row.script});
    ASSERT_TRUE(ran.ok()) << ran.error().text;
    EXPECT_FALSE(ran.value().program_missing);
    EXPECT_EQ(ran.value().code, row.code);
    EXPECT_EQ(ran.value().output, row.output);
  }
}

TEST(ChildProcess, AMissingProgramIsToldApart) {
  for (const char* program : {"pirsel-no-such-program", "/nonexistent/pkexec"}) {
    SCOPED_TRACE(program);
    const auto ran = run_child(program, {"apt-get"});
    ASSERT_TRUE(ran.ok()) << ran.error().text;
    EXPECT_TRUE(ran.value().program_missing);
  }
}

TEST(ChildProcess, DetachedStartRunsInASessionOfItsOwn) {
  const fs::path folder = fs::path(::testing::TempDir()) / ("pirsel-child-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path record = folder / "session";
  // The child writes its session id and its arguments, then the line ends.
  const Status started = start_detached(
      "/bin/sh", {"-c", "echo \"$(cut -d' ' -f6 /proc/$$/stat) $0 $1\" > '" + record.string() + ".part' && mv '" +
                            record.string() + ".part' '" + record.string() + "'",
                  "bir", "iki"});
  ASSERT_TRUE(started.ok()) << started.error().text;
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.empty() && std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(record);
    line.assign(std::istreambuf_iterator<char>(in), {});
    if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(line.empty()) << "the detached program never ran";
  const auto space = line.find_first_not_of(' ');
  const int session = std::stoi(line.substr(space));
  EXPECT_NE(session, ::getsid(0));
  EXPECT_NE(line.find(" bir iki"), std::string::npos) << line;
  EXPECT_FALSE(start_detached("/nonexistent/pirsel", {}).ok());
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pirsel::platform
