// exit_process ends the program at once with the given code: the exit
// handlers that a normal end runs do not run.
#include "platform/system.hpp"
#include "platform/win/text.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace pirsel::platform {
namespace {

namespace fs = std::filesystem;

// Runs the helper and returns its exit code, or none if it did not end.
std::optional<DWORD> run_helper(const fs::path& marker, const char* how) {
  wchar_t own[MAX_PATH]{};
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  const fs::path helper = fs::path(std::wstring(own, length)).parent_path() / L"exit-helper.exe";
  std::wstring line = L"\"" + helper.native() + L"\" \"" + marker.native() + L"\" " + win::widen(how);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(helper.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "cannot start the helper: " << win::system_error_text(GetLastError());
    return std::nullopt;
  }
  std::optional<DWORD> code;
  if (WaitForSingleObject(process.hProcess, 60'000) == WAIT_OBJECT_0) {
    DWORD value = 0;
    if (GetExitCodeProcess(process.hProcess, &value)) code = value;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

TEST(ExitProcess, EndsWithTheCodeAndRunsNoExitHandler) {
  const Result<fs::path> temp = user_temp_dir();
  ASSERT_TRUE(temp.ok()) << temp.error().text;
  const Result<fs::path> folder = make_unique_dir(temp.value(), "exit-test-");
  ASSERT_TRUE(folder.ok()) << folder.error().text;

  // A normal end runs the handler: the marker shows that it would be seen.
  const fs::path normal = folder.value() / L"normal.txt";
  EXPECT_EQ(run_helper(normal, "return"), std::optional<DWORD>(0));
  EXPECT_TRUE(fs::exists(normal));

  const fs::path ended = folder.value() / L"ended.txt";
  EXPECT_EQ(run_helper(ended, "exit"), std::optional<DWORD>(7));
  EXPECT_FALSE(fs::exists(ended));
  fs::remove_all(folder.value());
}

}  // namespace
}  // namespace pirsel::platform
