#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace pirsel::platform {

// The file name a download is saved under when the web page suggests
// `suggested`: only its last path component is kept (a suggestion can never
// leave the folder), and an empty or dot-only name becomes "download".
std::string safe_file_name(std::string_view suggested);

// The longest file name, in bytes, that the common file systems take
// (ext4, btrfs, xfs, tmpfs; NTFS counts 255 UTF-16 units, which is never
// fewer).
inline constexpr std::size_t common_name_limit = 255;

// `name` shortened to at most `limit` bytes. The part before the extension
// is cut, on a UTF-8 character boundary, so the file keeps its type; an
// extension that would leave no character of the name before it is cut
// with the rest instead.
std::string fit_file_name(std::string_view name, std::size_t limit);

// The first name in `folder` that `exists` says is free: `name` itself, then
// "Name (1).ext", "Name (2).ext", ... The number goes before the last
// extension ("rapor (1).pdf"), before a compressed tar archive's double
// extension ("yedek (1).tar.gz"), and at the end of names without an
// extension and of dotfiles (".profile (1)"). Existing files are never
// chosen, so a download can never replace a user's file. Every name offered,
// number included, fits in `limit` bytes (see fit_file_name).
std::filesystem::path next_free_name(const std::filesystem::path& folder, std::string_view name,
                                     const std::function<bool(const std::filesystem::path&)>& exists,
                                     std::size_t limit = common_name_limit);

}  // namespace pirsel::platform
