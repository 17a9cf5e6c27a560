#include "platform/atomic_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace pirsel::platform {

namespace fs = std::filesystem;

namespace {

// Pushes the file's data to the disk, not just to the system's cache, so the
// rename that follows never exposes a file whose content is still missing.
bool flush_to_disk(std::FILE* stream) {
  if (std::fflush(stream) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(stream)) == 0;
#else
  return ::fsync(::fileno(stream)) == 0;
#endif
}

fs::path temporary_sibling(const fs::path& file) {
  std::random_device random;
  const auto suffix = std::to_string(random()) + std::to_string(random());
  return file.parent_path() / (file.filename().string() + "." + suffix + ".tmp");
}

Status write_new_file(const fs::path& path, std::string_view content) {
  // The name carries 64 random bits, so no other file goes by it.
#ifdef _WIN32
  // The wide form: a user folder's name need not fit the ANSI code page.
  std::FILE* stream = _wfopen(path.c_str(), L"wb");
#else
  std::FILE* stream = std::fopen(path.c_str(), "wb");
#endif
  if (stream == nullptr) return make_error("cannot create " + path.string() + ": " + std::strerror(errno));
  const bool written = std::fwrite(content.data(), 1, content.size(), stream) == content.size();
  const bool flushed = written && flush_to_disk(stream);
  const bool closed = std::fclose(stream) == 0;
  if (!written || !flushed || !closed) {
    std::error_code ignored;
    fs::remove(path, ignored);
    return make_error("cannot write " + path.string());
  }
  return {};
}

}  // namespace

Status replace_file_atomically(const fs::path& file, std::string_view content) {
  std::error_code error;
  if (!file.parent_path().empty()) {
    fs::create_directories(file.parent_path(), error);
    if (error) return make_error("cannot create " + file.parent_path().string() + ": " + error.message());
  }

  const fs::path temporary = temporary_sibling(file);
  if (auto written = write_new_file(temporary, content); !written) return written;
  fs::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return make_error("cannot replace " + file.string() + ": " + error.message());
  }
  return {};
}

}  // namespace pirsel::platform
