#include "checks.hpp"

#include "windowstate/saved_state.hpp"

#include <cstring>

namespace pirsel::fuzz {
namespace {

using windowstate::SavedStates;
using windowstate::SavedWindowState;

// Saved, the records load again as the same records, and saving those gives
// the same text.
std::string check_save_load(const SavedStates& states) {
  const std::string saved = windowstate::serialise_saved_states(states);
  const auto loaded = windowstate::parse_saved_states(saved);
  if (!loaded) return "a saved geometry file does not load:\n" + saved;
  if (*loaded != states) return "a saved geometry file loads as other records:\n" + saved;
  if (windowstate::serialise_saved_states(*loaded) != saved) {
    return "saving the loaded records gives another file:\n" + saved;
  }
  return {};
}

template <class Int>
Int take(std::string_view& bytes) {
  Int value{};
  const std::size_t size = std::min(sizeof value, bytes.size());
  std::memcpy(&value, bytes.data(), size);
  bytes.remove_prefix(size);
  return value;
}

// Records of any value, made from the input's bytes, with labels of letters.
SavedStates records_from(std::string_view bytes) {
  SavedStates states;
  while (!bytes.empty() && states.size() < 8) {
    const auto label_length = take<std::uint8_t>(bytes) % 6;
    std::string label;
    for (std::uint8_t i = 0; i < label_length && !bytes.empty(); ++i) {
      label += static_cast<char>('a' + take<std::uint8_t>(bytes) % 26);
    }
    SavedWindowState state;
    state.width = take<std::uint32_t>(bytes);
    state.height = take<std::uint32_t>(bytes);
    state.x = take<std::int32_t>(bytes);
    state.y = take<std::int32_t>(bytes);
    state.prev_x = take<std::int32_t>(bytes);
    state.prev_y = take<std::int32_t>(bytes);
    const auto flags = take<std::uint8_t>(bytes);
    state.maximized = (flags & 1) != 0;
    state.visible = (flags & 2) != 0;
    state.decorated = (flags & 4) != 0;
    state.fullscreen = (flags & 8) != 0;
    states.insert_or_assign(label, state);
  }
  return states;
}

}  // namespace

std::string check_geometry(std::string_view input) {
  if (const auto loaded = windowstate::parse_saved_states(input)) {
    if (auto broken = check_save_load(*loaded); !broken.empty()) return broken;
  }
  return check_save_load(records_from(input));
}

}  // namespace pirsel::fuzz
