#pragma once

#include "platform/geometry.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pirsel::windowstate {

// What is remembered of one window between runs. Sizes are the inner (client
// area) size and positions the outer (frame) corner, all in physical pixels.
struct SavedWindowState {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // The position before the most recent move: for a maximized window this is
  // where it stood before it was maximized.
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  friend bool operator==(const SavedWindowState&, const SavedWindowState&) = default;

  // A record equal to the default in every field holds nothing worth restoring.
  bool is_default() const { return *this == SavedWindowState{}; }
};

// One record per window label, in a stable (sorted) order.
using SavedStates = std::map<std::string, SavedWindowState, std::less<>>;

// Reads the geometry file's content. Every entry must carry all ten keys with
// the right types and ranges; anything else rejects the whole content.
std::optional<SavedStates> parse_saved_states(std::string_view text);

// The file's content: two-space indentation, keys of each record in a fixed
// order, no trailing newline.
std::string serialise_saved_states(const SavedStates& states);

// True when any of the four corners of the rectangle lies on one of the
// monitors (their full bounds; left and top edges inside, right and bottom
// edges outside).
bool rect_on_a_monitor(const platform::Rect& rect,
                       const std::vector<platform::Monitor>& monitors);

// What the window says about itself, for the rules below.
struct WindowFacts {
  platform::Size inner_size;
  platform::Position outer_position;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool visible = true;
  bool decorated = true;
};

// A window that is maximized, minimized or in full screen does not have its
// normal size and place, so these rules keep the ones recorded while it was
// last normal.
void record_resize(SavedWindowState& state, platform::Size size, const WindowFacts& facts);
// `at_maximized_place` says whether "x"/"y" already hold a place the window
// was maximized at; it is updated with the move.
void record_move(SavedWindowState& state, platform::Position position, const WindowFacts& facts,
                 bool& at_maximized_place);
// Brings the whole record up to date from the window (on a close request and
// before saving).
void record_current(SavedWindowState& state, const WindowFacts& facts);

}  // namespace pirsel::windowstate
