#include "windowstate/facility.hpp"

#include "platform/log.hpp"
#include "windowstate/state_file.hpp"

#include <string>
#include <utility>

namespace pirsel::windowstate {

namespace {

// What the move and resize rules read. The size and place come with the
// event, so the window is not asked for them again on every move.
WindowFacts states_of(const platform::Window& window) {
  WindowFacts facts;
  facts.maximized = window.is_maximized();
  facts.minimized = window.is_minimized();
  const auto fullscreen = window.is_fullscreen();
  facts.fullscreen = fullscreen.ok() && fullscreen.value();
  return facts;
}

WindowFacts facts_of(const platform::Window& window) {
  WindowFacts facts = states_of(window);
  facts.inner_size = window.inner_size();
  facts.outer_position = window.outer_position();
  facts.visible = window.is_visible();
  facts.decorated = window.is_decorated();
  return facts;
}

// Marks a restore in progress for as long as it lives.
class RestoringScope {
 public:
  explicit RestoringScope(std::atomic<bool>& restoring) : restoring_(restoring) {
    restoring_ = true;
  }
  ~RestoringScope() { restoring_ = false; }
  RestoringScope(const RestoringScope&) = delete;
  RestoringScope& operator=(const RestoringScope&) = delete;

 private:
  std::atomic<bool>& restoring_;
};

// Applies a saved record in a fixed order: the frame first (it changes the
// outer size), then place and size while the window is still normal, then
// the states that depend on them. The first failing step ends the restore.
Status apply_saved(platform::Window& window, const SavedWindowState& saved) {
  if (auto done = window.set_decorated(saved.decorated); !done) return done;

  const platform::Rect rect{{saved.x, saved.y}, {saved.width, saved.height}};
  if (window.can_place_itself() && rect_on_a_monitor(rect, window.monitors())) {
    // A maximized window's own place is the maximized one; where it stood
    // before maximizing is the pair saved before that move.
    const platform::Position place = saved.maximized
                                         ? platform::Position{saved.prev_x, saved.prev_y}
                                         : platform::Position{saved.x, saved.y};
    if (auto done = window.set_outer_position(place); !done) return done;
  }

  if (auto done = window.set_inner_size({saved.width, saved.height}); !done) return done;
  if (saved.maximized) {
    if (auto done = window.maximize(); !done) return done;
  }
  if (auto done = window.set_fullscreen(saved.fullscreen); !done) return done;
  if (saved.visible) {
    if (auto done = window.show_and_focus(); !done) return done;
  }
  return {};
}

}  // namespace

WindowStateFacility::WindowStateFacility(FileLocator locate_file)
    : locate_file_(std::move(locate_file)), geometry_(std::make_shared<WindowGeometry>()) {}

Status WindowStateFacility::on_setup(platform::App& app) {
  auto file = locate_file_(app);
  if (file) {
    geometry_->file = std::move(file).value();
    std::lock_guard lock(geometry_->cache.mutex);
    geometry_->cache.states = load_state_file(*geometry_->file);
  } else {
    log::debug("window geometry is kept in memory only: " + file.error().text);
  }
  app.states().manage(geometry_);
  return {};
}

void WindowStateFacility::on_window_created(platform::Window& window) {
  const RestoringScope restoring(geometry_->restoring);
  std::lock_guard lock(geometry_->cache.mutex);
  auto& states = geometry_->cache.states;
  const auto found = states.find(window.label());
  if (found != states.end() && !found->second.is_default()) {
    // A maximized record's x/y is the maximized place; its prev pair is the
    // normal place that later maximized moves must leave alone.
    geometry_->cache.at_maximized_place[window.label()] = found->second.maximized;
    if (auto done = apply_saved(window, found->second); !done) {
      log::debug("window geometry of " + window.label() + " partly restored: " + done.error().text);
    }
    return;
  }
  const WindowFacts facts = facts_of(window);
  SavedWindowState current;
  record_current(current, facts);
  states.insert_or_assign(window.label(), current);
  geometry_->cache.at_maximized_place[window.label()] = facts.maximized;
  if (auto shown = window.show_and_focus(); !shown) {
    log::debug("window " + window.label() + " not shown: " + shown.error().text);
  }
}

void WindowStateFacility::on_window_event(platform::Window& window,
                                          const platform::WindowEvent& event) {
  const bool closing = event.kind == platform::WindowEventKind::close_requested;
  if (!closing && geometry_->restoring) return;
  const WindowFacts facts = closing ? facts_of(window) : states_of(window);
  std::lock_guard lock(geometry_->cache.mutex);
  const auto found = geometry_->cache.states.find(window.label());
  if (found == geometry_->cache.states.end()) return;
  switch (event.kind) {
    case platform::WindowEventKind::resized:
      record_resize(found->second, event.size, facts);
      break;
    case platform::WindowEventKind::moved:
      record_move(found->second, event.position, facts,
                  geometry_->cache.at_maximized_place[window.label()]);
      break;
    case platform::WindowEventKind::close_requested:
      record_current(found->second, facts);
      break;
  }
}

void WindowStateFacility::on_exit(platform::App& app) {
  std::lock_guard lock(geometry_->cache.mutex);
  for (auto& [label, state] : geometry_->cache.states) {
    if (const platform::Window* window = app.window(label)) record_current(state, facts_of(*window));
  }
  if (!geometry_->file) return;
  // A failed save leaves the previous file; nothing is reported to the user.
  if (auto saved = save_state_file(*geometry_->file, geometry_->cache.states); !saved) {
    log::debug("window geometry not saved: " + saved.error().text);
  }
}

std::optional<SavedWindowState> WindowStateFacility::record(std::string_view label) const {
  std::lock_guard lock(geometry_->cache.mutex);
  const auto found = geometry_->cache.states.find(label);
  if (found == geometry_->cache.states.end()) return std::nullopt;
  return found->second;
}

}  // namespace pirsel::windowstate
