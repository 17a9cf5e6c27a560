#include "config/permissions.hpp"

#include "platform/origins.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

namespace pirsel::config {
namespace {

// One default group of core commands, named "core:<group>|<command>".
struct CommandGroup {
  std::string_view group;
  std::initializer_list<std::string_view> commands;
};

// The layer's default core groups. They hold queries and objects a page can
// only make for itself (paths, events, images, menus and tray icons of its
// own, the windows' read-only state); nothing here opens files or links,
// changes windows beyond the maximize toggle, or touches updates or the
// remembered geometry.
const CommandGroup core_groups[] = {
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"window",
     {"all_windows", "title", "theme", "inner_size", "outer_size", "inner_position",
      "outer_position", "available_monitors", "current_monitor", "primary_monitor",
      "monitor_from_point", "scale_factor", "cursor_position", "is_fullscreen", "is_maximized",
      "is_minimized", "is_focused", "is_decorated", "is_resizable", "is_maximizable",
      "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top",
      "is_always_on_bottom", "is_skip_taskbar", "internal_toggle_maximize"}},
    {"webview", {"all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"app",
     {"name", "version", "identifier", "bundle_type", "framework_version",
      "supports_multiple_windows", "register_listener", "remove_listener"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"resources", {"close"}},
    {"menu",
     {"new", "create_default", "get", "items", "append", "prepend", "insert", "remove",
      "remove_at", "popup", "set_as_app_menu", "set_as_window_menu", "text", "set_text",
      "is_enabled", "set_enabled", "set_accelerator", "is_checked", "set_checked", "set_icon",
      "set_as_windows_menu", "set_as_help_menu"}},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
      "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click",
      "set_show_menu_on_right_click"}},
};

}  // namespace

platform::PermissionSet permission_set() {
  platform::PermissionGrant grant{std::string(platform::asset_origin),
                                  std::string(platform::main_window_label), {}};
  for (const auto& group : core_groups) {
    for (const auto command : group.commands) {
      grant.commands.push_back("core:" + std::string(group.group) + "|" + std::string(command));
    }
  }
  return {{std::move(grant)}};
}

}  // namespace pirsel::config
