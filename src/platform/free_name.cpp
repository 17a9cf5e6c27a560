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

// The longest prefix of `text` of at most `bytes` bytes that does not end
// inside a UTF-8 character.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (bytes >= text.size()) return text;
  // Continuation bytes are 10xxxxxx; a cut before one would split a character.
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

// stem + number + extension in at most `limit` bytes: the stem gives way
// first. The number is never cut, so that each candidate stays distinct.
std::string fitted(std::string_view stem, std::string_view number, std::string_view extension,
                   std::size_t limit) {
  const std::size_t whole = stem.size() + number.size() + extension.size();
  if (whole <= limit) return std::string(stem) + std::string(number) + std::string(extension);
  const std::size_t kept = number.size() + extension.size();
  const std::string_view room =
      kept < limit ? utf8_prefix(stem, limit - kept) : std::string_view();
  if (!extension.empty() && room.empty()) {
    // The extension leaves no room for the name: it is treated as part of it.
    const std::string joined = std::string(stem) + std::string(extension);
    return fitted(joined, number, {}, limit);
  }
  return std::string(room) + std::string(number) + std::string(extension);
}

// A name split where the number would go.
struct NameParts {
  std::string stem;
  std::string extension;
};

NameParts split_name(const std::string& file) {
  const std::size_t split = extension_start(file);
  if (split == std::string::npos) return {file, {}};
  return {file.substr(0, split), file.substr(split)};
}

}  // namespace

std::string fit_file_name(std::string_view name, std::size_t limit) {
  const NameParts parts = split_name(std::string(name));
  return fitted(parts.stem, {}, parts.extension, limit);
}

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
                                     const std::function<bool(const std::filesystem::path&)>& exists,
                                     std::size_t limit) {
  const std::string file = safe_file_name(name);
  std::filesystem::path candidate = folder / fit_file_name(file, limit);
  if (!exists(candidate)) return candidate;

  const NameParts parts = split_name(file);
  for (unsigned long number = 1;; ++number) {
    const std::string numbered = " (" + std::to_string(number) + ")";
    candidate = folder / fitted(parts.stem, numbered, parts.extension, limit);
    if (!exists(candidate)) return candidate;
  }
}

}  // namespace pirsel::platform
