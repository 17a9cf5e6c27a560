#pragma once

#include "platform/app.hpp"
#include "windowstate/saved_state.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pirsel::windowstate {

// The remembered records, shared by the restore step, the event handler and
// the save step.
class GeometryCache {
 public:
  std::mutex mutex;
  SavedStates states;
  // Per label: whether the record's "x"/"y" is a place the window had while
  // maximized (kept in memory only; see record_move).
  std::map<std::string, bool, std::less<>> at_maximized_place;
};

// The facility's own state, kept in the application's state store.
struct WindowGeometry {
  GeometryCache cache;
  // Set while a window is being restored, so that the moves and resizes the
  // restore causes are not taken for the user's. Those events arrive on the
  // thread doing the restore, so a flag serves where a lock would be taken
  // twice by one thread.
  std::atomic<bool> restoring{false};
  // Where the records are read from and written to; none when the
  // configuration folder is unknown, and then nothing is saved.
  std::optional<std::filesystem::path> file;
};

// Remembers each window's size, place, maximized, full-screen, visible and
// decorated state: loads them at set-up, applies them when a window is
// created, follows the window's moves and resizes, and writes them at normal
// exit (and only then).
class WindowStateFacility final : public platform::Facility {
 public:
  // Finds the geometry file for the application; an error leaves the
  // facility working in memory only.
  using FileLocator = std::function<Result<std::filesystem::path>(platform::App&)>;

  explicit WindowStateFacility(FileLocator locate_file);

  std::string_view name() const override { return "window-state"; }
  Status on_setup(platform::App& app) override;
  void on_window_created(platform::Window& window) override;
  void on_window_event(platform::Window& window, const platform::WindowEvent& event) override;
  void on_exit(platform::App& app) override;

  // The record kept for a label, if any.
  std::optional<SavedWindowState> record(std::string_view label) const;

 private:
  FileLocator locate_file_;
  std::shared_ptr<WindowGeometry> geometry_;
};

// The facility as the program registers it: the file ".window-state.json" in
// the user's configuration folder, under the application identifier.
std::shared_ptr<platform::Facility> make_facility();

}  // namespace pirsel::windowstate
