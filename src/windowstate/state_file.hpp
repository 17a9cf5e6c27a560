#pragma once

#include "platform/result.hpp"
#include "windowstate/saved_state.hpp"

#include <filesystem>
#include <string_view>

namespace pirsel::windowstate {

inline constexpr std::string_view state_file_name = ".window-state.json";

// The records in the file; a missing, unreadable or malformed file gives none.
SavedStates load_state_file(const std::filesystem::path& file);

// Replaces the file with the records atomically (platform/atomic_file.hpp):
// a full disk, a crash or a kill during the save leaves the previous file
// whole.
Status save_state_file(const std::filesystem::path& file, const SavedStates& states);

}  // namespace pirsel::windowstate
