#include "windowstate/state_file.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pirsel::windowstate {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s (%s)\n", what.c_str(), std::strerror(errno));
  std::_Exit(1);
}

SavedStates many_windows(int count) {
  SavedStates states;
  for (int i = 0; i < count; ++i) {
    states["window-" + std::to_string(i)] = SavedWindowState{800, 600, i, i, 0, 0, false, true, true, false};
  }
  return states;
}

// Runs in a child process with a mount namespace of its own, so the small
// file system it mounts is seen by nobody else and vanishes with it.
[[noreturn]] void save_onto_a_full_disk(const fs::path& folder) {
  if (::unshare(CLONE_NEWNS) != 0) fail("no private mount namespace");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("mounts stay shared");
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) fail("no tmpfs");

  const fs::path file = folder / "com.example.app" / std::string(state_file_name);
  if (!save_state_file(file, many_windows(1)).ok()) fail("first save failed");
  const std::string before = read_file(file);

  // Fill the file system to the last byte.
  std::FILE* filler = std::fopen((folder / "filler").c_str(), "wb");
  if (filler == nullptr) fail("no filler");
  const std::vector<char> block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
  }
  for (char byte = 'x'; std::fputc(byte, filler) != EOF && std::fflush(filler) == 0;) {
  }
  std::fclose(filler);

  if (save_state_file(file, many_windows(50)).ok()) fail("a save onto a full disk reported success");
  if (read_file(file) != before) fail("the previous file was damaged");
  if (std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()) != 1) {
    fail("a temporary file was left behind");
  }

  // With room again the same save goes through: the failure above was the
  // full disk's.
  fs::remove(folder / "filler");
  if (!save_state_file(file, many_windows(50)).ok()) fail("the save failed with room to spare");
  if (load_state_file(file) != many_windows(50)) fail("the new file does not read back");
  std::_Exit(0);
}

TEST(FullDisk, ASaveThatCannotBeWrittenLeavesThePreviousFileWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  std::string pattern = (fs::temp_directory_path() / "windowstate-full-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;

  EXPECT_EXIT(save_onto_a_full_disk(folder), ::testing::ExitedWithCode(0), "");
  // Nothing was written into the real folder under the mount.
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pirsel::windowstate
