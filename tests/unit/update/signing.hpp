#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace pirsel::update::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string base64(const std::string& bytes);

// A fresh folder under the test's temporary folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device random;
    path_ = std::filesystem::path(::testing::TempDir()) /
            ("pirsel-update-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A throwaway minisign key pair made by the real minisign program, and
// signatures made with it, in the updater's base64 forms.
class MinisignKey {
 public:
  explicit MinisignKey(const ScratchDir& dir, const std::string& name) : dir_(dir.path()) {
    public_file_ = dir_ / (name + ".pub");
    secret_file_ = dir_ / (name + ".key");
    run("-G -W -p " + quoted(public_file_) + " -s " + quoted(secret_file_));
  }

  // Base64 of the public key file, as the updater settings carry it.
  std::string public_key() const { return base64(read_file(public_file_)); }

  // Base64 of the signature file for `data`.
  std::string sign(const std::string& data, bool legacy = false,
                   const std::string& trusted_comment = "timestamp:1 file:package") const {
    const auto file = dir_ / "package.bin";
    const auto signature = dir_ / "package.bin.minisig";
    write_file(file, data);
    run(std::string("-S") + (legacy ? " -l" : "") + " -s " + quoted(secret_file_) + " -m " +
        quoted(file) + " -x " + quoted(signature) + " -t '" + trusted_comment + "'");
    return base64(read_file(signature));
  }

 private:
  static std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

  void run(const std::string& arguments) const {
    // HOME points into the scratch folder so the tool never looks at the
    // real one.
    const std::string command = "HOME=" + quoted(dir_) + " " PIRSEL_MINISIGN_PROGRAM " -q " +
                                arguments + " > /dev/null 2>&1 < /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  std::filesystem::path dir_;
  std::filesystem::path public_file_;
  std::filesystem::path secret_file_;
};

}  // namespace pirsel::update::testing
