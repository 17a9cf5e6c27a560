#pragma once

#include "platform/result.hpp"

#include <filesystem>
#include <string_view>

namespace pirsel::platform {

// Replaces the file with `content`, creating its folder if needed. The new
// content goes to a temporary file in the same folder, is flushed to the disk
// and then renamed over the old file, so a full disk, a crash or a kill
// during the write leaves the previous file whole.
Status replace_file_atomically(const std::filesystem::path& file, std::string_view content);

}  // namespace pirsel::platform
