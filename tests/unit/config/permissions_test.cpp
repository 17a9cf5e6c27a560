#include "build_settings.hpp"
#include "config/permissions.hpp"
#include "platform/origins.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pirsel::config {
namespace {

const std::string local(platform::asset_origin);

TEST(Permissions, StartPageInTheMainWindowMayQueryPathsEventsWindowAndApp) {
  const auto permissions = permission_set();
  EXPECT_TRUE(permissions.grants_origin(local, "main"));
  for (const auto* command :
       {"core:path|basename", "core:path|join", "core:path|resolve", "core:event|emit",
        "core:event|listen", "core:window|title", "core:window|inner_size",
        "core:window|is_fullscreen", "core:window|scale_factor", "core:app|version",
        "core:app|name", "core:app|identifier"}) {
    EXPECT_TRUE(permissions.allows(local, "main", command)) << command;
  }
}

TEST(Permissions, NothingIsGrantedToOtherOriginsOrWindows) {
  const auto permissions = permission_set();
  const std::string panel = "https://" + std::string(build::panel_host);
  const struct {
    std::string origin;
    std::string window;
  } callers[] = {
      {panel, "main"},
      {panel + ":443", "main"},
      {local, "other"},
      {local, "Main"},
      {local + "/", "main"},
      {"pirsel://other", "main"},
      {"null", "main"},
      {"", "main"},
  };
  for (const auto& caller : callers) {
    EXPECT_FALSE(permissions.grants_origin(caller.origin, caller.window))
        << caller.origin << " in " << caller.window;
    EXPECT_FALSE(permissions.allows(caller.origin, caller.window, "core:app|version"))
        << caller.origin << " in " << caller.window;
  }
}

TEST(Permissions, NoFacilityCommandsAndNoApplicationCommandsAreListed) {
  for (const auto& grant : permission_set().grants) {
    for (const auto& command : grant.commands) {
      EXPECT_EQ(command.rfind("core:", 0), 0u) << command;
      for (const auto* word : {"opener", "open", "updater", "update", "install", "window-state",
                               "window_state", "panel_"}) {
        EXPECT_EQ(command.find(word), std::string::npos) << command;
      }
    }
  }
}

}  // namespace
}  // namespace pirsel::config
