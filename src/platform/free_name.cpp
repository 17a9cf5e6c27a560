#include "platform/free_name.hpp"

#include <array>
#include <cstddef>

namespace pirsel::platform {
namespace {

constexpr std::string_view fallback_name = "download";

// Compression suffixes that, after ".tar", make one extension together with
// it: "yedek.tar.gz" is numbered as "yedek (1).tar.gz".
constexpr std::array<std::string_view, 7> tar_compressions = {".gz", ".bz2", ".xz", ".zst",
                                                              ".lz", ".lzma", ".Z"};

// Where the extension that the number goes before starts; npos when the name
// has none. A leading dot belongs to the name itself (".profile").
std::size_t extension_start(std::string_view name) {
  const std::size_t last = name.rfind('.');
  if (last == std::string_view::npos || last == 0) return std::string_view::npos;
  const std::string_view last_extension = name.substr(last);
  if (last_extension.size() == 1) return std::string_view::npos;  // "name."
  for (const std::string_view compression : tar_compressions) {
    if (last_extension != compression) continue;
    const std::string_view before = name.substr(0, last);
    constexpr std::string_view tar = ".tar";
    if (before.size() > tar.size() && before.ends_with(tar)) return last - tar.size();
  }
  return last;
}

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  const std::size_t slash = suggested.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  while (!name.empty() && (name.front() == ' ')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ')) name.remove_suffix(1);
  if (name.empty() || name == "." || name == "..") return std::string(fallback_name);
  std::string result(name);
  // A NUL would cut the path short in every system call.
  for (char& c : result) {
    if (c == '\0') c = '_';
  }
  return result;
}

std::filesystem::path next_free_name(const std::filesystem::path& folder, std::string_view name,
                                     const std::function<bool(const std::filesystem::path&)>& exists) {
  const std::string file = safe_file_name(name);
  std::filesystem::path candidate = folder / file;
  if (!exists(candidate)) return candidate;

  const std::size_t split = extension_start(file);
  const std::string stem = file.substr(0, split);
  const std::string extension = split == std::string::npos ? std::string() : file.substr(split);
  for (unsigned long number = 1;; ++number) {
    candidate = folder / (stem + " (" + std::to_string(number) + ")" + extension);
    if (!exists(candidate)) return candidate;
  }
}

}  // namespace pirsel::platform
