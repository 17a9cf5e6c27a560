#include "lib/setup.hpp"

#include "build_settings.hpp"
#include "lib/main_window.hpp"
#include "panel/handlers.hpp"
#include "panel/page_script.hpp"
#include "update/facility.hpp"

#include <memory>

namespace pirsel::app {
namespace {

// The updater facility, registered on the application.
Status register_updater(platform::App& app) {
  return app.register_facility(std::make_shared<update::UpdaterFacility>());
}

// What the panel's shell requests start: the window actions and the manual
// update check.
panel::ShellActions shell_actions(const platform::AppHandle& handle) {
  auto actions = panel::window_actions(handle);
  actions.request_update_check = [handle] { update::request_update_check(handle); };
  return actions;
}

}  // namespace

Status setup(platform::App& app, const platform::AppHandle& handle) {
  if (auto registered = register_updater(app); !registered) return registered;
  auto pending_downloads = std::make_shared<panel::PendingDownloads>();
  auto settings = main_window_settings(
      panel::fill_page_script(build::panel_host, build::version, "true"));
  panel::install_handlers(settings, handle, std::move(pending_downloads), shell_actions(handle));
  auto window = app.build_window(std::move(settings));
  if (!window) return window.error();
  update::start_update_watch(handle);
  return {};
}

}  // namespace pirsel::app
