#include "windowstate/saved_state.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <limits>

namespace pirsel::windowstate {

namespace {

using nlohmann::json;

template <class Int>
bool read_integer(const json& entry, const char* key, Int& out) {
  const auto found = entry.find(key);
  if (found == entry.end()) return false;
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return false;
    out = static_cast<Int>(value);
    return true;
  }
  if (found->is_number_integer()) {
    // nlohmann keeps negative numbers as signed and the rest as unsigned.
    const auto value = found->get<std::int64_t>();
    if (value < static_cast<std::int64_t>(std::numeric_limits<Int>::min())) return false;
    out = static_cast<Int>(value);
    return true;
  }
  return false;
}

bool read_bool(const json& entry, const char* key, bool& out) {
  const auto found = entry.find(key);
  if (found == entry.end() || !found->is_boolean()) return false;
  out = found->get<bool>();
  return true;
}

std::optional<SavedWindowState> read_entry(const json& entry) {
  if (!entry.is_object()) return std::nullopt;
  SavedWindowState state;
  const bool complete = read_integer(entry, "width", state.width) &&
                        read_integer(entry, "height", state.height) &&
                        read_integer(entry, "x", state.x) && read_integer(entry, "y", state.y) &&
                        read_integer(entry, "prev_x", state.prev_x) &&
                        read_integer(entry, "prev_y", state.prev_y) &&
                        read_bool(entry, "maximized", state.maximized) &&
                        read_bool(entry, "visible", state.visible) &&
                        read_bool(entry, "decorated", state.decorated) &&
                        read_bool(entry, "fullscreen", state.fullscreen);
  if (!complete) return std::nullopt;
  return state;
}

bool shows_normal_geometry(const WindowFacts& facts) {
  return !facts.maximized && !facts.minimized && !facts.fullscreen;
}

}  // namespace

std::optional<SavedStates> parse_saved_states(std::string_view text) {
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::nullopt;
  SavedStates states;
  for (const auto& [label, entry] : document.items()) {
    auto state = read_entry(entry);
    if (!state) return std::nullopt;
    states.insert_or_assign(label, *state);
  }
  return states;
}

std::string serialise_saved_states(const SavedStates& states) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const auto& [label, state] : states) {
    nlohmann::ordered_json entry;
    entry["width"] = state.width;
    entry["height"] = state.height;
    entry["x"] = state.x;
    entry["y"] = state.y;
    entry["prev_x"] = state.prev_x;
    entry["prev_y"] = state.prev_y;
    entry["maximized"] = state.maximized;
    entry["visible"] = state.visible;
    entry["decorated"] = state.decorated;
    entry["fullscreen"] = state.fullscreen;
    document[label] = std::move(entry);
  }
  return document.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

bool rect_on_a_monitor(const platform::Rect& rect,
                       const std::vector<platform::Monitor>& monitors) {
  // 64-bit sums: a rectangle far to the right must not wrap around.
  const std::int64_t left = rect.position.x;
  const std::int64_t top = rect.position.y;
  const std::int64_t right = left + rect.size.width;
  const std::int64_t bottom = top + rect.size.height;
  const std::array<std::array<std::int64_t, 2>, 4> corners{
      {{left, top}, {right, top}, {left, bottom}, {right, bottom}}};
  for (const auto& monitor : monitors) {
    const std::int64_t m_left = monitor.bounds.position.x;
    const std::int64_t m_top = monitor.bounds.position.y;
    const std::int64_t m_right = m_left + monitor.bounds.size.width;
    const std::int64_t m_bottom = m_top + monitor.bounds.size.height;
    for (const auto& [cx, cy] : corners) {
      if (cx >= m_left && cx < m_right && cy >= m_top && cy < m_bottom) return true;
    }
  }
  return false;
}

void record_resize(SavedWindowState& state, platform::Size size, const WindowFacts& facts) {
  if (!shows_normal_geometry(facts)) return;
  state.width = size.width;
  state.height = size.height;
}

void record_move(SavedWindowState& state, platform::Position position, const WindowFacts& facts,
                 bool& at_maximized_place) {
  // Maximizing moves the window and is recorded, so that the position before
  // it survives in prev_x/prev_y; full screen keeps the normal place instead.
  if (facts.minimized || facts.fullscreen) return;
  // A report of the place the window already has is no move: taking it as
  // one would overwrite the position from before a maximize.
  if (position.x == state.x && position.y == state.y) return;
  // A window manager may report one maximize as several moves (openbox: the
  // frame with its border, then without). Only a move from a normal place
  // keeps that place in prev_x/prev_y; later moves of the maximized window
  // must not overwrite it.
  if (!(facts.maximized && at_maximized_place)) {
    state.prev_x = state.x;
    state.prev_y = state.y;
  }
  state.x = position.x;
  state.y = position.y;
  at_maximized_place = facts.maximized;
}

void record_current(SavedWindowState& state, const WindowFacts& facts) {
  state.maximized = facts.maximized;
  state.fullscreen = facts.fullscreen;
  state.decorated = facts.decorated;
  state.visible = facts.visible;
  if (!shows_normal_geometry(facts)) return;
  if (facts.inner_size.width != 0 && facts.inner_size.height != 0) {
    state.width = facts.inner_size.width;
    state.height = facts.inner_size.height;
  }
  state.x = facts.outer_position.x;
  state.y = facts.outer_position.y;
}

}  // namespace pirsel::windowstate
